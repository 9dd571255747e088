// The module built for this program's host release, in the host of the same
// release with the stand-in vault client: how "lock" closes the drawing and
// "unlock" saves it, the application frame and its toolbar step, the
// select-file callback's test of the request and the version the settings
// dialog shows.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "release_table.h"
#include "standin/host_control.h"
#include "test_support_host.h"
#include "ui/resource.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

using releasetest::ThisRelease;
using testsupport::Contains;
using testsupport::DeleteSetting;
using testsupport::WriteSetting;

const wchar_t kRoot[] = L"C:\\quarvel-release-drawing-test\\Delta";

// Free.dwg and Other.dwg: nobody holds them. Mine.dwg: checked out here.
const wchar_t kVault[] = LR"(client checkincomment="Checked in by the test"
vault Delta root='C:\quarvel-release-drawing-test\Delta'
folder \ id=1
file \Free.dwg id=10
  version 1 content=<<END
drawing 1
END
file \Other.dwg id=20
  version 1 content=<<END
drawing 1
END
file \Mine.dwg id=30
  version 1 content=<<END
drawing 1
END
  checkout
)";

std::wstring ModuleOfThisRelease() { return testsupport::ModuleOfRelease(ACADSTANDIN_RELEASE); }

std::wstring InVault(const wchar_t* name) { return std::wstring(kRoot) + L"\\" + name; }

// The message the module posts to its hidden window when the close that
// "lock" queued has ended.
constexpr UINT kQueuedCloseEnded = WM_USER + 10103;

// The hidden window of a loaded module: the child of the host main window
// that the module made (null when there is none).
HWND HiddenWindowOf(HMODULE module)
{
    struct Search {
        HMODULE module;
        HWND found;
    } search{module, nullptr};
    EnumChildWindows(
        adsw_acadMainWnd(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (reinterpret_cast<HMODULE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)) != s->module)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The two orders a host may choose for the end of a command that closes its
// drawing.
struct HostOrder {
    const char* name;
    bool commandEndedBeforeClose;
};
const HostOrder kHostOrders[] = {{"CommandEndedAfterClose", false}, {"CommandEndedBeforeClose", true}};

// Notes, when a drawing is about to be closed, how many check-outs the vault
// has seen by then.
class CloseWatcher : public AcApDocManagerReactor {
public:
    explicit CloseWatcher(vaultstandin::Control& vault) : m_vault(vault) {}
    void OnDocumentClosing(AcApDocument*) override
    {
        checkOutsWhenClosing.push_back(testsupport::BeginningWith(m_vault.Journal(), L"IVaultFile.CheckOut").size());
    }
    std::vector<size_t> checkOutsWhenClosing;

private:
    vaultstandin::Control& m_vault;
};

// Does `action` once, as soon as the command named ends: between "lock" and
// the close it queued.
class WhenCommandEnds : public AcEditorReactor {
public:
    WhenCommandEnds(const wchar_t* command, std::function<void()> action)
        : m_command(command), m_action(std::move(action))
    {
        Editor()->addReactor(this);
    }
    ~WhenCommandEnds() override { Editor()->removeReactor(this); }
    void commandEnded(const wchar_t* globalName) override
    {
        if (m_action && _wcsicmp(globalName, m_command) == 0) {
            const std::function<void()> action = std::move(m_action);
            m_action = nullptr;
            action();
        }
    }

private:
    static AcEditor* Editor() { return static_cast<AcEditor*>(acrxSysRegistry()->at(L"AcEditor")); }
    const wchar_t* m_command;
    std::function<void()> m_action;
};

class ReleaseDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        // The status window and the edit warning stay out of the way.
        WriteSetting(L"StatusWnd", 0);
        WriteSetting(L"EditWarning", 0);
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(kVault);
        acadhost::Start();
        m_watcher = std::make_unique<CloseWatcher>(*m_vault);
        // Registered before the module's reactor: it hears of a close first.
        acDocManagerPtr()->addReactor(m_watcher.get());
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
        ASSERT_TRUE(testsupport::LoadModule(ModuleOfThisRelease(), m_module));
    }

    void TearDown() override
    {
        if (m_module) {
            EXPECT_EQ(0, acadhost::UnloadArx(m_module));
        }
        acDocManagerPtr()->removeReactor(m_watcher.get());
        testsupport::ExpectMessageBoxesAnswered(*m_driver);
        EXPECT_EQ(0u, m_driver->PendingAnswers());
        acadhost::Stop();
        m_driver.reset();
        testsupport::EndVault(m_vault);
        DeleteSetting(L"StatusWnd");
        DeleteSetting(L"EditWarning");
        CoUninitialize();
    }

    // Index of the first host journal entry that begins with `call`; -1 when none.
    static int HostIndex(const std::wstring& call)
    {
        return testsupport::IndexBeginningWith(acadhost::Journal(), call);
    }
    std::wstring FileState(const wchar_t* name) { return m_vault->Query(L"file " + InVault(name)); }
    void Run(const wchar_t* line)
    {
        EXPECT_TRUE(acadhost::RunCommandLine(line)) << testing::PrintToString(line);
        acadhost::PumpMessages();
    }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<CloseWatcher> m_watcher;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HMODULE m_module = nullptr;
};

