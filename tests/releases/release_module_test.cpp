// The module built for this program's host release, loaded into the stand-in
// host of the same release: the calls whose form differs per release, the
// caption fallback, the release handshake; and the host's own per-release
// interface (reactor slots, acedCommand, the release number).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "product_key_guard.h"
#include "release_table.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "ui_driver.h"

namespace {

using releasetest::ThisRelease;

using testsupport::ModuleOfRelease;

// The host's calls of `call`: journal entries "call(...".
std::vector<std::wstring> JournalEntriesOf(const std::wstring& call)
{
    // Matching on "call(" rather than on the bare name keeps "addCommand" from also matching a
    // longer call name that merely begins with it.
    return testsupport::BeginningWith(acadhost::Journal(), call + L"(");
}

class ReleaseModuleTest : public ::testing::Test {
protected:
    // Leftovers are cleared before the host starts; startup registrations are cleared after it
    // starts, so no test sees a registration left by an earlier install.
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        acadhost::Start();
        acadhost::ClearStartupRegistrations();
    }
    void TearDown() override
    {
        // Registrations are cleared again after stopping so an install made by this test does not
        // reach the next one.
        acadhost::Stop();
        acadhost::ClearStartupRegistrations();
    }

    // initResult starts at -1, so an init that never reports a result fails the check against 0.
    // Returns null when the host refuses the module, which callers assert on.
    HMODULE Load(int release)
    {
        int initResult = -1;
        HMODULE module = acadhost::LoadArx(ModuleOfRelease(release).c_str(), &initResult);
        EXPECT_EQ(initResult, 0);
        return module;
    }
};

TEST_F(ReleaseModuleTest, ModuleAnswersItsReleaseAndRegistersCommandsInThatReleasesForm)
{
    HMODULE module = Load(ACADSTANDIN_RELEASE);
    ASSERT_NE(module, nullptr);
    using ApiVersion = int (*)();
    // Casting through void* turns the FARPROC into the exported function's type; the export must
    // report the release the module was built for.
    auto apiVersion = reinterpret_cast<ApiVersion>(reinterpret_cast<void*>(GetProcAddress(module, "acrxGetApiVersion")));
    ASSERT_NE(apiVersion, nullptr);
    EXPECT_EQ(apiVersion(), ACADSTANDIN_RELEASE);

    const std::vector<std::wstring> added = JournalEntriesOf(L"addCommand");
    ASSERT_EQ(added.size(), 17u);
    // Each of the 17 entries must end with the row's resource argument, e.g. on release 22 every
    // entry ends in ", -1, empty, null)".
    const std::wstring resourceArgs = std::wstring(L", -1, ") + ThisRelease().commandResource + L", null)";
    for (const std::wstring& entry : added)
        EXPECT_EQ(entry.substr(entry.size() - resourceArgs.size()), resourceArgs) << entry;
}

TEST_F(ReleaseModuleTest, InstallAndUninstallCallTheRegistrationInThatReleasesForm)
{
    ASSERT_NE(Load(ACADSTANDIN_RELEASE), nullptr);
    // Journal and command line are cleared after loading, so only the install's own entries and
    // message are compared.
    acadhost::ClearJournal();
    acadhost::ClearCommandLine();
    ASSERT_TRUE(acadhost::RunCommandLine(L"_Quarvel_install"));
    EXPECT_EQ(acadhost::CommandLineText(), L"Quarvel AutoCAD add-in has been registered successfully.");
    EXPECT_EQ(JournalEntriesOf(L"AcadAppInfo.writeToRegistry"),
              std::vector<std::wstring>{ThisRelease().writeToRegistry});
    std::wstring registered;
    int reason = 0;
    ASSERT_TRUE(acadhost::StartupRegistration(L"QuarvelACAD", &registered, &reason));
    EXPECT_EQ(lstrcmpiW(registered.c_str(), ModuleOfRelease(ACADSTANDIN_RELEASE).c_str()), 0) << registered;
    EXPECT_EQ(reason, 2);

    acadhost::ClearCommandLine();
    ASSERT_TRUE(acadhost::RunCommandLine(L"_Quarvel_uninstall"));
    EXPECT_EQ(acadhost::CommandLineText(), L"Quarvel AutoCAD add-in has been unregistered successfully.");
    EXPECT_EQ(JournalEntriesOf(L"acrxUnregisterApp"), std::vector<std::wstring>{ThisRelease().unregisterApp});
    // After uninstall the startup registration must be gone, so the lookup returns false.
    EXPECT_FALSE(acadhost::StartupRegistration(L"QuarvelACAD", &registered, &reason));
}

TEST_F(ReleaseModuleTest, MessageBoxesFallBackToThatReleasesCaption)
{
    frameworktest::ProductKeyGuard productKey;
    // With no product title in the registry, the message box has to fall back to the row's
    // caption.
    productKey.ClearBoth();
    uidriver::ModalDriver driver(3000);
    // The driver answers the box with IDOK so the load does not block on it.
    driver.AnswerMessageBox(IDOK);
    // A refused command registration is reported in a message box.
    acadhost::FailAddCommand(L"Quarvel_install", Acad::eDuplicateKey);
    ASSERT_NE(Load(ACADSTANDIN_RELEASE), nullptr);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, ThisRelease().captionFallback);
    // The refused registration's status is shown by its number, 5, not by its name.
    EXPECT_EQ(driver.MessageBoxes()[0].text, L"Error adding command\nAcad::ErrorStatus = 5.");
}