TEST_F(ReleaseDrawingTest, LockClosesInThatReleasesWayThenChecksOutAndOpensTheDrawingAgain)
{
    AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, document);
    acadhost::ModifyDrawing(document);
    acadhost::ClearJournal();
    m_driver->AnswerMessageBox(IDYES);
    Run(L"_Quarvel_lock");

    EXPECT_GE(HostIndex(ThisRelease().lockClose), 0) << ThisRelease().lockClose;
    EXPECT_EQ(-1, HostIndex(ThisRelease().closesByCommandString ? L"appContextCloseDocument"
                                                                  : L"sendStringToExecute"));
    // Closed with nothing checked out yet, then opened again after the close.
    EXPECT_EQ(std::vector<size_t>{0u}, m_watcher->checkOutsWhenClosing);
    const int opened = HostIndex(L"appContextOpenDocument(" + InVault(L"Free.dwg") + L")");
    EXPECT_GT(opened, HostIndex(L"closeDocument(Free.dwg)"));
    EXPECT_GT(opened, HostIndex(L"appContextCloseDocument(Free.dwg)"));
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
    AcApDocument* reopened = acadhost::FindDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(0, acadhost::DrawingDbmod(reopened));
    EXPECT_EQ(1u, m_driver->MessageBoxes().size());
}

// A close the host refuses (in this release's way of closing) leaves the
// drawing open with its changes marked and checks nothing out, then or when
// the drawing is closed later.
TEST_F(ReleaseDrawingTest, LockWhoseCloseIsRefusedLeavesTheDrawingAsItWas)
{
    AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, document);
    acadhost::ModifyDrawing(document);
    const int dbmod = acadhost::DrawingDbmod(document);
    ASSERT_NE(0, dbmod);
    ASSERT_TRUE(acadhost::FailHostCall(
        ThisRelease().closesByCommandString ? L"sendStringToExecute" : L"appContextCloseDocument", 3));
    m_driver->AnswerMessageBox(IDYES);
    Run(L"_Quarvel_lock");

    EXPECT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    EXPECT_EQ(dbmod, acadhost::DrawingDbmod(document));
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
    acadhost::SaveDrawing(document);
    ASSERT_TRUE(acadhost::CloseDrawing(document));
    acadhost::PumpMessages();
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
    EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
}

// The check-out that a queued close leaves waiting belongs to that drawing's
// close by the command after "lock". A command that runs first (here the
// close of another drawing, queued earlier) drops it, and the drawing gets
// its changes marked again, so that its close asks about them; another
// drawing closed in between without a command leaves it waiting.
TEST_F(ReleaseDrawingTest, QueuedCheckOutWaitsForItsOwnDrawingsClose)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    const struct {
        const char* name;
        bool otherClosedByCommand;
    } cases[] = {{"OtherClosedByCommandRunFirst", true}, {"OtherClosedWithoutCommand", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AcApDocument* other = acadhost::OpenDrawing(InVault(L"Other.dwg").c_str());
        AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
        ASSERT_NE(nullptr, other);
        ASSERT_NE(nullptr, document);
        acadhost::ModifyDrawing(document);
        const int dbmod = acadhost::DrawingDbmod(document);
        std::unique_ptr<WhenCommandEnds> closer;
        if (c.otherClosedByCommand)
            ASSERT_EQ(Acad::eOk, acDocManagerPtr()->sendStringToExecute(other, L"_CLOSE ", false));
        else
            closer = std::make_unique<WhenCommandEnds>(L"Quarvel_lock", [other] { acadhost::CloseDrawing(other); });
        m_driver->AnswerMessageBox(IDYES);
        if (c.otherClosedByCommand)
            m_driver->AnswerMessageBox(IDCANCEL);   // the host's "Save changes to Free.dwg?"
        const size_t boxesBefore = m_driver->MessageBoxes().size();
        acadhost::ClearJournal();
        Run(L"_Quarvel_lock");

        EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Other.dwg").c_str()));
        AcApDocument* free = acadhost::FindDrawing(InVault(L"Free.dwg").c_str());
        ASSERT_NE(nullptr, free);
        if (c.otherClosedByCommand) {
            EXPECT_EQ(document, free);
            EXPECT_EQ(dbmod, acadhost::DrawingDbmod(free));
            EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
            ASSERT_EQ(boxesBefore + 2, m_driver->MessageBoxes().size());
            EXPECT_EQ(L"Save changes to Free.dwg?", m_driver->MessageBoxes().back().text);
        } else {
            EXPECT_GE(HostIndex(L"appContextOpenDocument(" + InVault(L"Free.dwg") + L")"), 0);
            EXPECT_EQ(0, acadhost::DrawingDbmod(free));
            EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
            EXPECT_EQ(boxesBefore + 1, m_driver->MessageBoxes().size());
        }
        // Nothing waits any more: a later close only closes.
        ASSERT_TRUE(acadhost::CloseDrawing(free));
        acadhost::PumpMessages();
        EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
        EXPECT_EQ(c.otherClosedByCommand ? 0u : 1u,
                  testsupport::BeginningWith(acadhost::Journal(), L"appContextOpenDocument(").size());
    }
}

// The queued close closes the drawing: it is checked out and opened again,
// whether the host says the CLOSE has ended after it has closed the drawing
// or before.
TEST_F(ReleaseDrawingTest, QueuedCloseChecksOutAndReopensInEitherOrder)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    for (const HostOrder& order : kHostOrders) {
        SCOPED_TRACE(order.name);
        acadhost::SetCommandEndedBeforeClose(order.commandEndedBeforeClose);
        m_vault->Apply(L"file \\Free.dwg\ncheckout none");
        AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
        ASSERT_NE(nullptr, document);
        acadhost::ModifyDrawing(document);
        m_driver->AnswerMessageBox(IDYES);
        const size_t boxesBefore = m_driver->MessageBoxes().size();
        const size_t closesBefore = m_watcher->checkOutsWhenClosing.size();
        size_t closesWhenCloseEnded = 0;
        const WhenCommandEnds closeEnded(L"CLOSE", [&] { closesWhenCloseEnded = m_watcher->checkOutsWhenClosing.size(); });
        acadhost::ClearJournal();
        m_vault->ClearJournal();
        Run(L"_Quarvel_lock");

        // The host kept the order asked for.
        EXPECT_EQ(closesBefore + (order.commandEndedBeforeClose ? 0 : 1), closesWhenCloseEnded);
        // Closed with nothing checked out yet, checked out once, opened again after the close.
        ASSERT_EQ(closesBefore + 1, m_watcher->checkOutsWhenClosing.size());
        EXPECT_EQ(0u, m_watcher->checkOutsWhenClosing.back());
        EXPECT_EQ(1u, testsupport::BeginningWith(m_vault->Journal(), L"IVaultFile.CheckOut").size());
        EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
        const int opened = HostIndex(L"appContextOpenDocument(" + InVault(L"Free.dwg") + L")");
        EXPECT_GT(opened, HostIndex(L"closeDocument(Free.dwg)"));
        AcApDocument* reopened = acadhost::FindDrawing(InVault(L"Free.dwg").c_str());
        ASSERT_NE(nullptr, reopened);
        EXPECT_EQ(0, acadhost::DrawingDbmod(reopened));
        EXPECT_EQ(boxesBefore + 1, m_driver->MessageBoxes().size());   // the question only

        // Nothing waits any more: closing the drawing again only closes it.
        ASSERT_TRUE(acadhost::CloseDrawing(reopened));
        acadhost::PumpMessages();
        EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
        EXPECT_EQ(1u, testsupport::BeginningWith(acadhost::Journal(), L"appContextOpenDocument(").size());
    }
}