TEST_F(ReleaseModuleTest, ModuleOfAnotherReleaseIsRefusedWithTheTwoReleases)
{
    acadhost::ClearCommandLine();
    int initResult = -1;
    // kOtherRelease is 17 when this build is 22 and 22 otherwise, so the refused module always
    // differs from this host's release; nothing is loaded and no command is added.
    EXPECT_EQ(acadhost::LoadArx(ModuleOfRelease(releasetest::kOtherRelease).c_str(), &initResult), nullptr);
    EXPECT_TRUE(acadhost::LoadedModules().empty());
    EXPECT_TRUE(JournalEntriesOf(L"addCommand").empty());
    // E.g. a release-20 build expects "...built for host release acdb22, this host is release
    // acdb20.\n".
    const std::wstring expected = L"Unable to load QuarvelAcad.arx: it was built for host release acdb" +
                                  std::to_wstring(releasetest::kOtherRelease) + L", this host is release acdb" +
                                  std::to_wstring(ACADSTANDIN_RELEASE) + L".\n";
    EXPECT_EQ(acadhost::CommandLineText(), expected);
    // The module of this release still loads afterwards.
    EXPECT_NE(Load(ACADSTANDIN_RELEASE), nullptr);
}

TEST_F(ReleaseModuleTest, HostAnswersItsOwnReleaseNumber)
{
    EXPECT_EQ(acdbHostApplicationServices()->releaseMajorVersion(), ACADSTANDIN_RELEASE);
}

// A reactor built against this release's headers gets its overrides called in
// that release's slots.
class RecordingReactor : public AcApDocManagerReactor {
public:
#if ACADSTANDIN_RELEASE >= 19
    // Compiled only against headers of release 19 and later, matching the rows whose
    // documentCreateStarted flag is true.
    void documentCreateStarted(AcApDocument* document) override { events.push_back(L"createStarted"); }
#endif
    void documentCreated(AcApDocument* document) override { events.push_back(L"created"); }
    void OnDocumentClosing(AcApDocument* document) override { events.push_back(L"closing"); }
    void OnDocumentClosed(const wchar_t* fileName) override { events.push_back(L"closed"); }
    void OnDocumentSwitchedTo(AcApDocument* document) override { events.push_back(L"switchedTo"); }
    void OnDocumentEvent(AcApDocument* document) override { events.push_back(L"event"); }
    // Each override appends one tag, so the vector records the order in which the host called the
    // slots.
    std::vector<std::wstring> events;
};

TEST_F(ReleaseModuleTest, DocumentReactorGetsEachNotificationInItsSlot)
{
    RecordingReactor reactor;
    acDocManagerPtr()->addReactor(&reactor);
    AcApDocument* drawing = acadhost::NewDrawing();
    ASSERT_NE(drawing, nullptr);
    acadhost::ModifyDrawing(drawing);
    acadhost::CloseDrawing(drawing, false);
    // The reactor is a local; removing it before it goes out of scope leaves the host no pointer
    // to it.
    acDocManagerPtr()->removeReactor(&reactor);

    std::vector<std::wstring> expected;
    if (ThisRelease().documentCreateStarted)
        expected.push_back(L"createStarted");
    // Creation switches to the new drawing, the modification raises an event, closing precedes
    // closed, and a final switchedTo follows the close.
    for (const wchar_t* event : {L"created", L"switchedTo", L"event", L"closing", L"closed", L"switchedTo"})
        expected.push_back(event);
    EXPECT_EQ(reactor.events, expected);
}

TEST_F(ReleaseModuleTest, AcedCommandRunsHostCommandsAsAcedCommandSDoes)
{
    std::wstring path(MAX_PATH, L'\0');
    // GetTempPathW returns the length without the terminator, so the resize trims the buffer to
    // exactly the path.
    path.resize(GetTempPathW(MAX_PATH, &path[0]));
    path += L"release_acedcommand.dwg";
    AcApDocument* drawing = acadhost::NewDrawing();
    ASSERT_NE(drawing, nullptr);
    // Saved first so the drawing has a path, then modified so dbmod is nonzero and the quick
    // save's effect can be observed.
    ASSERT_TRUE(acadhost::SaveDrawing(drawing, path.c_str()));
    acadhost::ModifyDrawing(drawing);
    ASSERT_NE(acadhost::DrawingDbmod(drawing), 0);

    acadhost::ClearJournal();
    // The zero ends acedCommand's argument list; a successful _QSAVE must bring dbmod back to 0.
    EXPECT_EQ(acedCommand(RTSTR, L"_QSAVE", 0), RTNORM);
    EXPECT_EQ(acadhost::DrawingDbmod(drawing), 0);
    EXPECT_EQ(acedCommand(RTSTR, L"_NOSUCHCOMMAND", 0), RTERROR);
    // Both calls are journaled in the same form, including the one that failed with RTERROR.
    EXPECT_EQ(acadhost::Journal(), (std::vector<std::wstring>{L"acedCommand(_QSAVE)", L"acedCommand(_NOSUCHCOMMAND)"}));
    acadhost::CloseDrawing(drawing, false);
    // The temporary drawing is removed; a failed delete is ignored.
    DeleteFileW(path.c_str());
}

} // namespace