// A queued close that runs but does not close the drawing (the host refuses
// it, or the user cancels the host's question about changes made since
// "lock") ends the wait once the host is idle again, in either order of the
// host: the drawing keeps its changes marked, and a later close of it, by the
// user's CLOSE, neither checks it out nor opens it again. That holds as well
// when the user's CLOSE comes before the host has been idle.
TEST_F(ReleaseDrawingTest, QueuedCloseThatClosesNothingLeavesNoCheckOutForALaterClose)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    const struct {
        const char* name;
        bool commandEndedBeforeClose;
        bool modified;
        bool cancelled;              // false: the host refuses the close
        bool laterCloseBeforeIdle;   // the user's CLOSE runs before the host has been idle
    } cases[] = {
        {"RefusedModified", false, true, false, false},
        {"RefusedNotModified", false, false, false, false},
        {"RefusedModifiedCommandEndedFirst", true, true, false, false},
        {"RefusedNotModifiedCommandEndedFirst", true, false, false, false},
        {"Cancelled", false, true, true, false},
        {"CancelledCommandEndedFirst", true, true, true, false},
        {"RefusedThenClosedBeforeIdle", false, true, false, true},
        {"RefusedThenClosedBeforeIdleCommandEndedFirst", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        acadhost::SetCommandEndedBeforeClose(c.commandEndedBeforeClose);
        AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
        ASSERT_NE(nullptr, document);
        if (c.modified)
            acadhost::ModifyDrawing(document);
        const int dbmod = acadhost::DrawingDbmod(document);
        ASSERT_EQ(c.modified, dbmod != 0);
        std::unique_ptr<WhenCommandEnds> editor;
        m_driver->AnswerMessageBox(IDYES);
        if (c.cancelled) {
            // Changed again after "lock": the queued close asks, and the user cancels.
            editor = std::make_unique<WhenCommandEnds>(L"Quarvel_lock",
                                                       [document] { acadhost::ModifyDrawing(document); });
            m_driver->AnswerMessageBox(IDCANCEL);   // the host's "Save changes to Free.dwg?"
        } else {
            ASSERT_TRUE(acadhost::FailHostCall(L"closeDocument", 3));
        }
        const int dbmodAfter = c.cancelled ? (dbmod | 1) : dbmod;
        const size_t boxesBefore = m_driver->MessageBoxes().size();
        acadhost::ClearJournal();
        m_vault->ClearJournal();
        if (c.laterCloseBeforeIdle) {
            EXPECT_TRUE(acadhost::RunCommandLine(L"_Quarvel_lock"));
        } else {
            Run(L"_Quarvel_lock");
            EXPECT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
            EXPECT_EQ(dbmodAfter, acadhost::DrawingDbmod(document));
            EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
        }
        ASSERT_EQ(0, acadhost::PendingHostCallFailures());
        ASSERT_EQ(boxesBefore + (c.cancelled ? 2 : 1), m_driver->MessageBoxes().size());

        // Later the user closes it: the host asks about the changes.
        if (dbmodAfter != 0)
            m_driver->AnswerMessageBox(IDNO);   // the host's "Save changes to Free.dwg?"
        Run(L"_CLOSE");
        EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
        ASSERT_EQ(boxesBefore + (c.cancelled ? 2 : 1) + (dbmodAfter != 0 ? 1 : 0), m_driver->MessageBoxes().size());
        if (dbmodAfter != 0) {
            EXPECT_EQ(L"Save changes to Free.dwg?", m_driver->MessageBoxes().back().text);
        }
        EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
        EXPECT_EQ(-1, HostIndex(L"appContextOpenDocument("));
        EXPECT_TRUE(testsupport::BeginningWith(m_vault->Journal(), L"IVaultFile.CheckOut").empty());
    }
}

// A second "lock" before the host was idle after the first one's close (which
// closed nothing): the first close's end does not touch the check-out that
// the second leaves waiting, even when it arrives while the second close
// runs (here inside the host's question about changes made since). The
// second close goes through: the drawing is checked out and opened again.
// In the default order of the host only: a host that says the CLOSE has ended
// before it asks has the second close's end arrive inside that question too
// (docs/current-drawing.md, "The queued close", the limit).
TEST_F(ReleaseDrawingTest, ASecondLockBeforeTheFirstCloseIsDecidedKeepsItsOwnCheckOut)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, document);
    acadhost::ModifyDrawing(document);
    ASSERT_TRUE(acadhost::FailHostCall(L"closeDocument", 3));
    m_driver->AnswerMessageBox(IDYES);
    EXPECT_TRUE(acadhost::RunCommandLine(L"_Quarvel_lock"));
    ASSERT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    MSG pending{};
    ASSERT_TRUE(PeekMessageW(&pending, nullptr, kQueuedCloseEnded, kQueuedCloseEnded, PM_NOREMOVE));

    // "locksilent" asks nothing, so the first close's end is still on its way.
    const WhenCommandEnds editor(L"Quarvel_locksilent", [document] { acadhost::ModifyDrawing(document); });
    m_driver->AnswerMessageBox(IDNO);   // the host's "Save changes to Free.dwg?"
    acadhost::ClearJournal();
    Run(L"_Quarvel_locksilent");

    ASSERT_EQ(2u, m_driver->MessageBoxes().size());
    EXPECT_EQ(L"Save changes to Free.dwg?", m_driver->MessageBoxes().back().text);
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
    EXPECT_GE(HostIndex(L"appContextOpenDocument(" + InVault(L"Free.dwg") + L")"), 0);
    AcApDocument* reopened = acadhost::FindDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(0, acadhost::DrawingDbmod(reopened));
}

// The add-in unloaded while its check-out waits for the queued close: that
// close still runs, and the drawing's changes are still marked, so the host
// asks about them instead of closing the drawing without a word.
TEST_F(ReleaseDrawingTest, UnloadWhileTheCheckOutWaitsKeepsTheChangesMarked)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, document);
    acadhost::ModifyDrawing(document);
    m_driver->AnswerMessageBox(IDYES);
    m_driver->AnswerMessageBox(IDCANCEL);   // the host's "Save changes to Free.dwg?"
    const size_t boxesBefore = m_driver->MessageBoxes().size();
    {
        int unloaded = -1;
        const WhenCommandEnds unloader(L"Quarvel_lock", [&] {
            unloaded = acadhost::UnloadArx(m_module);
            m_module = nullptr;
        });
        Run(L"_Quarvel_lock");
        EXPECT_EQ(0, unloaded);
    }
    ASSERT_EQ(nullptr, m_module);
    ASSERT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
    EXPECT_NE(0, acadhost::DrawingDbmod(document));
    ASSERT_EQ(boxesBefore + 2, m_driver->MessageBoxes().size());
    EXPECT_EQ(L"Save changes to Free.dwg?", m_driver->MessageBoxes().back().text);
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
}

// The add-in unloaded just after the queued close has ended, its message to
// the hidden window on its way: the check-out is dropped at unload (the
// drawing gets its changes marked again, so a close still to come asks about
// them), and the message goes with the window: none reaches it after the
// module is gone.
TEST_F(ReleaseDrawingTest, UnloadWithTheQueuedCloseEndOnItsWayDropsTheCheckOut)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    for (const HostOrder& order : kHostOrders) {
        SCOPED_TRACE(order.name);
        if (!m_module) {
            ASSERT_TRUE(testsupport::LoadModule(ModuleOfThisRelease(), m_module));
        }
        acadhost::SetCommandEndedBeforeClose(order.commandEndedBeforeClose);
        AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
        ASSERT_NE(nullptr, document);
        acadhost::ModifyDrawing(document);
        const int dbmod = acadhost::DrawingDbmod(document);
        m_driver->AnswerMessageBox(IDYES);
        // The host closes the drawing after the CLOSE has ended, or refuses.
        if (order.commandEndedBeforeClose)
            m_driver->AnswerMessageBox(IDCANCEL);   // the host's "Save changes to Free.dwg?"
        else
            ASSERT_TRUE(acadhost::FailHostCall(L"closeDocument", 3));
        const size_t boxesBefore = m_driver->MessageBoxes().size();
        bool posted = false;
        bool left = true;
        int unloaded = -1;
        {
            const WhenCommandEnds unloader(L"CLOSE", [&] {
                MSG message{};
                posted = PeekMessageW(&message, nullptr, kQueuedCloseEnded, kQueuedCloseEnded, PM_NOREMOVE);
                unloaded = acadhost::UnloadArx(m_module);
                m_module = nullptr;
                left = PeekMessageW(&message, nullptr, kQueuedCloseEnded, kQueuedCloseEnded, PM_NOREMOVE);
            });
            Run(L"_Quarvel_lock");
        }
        EXPECT_TRUE(posted);
        EXPECT_EQ(0, unloaded);
        EXPECT_FALSE(left);
        ASSERT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
        EXPECT_EQ(dbmod, acadhost::DrawingDbmod(document));
        EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
        ASSERT_EQ(boxesBefore + (order.commandEndedBeforeClose ? 2 : 1), m_driver->MessageBoxes().size());
        if (order.commandEndedBeforeClose) {
            EXPECT_EQ(L"Save changes to Free.dwg?", m_driver->MessageBoxes().back().text);
        }
        ASSERT_TRUE(acadhost::CloseDrawing(document));
    }
}

// Without its hidden window the add-in cannot wait for the host to be idle:
// a queued close that closed nothing drops the check-out when it ends.
TEST_F(ReleaseDrawingTest, WithoutTheHiddenWindowTheQueuedCloseIsDecidedWhenItEnds)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    const HWND hidden = HiddenWindowOf(m_module);
    ASSERT_NE(nullptr, hidden);
    ASSERT_TRUE(DestroyWindow(hidden));
    AcApDocument* document = acadhost::OpenDrawing(InVault(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, document);
    acadhost::ModifyDrawing(document);
    const int dbmod = acadhost::DrawingDbmod(document);
    ASSERT_TRUE(acadhost::FailHostCall(L"closeDocument", 3));
    m_driver->AnswerMessageBox(IDYES);
    // Not idle yet: no message pumped.
    EXPECT_TRUE(acadhost::RunCommandLine(L"_Quarvel_lock"));
    EXPECT_EQ(dbmod, acadhost::DrawingDbmod(document));
    EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=no"));
    acadhost::PumpMessages();
    EXPECT_EQ(document, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
}

// The check-out after the queued close runs from the host's application
// context: an exception raised there stays in the add-in. A COM error is
// shown, anything else dropped; the check-out done before it stands.
TEST_F(ReleaseDrawingTest, AnExceptionInTheQueuedCheckOutStaysInTheAddIn)
{
    if (!ThisRelease().closesByCommandString)
        GTEST_SKIP() << "this release closes at once, inside the command";
    const struct {
        HRESULT hr;
        const wchar_t* shown;   // null: no message
    } cases[] = {
        {static_cast<HRESULT>(0x8004020B),
         L"An attempt was made to access a file that is exclusively opened by another application."},
        {S_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hr);
        m_vault->Apply(L"file \\Free.dwg\ncheckout none");
        ASSERT_NE(nullptr, acadhost::OpenDrawing(InVault(L"Free.dwg").c_str()));
        m_driver->AnswerMessageBox(IDYES);
        if (c.shown)
            m_driver->AnswerMessageBox(IDOK);
        const size_t boxesBefore = m_driver->MessageBoxes().size();
        acadhost::ClearCommandLine();
        // The host fails to open the drawing again, by throwing.
        acadhost::ThrowFromNextCall(L"appContextOpenDocument", c.hr);
        Run(L"_Quarvel_lock");

        EXPECT_FALSE(Contains(acadhost::CommandLineText(), L"exception")) << acadhost::CommandLineText();
        EXPECT_TRUE(Contains(FileState(L"Free.dwg"), L"checkedout=yes"));
        EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Free.dwg").c_str()));
        ASSERT_EQ(boxesBefore + (c.shown ? 2 : 1), m_driver->MessageBoxes().size());
        if (c.shown) {
            EXPECT_EQ(c.shown, m_driver->MessageBoxes().back().text);
        }
        EXPECT_TRUE(acadhost::ActiveCommand().empty());
    }
}

TEST_F(ReleaseDrawingTest, UnlockSavesWithThatReleasesCallAndChecksInAfterTheClose)
{
    AcApDocument* document = acadhost::OpenDrawing(InVault(L"Mine.dwg").c_str());
    ASSERT_NE(nullptr, document);
    acadhost::ModifyDrawing(document);
    acadhost::ClearJournal();
    m_driver->AnswerMessageBox(IDYES);
    testsupport::AnswerCheckIn(*m_driver, true, L"Doors added");
    Run(L"_Quarvel_unlock");

    const int save = HostIndex(ThisRelease().unlockSave);
    EXPECT_GE(save, 0) << ThisRelease().unlockSave;
    EXPECT_EQ(-1, HostIndex(ThisRelease().savesByAcedCommand ? L"acedCommandS(" : L"acedCommand("));
    EXPECT_GT(HostIndex(L"closeDocument(Mine.dwg)"), save);
    EXPECT_EQ(nullptr, acadhost::FindDrawing(InVault(L"Mine.dwg").c_str()));
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"versions=1,2 "));
    EXPECT_TRUE(Contains(FileState(L"Mine.dwg"), L"checkedout=no"));
    // The quick-access toolbar is redrawn only by the build for release 19.
    EXPECT_EQ(ACADSTANDIN_RELEASE == 19, HostIndex(L"AdApplicationFrame.ShowQuickAccessToolBar(false)") >= 0);
}

TEST_F(ReleaseDrawingTest, TheApplicationFrameIsAskedForFromRelease19On)
{
    // What SetUp's load asked the host for.
    ASSERT_EQ(0, acadhost::UnloadArx(m_module));
    m_module = nullptr;
    acadhost::ClearJournal();
    int initResult = -1;
    m_module = acadhost::LoadArx(ModuleOfThisRelease().c_str(), &initResult);
    ASSERT_NE(nullptr, m_module);
    EXPECT_EQ(ThisRelease().hasApplicationFrame, HostIndex(L"AdApplicationFrame.CreateInstance(") >= 0);
}

TEST_F(ReleaseDrawingTest, SelectFileCallbackTestsTheRequestAsThatReleaseDoes)
{
    WriteSetting(L"Autolock", 1);
    struct Case {
        const char* name;
        int hostRelease;
        int flags;
        bool answeredOnRelease17And18;
        bool answeredFromRelease19On;
    };
    const Case cases[] = {
        // The host's OPEN is the callback's on every build.
        {"OpenOnHost17", 17, 0x41102, true, true},
        {"OpenOnHost22", 22, 0x41102, true, true},
        // Another request: builds from 19 on decline it only on hosts before 19;
        // older builds decline it whatever the host answers.
        {"OtherOnHost18", 18, 0x1, false, false},
        {"OtherOnHost22", 22, 0x1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        acadhost::SetReleaseMajorVersion(c.hostRelease);
        acadhost::CancelNextFileDialog();
        const acadhost::FileDialogResult result = acadhost::RunFileDialog(c.flags);
        const bool answered = ACADSTANDIN_RELEASE >= 19 ? c.answeredFromRelease19On : c.answeredOnRelease17And18;
        EXPECT_EQ(answered ? L"Quarvel" : L"", result.answeredBy);
        EXPECT_TRUE(result.cancelled);
    }
    acadhost::SetReleaseMajorVersion(ACADSTANDIN_RELEASE);
    DeleteSetting(L"Autolock");
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
}

TEST_F(ReleaseDrawingTest, SettingsDialogShowsThatBuildsVersion)
{
    std::wstring versionLine;
    m_driver->HandleDialog([&versionLine](HWND dialog) {
        wchar_t text[128] = {};
        GetDlgItemTextW(dialog, IDC_SETTINGS_VERSION, text, 128);
        versionLine = text;
        uidriver::ClickButton(dialog, IDCANCEL);
    });
    Run(L"_Quarvel_settings");
    EXPECT_EQ(0u, m_driver->PendingAnswers());
    EXPECT_EQ(ThisRelease().versionLine, versionLine);
}

TEST_F(ReleaseDrawingTest, BorderUpdateLogsInAsThatReleaseDoes)
{
    ASSERT_NE(nullptr, acadhost::OpenDrawing(InVault(L"Free.dwg").c_str()));
    m_vault->ClearJournal();
    Run(L"_Quarvel_update");
    size_t own = 0;
    size_t other = 0;
    const std::wstring otherLogin =
        ACADSTANDIN_RELEASE >= 22 ? L"IVaultSession2.Login" : L"IVaultClientLogin.LoginAsClient";
    for (const std::wstring& entry : m_vault->Journal()) {
        own += Contains(entry, ThisRelease().documentLogin) ? 1 : 0;
        other += Contains(entry, otherLogin) ? 1 : 0;
    }
    EXPECT_EQ(1u, own) << ThisRelease().documentLogin;
    EXPECT_EQ(0u, other);
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
}

} // namespace
