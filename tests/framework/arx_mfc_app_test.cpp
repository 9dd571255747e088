// The framework inside an add-in module, driven through the stand-in host:
// the host journal shows the host calls and (through acedPrompt) the
// module's handlers in one order; message boxes are real and read by the
// modal-window driver.
#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "arxheaders.h"
#include "product_key_guard.h"
#include "standin/host_control.h"
#include "ui_driver.h"

using frameworktest::ProductKeyGuard;
using Journal = std::vector<std::wstring>;

namespace {

// Folder of the running test executable, with its trailing backslash, where the fixture module is
// looked for. If the path had no backslash, npos + 1 wraps to 0 and the result is empty.
std::wstring BinFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Group name that the journal is expected to show for the module's commands.
const wchar_t kGroup[] = L"Quarvel_framework_fixture";

// The fixture module, pinned by the test so that it can be set up before the
// host initialises it and read after the host unloaded it.
class Fixture {
public:
    // m_path is declared before m_pin, so it is built first and can be used to load the pin;
    // swapping the declarations would load from an empty path.
    Fixture() : m_path(BinFolder() + L"framework_fixture.arx"), m_pin(LoadLibraryW(m_path.c_str())) {}
    ~Fixture()
    {
        // A failed load leaves m_pin null, and SetUp stops the test in that case.
        if (m_pin)
            FreeLibrary(m_pin);
    }
    const std::wstring& Path() const { return m_path; }
    HMODULE Pin() const { return m_pin; }

    // Looks up an export of the pinned module by name and casts it to the caller's function type.
    // The result is null when the name is not exported; only the version test checks for that.
    template <class Fn>
    Fn Get(const char* name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m_pin, name)));
    }
    // The first flag governs the prefix on command names and on function names that begin with
    // "c:", the second the prefix on all other function names, and the third whether
    // initialisation unlocks the application.
    void SetFlags(int prefixCommands, int prefixFunctions, int unlock)
    {
        Get<void (*)(int, int, int)>("FixtureSetFlags")(prefixCommands, prefixFunctions, unlock);
    }
    void SetMdiAware(bool aware) { Get<void (*)(int)>("FixtureSetMdiAware")(aware ? 1 : 0); }
    void SetServiceName(const wchar_t* name) { Get<void (*)(const wchar_t*)>("FixtureSetServiceName")(name); }
    // handler is what each message handler returns, init is what initialisation reports to the
    // host, and begin decides whether the command frame lets a command body run (0 refuses).
    void SetResults(int handler, int init, int begin)
    {
        Get<void (*)(int, int, int)>("FixtureSetResults")(handler, init, begin);
    }
    void UseDefaultHandlers(bool use) { Get<void (*)(int)>("FixtureUseDefaultHandlers")(use ? 1 : 0); }
    bool AddCommand(const wchar_t* global, const wchar_t* local, int flags)
    {
        return Get<int (*)(const wchar_t*, const wchar_t*, int)>("FixtureAddCommand")(global, local, flags) != 0;
    }
    bool AddFunction(const wchar_t* name) { return Get<int (*)(const wchar_t*)>("FixtureAddFunction")(name) != 0; }
    bool AddCommandFunction(const wchar_t* global, const wchar_t* local)
    {
        return Get<int (*)(const wchar_t*, const wchar_t*)>("FixtureAddCommandFunction")(global, local) != 0;
    }
    bool DefineFunctions() { return Get<int (*)()>("FixtureDefineFunctions")() != 0; }
    // Reads the module's function table in index order. A null name becomes "<missing>", so a gap
    // shows up as a mismatch instead of a string built from a null pointer.
    std::vector<std::wstring> FunctionNames()
    {
        std::vector<std::wstring> names;
        int count = Get<int (*)()>("FixtureFunctionCount")();
        for (int i = 0; i < count; ++i) {
            const wchar_t* name = Get<const wchar_t* (*)(int)>("FixtureFunctionName")(i);
            names.push_back(name ? name : L"<missing>");
        }
        return names;
    }
    // Calls an export that returns a wide string and copies the result; the export must not return
    // null.
    std::wstring Text(const char* function) { return Get<const wchar_t* (*)()>(function)(); }
    HWND MainWnd() { return Get<HWND (*)()>("FixtureMainWnd")(); }
    int InLoadDwg() { return Get<int (*)()>("FixtureInLoadDwg")(); }
    void* LastPacket() { return Get<void* (*)()>("FixtureLastPacket")(); }

private:
    std::wstring m_path;
    HMODULE m_pin;
};

class ArxMfcAppTest : public ::testing::Test {
protected:
    // Each test gets a fresh host and no product key in either hive, so message boxes carry the
    // default caption unless the test sets a key.
    void SetUp() override
    {
        ASSERT_NE(m_fixture.Pin(), nullptr);
        acadhost::Start();
        m_keys.ClearBoth();
    }
    void TearDown() override { acadhost::Stop(); }

    // Uses EXPECT rather than ASSERT, so a refused load still lets the test report its other
    // checks; the returned module may then be null.
    HMODULE Load()
    {
        int result = -1;
        HMODULE module = acadhost::LoadArx(m_fixture.Path().c_str(), &result);
        EXPECT_NE(module, nullptr);
        EXPECT_EQ(result, 0);
        return module;
    }
    // Entries of the journal that begin with `prefix`.
    static Journal Entries(const wchar_t* prefix)
    {
        // Entries stay in journal order; rfind from position 0 can match only at the start, which
        // makes it a starts-with test.
        Journal kept;
        for (const std::wstring& entry : acadhost::Journal())
            if (entry.rfind(prefix, 0) == 0)
                kept.push_back(entry);
        return kept;
    }
    // The journal without the drawing messages that the host sends on its own
    // for the drawings it has open.
    static Journal UnloadJournal()
    {
        // Only the drawing prompts are dropped; host calls such as removeGroup stay in.
        Journal kept;
        for (const std::wstring& entry : acadhost::Journal())
            if (entry.rfind(L"acedPrompt(OnLoadDwg", 0) != 0 && entry.rfind(L"acedPrompt(OnUnloadDwg", 0) != 0)
                kept.push_back(entry);
        return kept;
    }
    // The journal up to and including the first entry equal to `last`.
    static Journal JournalUpTo(const std::wstring& last)
    {
        // If `last` never occurs, the whole journal is returned, so a failed comparison shows
        // every entry.
        Journal all = acadhost::Journal();
        auto end = std::find(all.begin(), all.end(), last);
        if (end != all.end())
            ++end;
        return Journal(all.begin(), end);
    }

    // Built before each test and destroyed after it, so the fixture module is pinned and freed
    // once per test.
    Fixture m_fixture;
    ProductKeyGuard m_keys;
};

// With a handler result of 7, each listed code returns 7 and reaches exactly one handler, which
// writes one prompt and keeps the packet pointer it received.
TEST_F(ArxMfcAppTest, EntryPointDispatchesEachCodeToItsHandler)
{
    m_fixture.SetResults(7, 0, 1);
    HMODULE module = Load();
    int packet = 0;
    const struct {
        int code;
        const wchar_t* handler;
    } cases[] = {
        {0, L"OnNullMsg"},   {5, L"OnInvokeSubr"}, {6, L"OnConfig"},
        {7, L"OnEnd"},       {8, L"OnQuit"},       {9, L"OnSave"},
    };
    for (const auto& c : cases) {
        acadhost::ClearJournal();
        EXPECT_EQ(acadhost::SendAppMessage(module, c.code, &packet), 7) << c.code;
        EXPECT_EQ(acadhost::Journal(), Journal{L"acedPrompt(" + std::wstring(c.handler) + L")"}) << c.code;
        EXPECT_EQ(m_fixture.LastPacket(), &packet) << c.code;
    }

    // Load and unload drawing: the flag is set before the load handler and
    // cleared after the unload handler.
    acadhost::ClearJournal();
    // Code 3 is the load-drawing message and 4 the unload; both handlers see inLoadDwg=1, and it
    // reads 0 only after code 4 returns.
    EXPECT_EQ(acadhost::SendAppMessage(module, 3, &packet), 7);
    EXPECT_EQ(m_fixture.InLoadDwg(), 1);
    EXPECT_EQ(acadhost::SendAppMessage(module, 4, &packet), 7);
    EXPECT_EQ(m_fixture.InLoadDwg(), 0);
    EXPECT_EQ(acadhost::Journal(), (Journal{L"acedPrompt(OnLoadDwg(inLoadDwg=1))", L"acedPrompt(OnUnloadDwg(inLoadDwg=1))"}));

    // Codes outside 0 to 9 touch nothing.
    for (int code : {10, 255, -1, 1000}) {
        acadhost::ClearJournal();
        // Unknown codes answer 0 instead of the handler's 7, and no handler runs.
        EXPECT_EQ(acadhost::SendAppMessage(module, code, &packet), 0) << code;
        EXPECT_TRUE(acadhost::Journal().empty()) << code;
    }

    acadhost::ClearJournal();
    // Unloading also returns the handler result, and the only journal entry is the unload handler.
    EXPECT_EQ(acadhost::UnloadArx(module), 7);
    EXPECT_EQ(UnloadJournal(), Journal{L"acedPrompt(OnUnloadApp)"});
}

TEST_F(ArxMfcAppTest, InitialisationResultGoesBackToTheHost)
{
    // A non-zero initialisation result (3 here) makes the host refuse the module and report that
    // value.
    m_fixture.SetResults(0, 3, 1);
    int result = -1;
    EXPECT_EQ(acadhost::LoadArx(m_fixture.Path().c_str(), &result), nullptr);
    EXPECT_EQ(result, 3);
}

TEST_F(ArxMfcAppTest, DefaultHandlersAnswerZero)
{
    // Results of 7 are set, yet the default handlers ignore them and answer 0; begin is 0, which
    // would refuse a command in a non-default frame.
    m_fixture.SetResults(7, 7, 0);
    m_fixture.UseDefaultHandlers(true);
    HMODULE module = Load();
    for (int code : {0, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(acadhost::SendAppMessage(module, code, nullptr), 0) << code;
    // The default command frame lets the body run.
    ASSERT_TRUE(m_fixture.AddCommand(L"installed", L"installed", ACRX_CMD_SESSION));
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDOK);
    ASSERT_TRUE(acadhost::RunCommandLine(L"Quarvel_installed"));
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(acadhost::UnloadArx(module), 0);
}

// In each case registration with the dynamic linker comes first, unlocking follows only when the
// flag is set, and the main window is fetched before the init handler runs.
TEST_F(ArxMfcAppTest, InitialisationRegistersWithTheDynamicLinkerThenKeepsTheMainWindow)
{
    const struct {
        bool mdiAware;
        int unlock;
        Journal expected;
    } cases[] = {
        {true, 0, {L"registerAppMDIAware(app)", L"adsw_acadMainWnd()", L"acedPrompt(OnInitApp)"}},
        {true, 1, {L"registerAppMDIAware(app)", L"unlockApplication(app)", L"adsw_acadMainWnd()", L"acedPrompt(OnInitApp)"}},
        {false, 1, {L"registerAppNotMDIAware(app)", L"unlockApplication(app)", L"adsw_acadMainWnd()", L"acedPrompt(OnInitApp)"}},
    };
    for (const auto& c : cases) {
        m_fixture.SetMdiAware(c.mdiAware);
        m_fixture.SetFlags(1, 1, c.unlock);
        acadhost::ClearJournal();
        HMODULE module = Load();
        EXPECT_EQ(JournalUpTo(L"acedPrompt(OnInitApp)"), c.expected) << c.unlock << c.mdiAware;
        EXPECT_EQ(acadhost::IsApplicationMDIAware(module), c.mdiAware);
        EXPECT_EQ(acadhost::IsApplicationUnlocked(module), c.unlock != 0);
        // The init handler's packet is the application id that the host passed.
        EXPECT_EQ(m_fixture.LastPacket(), acadhost::AppId(module));
        EXPECT_EQ(m_fixture.MainWnd(), adsw_acadMainWnd());
        EXPECT_NE(m_fixture.MainWnd(), nullptr);
        // No service: none registered, none removed; no command: no group removed.
        EXPECT_TRUE(Entries(L"acrxRegisterService").empty());
        EXPECT_EQ(m_fixture.Text("FixtureServiceName"), L"");
        acadhost::ClearJournal();
        acadhost::UnloadArx(module);
        EXPECT_EQ(UnloadJournal(), Journal{L"acedPrompt(OnUnloadApp)"});
    }
}

TEST_F(ArxMfcAppTest, ServiceIsRegisteredAfterTheMainWindowAndRemovedAtUnload)
{
    // With a service name set, registration falls between fetching the main window and running the
    // init handler.
    m_fixture.SetServiceName(L"QuarvelService");
    acadhost::ClearJournal();
    HMODULE module = Load();
    EXPECT_EQ(JournalUpTo(L"acedPrompt(OnInitApp)"),
              (Journal{L"registerAppMDIAware(app)", L"adsw_acadMainWnd()", L"acrxRegisterService(QuarvelService)",
                       L"acedPrompt(OnInitApp)"}));
    EXPECT_EQ(m_fixture.Text("FixtureServiceName"), L"QuarvelService");

    // Adding a command creates the group, so the unload below also removes it: the service first,
    // then the group, then the handler.
    ASSERT_TRUE(m_fixture.AddCommand(L"lock", L"lock", 0));
    acadhost::ClearJournal();
    acadhost::UnloadArx(module);
    EXPECT_EQ(UnloadJournal(), (Journal{L"ServiceDictionary.remove(QuarvelService)",
                                            std::wstring(L"removeGroup(") + kGroup + L")", L"acedPrompt(OnUnloadApp)"}));
    // Both names stay.
    EXPECT_EQ(m_fixture.Text("FixtureServiceName"), L"QuarvelService");
    EXPECT_EQ(m_fixture.Text("FixtureGroupName"), kGroup);
}

TEST_F(ArxMfcAppTest, AttachingAMainWindowRegistersTheService)
{
    m_fixture.SetServiceName(L"Attached");
    // Any top-level window will do; it is destroyed at the end of the test.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    acadhost::ClearJournal();
    // Attaching a window replaces the kept main window and registers the service at once, with no
    // other host call.
    m_fixture.Get<void (*)(HWND)>("FixtureAttachMainWindow")(other);
    EXPECT_EQ(m_fixture.MainWnd(), other);
    EXPECT_EQ(acadhost::Journal(), Journal{L"acrxRegisterService(Attached)"});
    EXPECT_EQ(m_fixture.Text("FixtureServiceName"), L"Attached");
    DestroyWindow(other);
}

TEST_F(ArxMfcAppTest, HostObjectsMissingFromTheSystemRegistryAreNotCalled)
{
    m_fixture.SetFlags(1, 1, 1);
    m_fixture.SetServiceName(L"Orphan");
    // Without the dynamic linker entry, the register and unlock calls are skipped, while the main
    // window and service steps remain.
    acadhost::RemoveSystemRegistryEntry(L"DynamicLinker");
    acadhost::ClearJournal();
    HMODULE module = Load();
    EXPECT_EQ(JournalUpTo(L"acedPrompt(OnInitApp)"),
              (Journal{L"adsw_acadMainWnd()", L"acrxRegisterService(Orphan)", L"acedPrompt(OnInitApp)"}));

    // A command stack that is missing, or of another class, refuses the
    // command with the error box.
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDOK);
    driver.AnswerMessageBox(IDOK);
    acadhost::RemoveSystemRegistryEntry(L"ACAD_REGISTERED_COMMANDS");
    EXPECT_FALSE(m_fixture.AddCommand(L"lock", L"lock", 0));
    // RestoreSystemRegistry brings every entry back, so the substitution that follows is the only
    // change for the second attempt.
    acadhost::RestoreSystemRegistry();
    acadhost::SubstituteSystemRegistryEntry(L"ACAD_REGISTERED_COMMANDS");
    EXPECT_FALSE(m_fixture.AddCommand(L"lock", L"lock", 0));
    // Each refused command shows one box, reporting status 7 for the missing stack and 10 for the
    // stack of another class; no addCommand reaches the host.
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, L"Error adding command\nAcad::ErrorStatus = 7.");
    EXPECT_EQ(driver.MessageBoxes()[1].text, L"Error adding command\nAcad::ErrorStatus = 10.");
    EXPECT_TRUE(Entries(L"addCommand").empty());
    // The group name is set even though no command was accepted.
    EXPECT_EQ(m_fixture.Text("FixtureGroupName"), kGroup);

    // Unload without a service dictionary or a command stack: only the handler.
    acadhost::RemoveSystemRegistryEntry(L"ServiceDictionary");
    // The command stack is still the substituted one, so with the service dictionary also gone,
    // only the handler runs at unload.
    acadhost::ClearJournal();
    EXPECT_EQ(acadhost::UnloadArx(module), 0);
    EXPECT_EQ(UnloadJournal(), Journal{L"acedPrompt(OnUnloadApp)"});
}

TEST_F(ArxMfcAppTest, CommandsAreRegisteredUnderTheGroupOfTheModule)
{
    m_fixture.SetFlags(1, 1, 1);
    HMODULE module = Load();
    // There is no group name before the first command is added.
    EXPECT_EQ(m_fixture.Text("FixtureGroupName"), L"");
    acadhost::ClearJournal();
    // Both the global and the local name get the prefix; the flags are printed in hex, followed by
    // the fixed remaining arguments.
    ASSERT_TRUE(m_fixture.AddCommand(L"lock", L"lock", ACRX_CMD_SESSION));
    EXPECT_EQ(acadhost::Journal(),
              Journal{std::wstring(L"addCommand(") + kGroup + L", Quarvel_lock, Quarvel_lock, 0x200000, fn, null, -1, empty, null)"});
    EXPECT_EQ(m_fixture.Text("FixtureGroupName"), kGroup);
    EXPECT_EQ(acadhost::CommandFlags(L"Quarvel_lock"), ACRX_CMD_SESSION);

    // Without the prefix flag the names go as given.
    m_fixture.SetFlags(0, 1, 1);
    acadhost::ClearJournal();
    ASSERT_TRUE(m_fixture.AddCommand(L"Go", L"Los", ACRX_CMD_USEPICKSET));
    EXPECT_EQ(acadhost::Journal(),
              Journal{std::wstring(L"addCommand(") + kGroup + L", Go, Los, 0x4, fn, null, -1, empty, null)"});
    // Commands of the group are listed in order of addition.
    EXPECT_EQ(acadhost::CommandsOfGroup(kGroup), (std::vector<std::wstring>{L"Quarvel_lock", L"Go"}));

    acadhost::ClearJournal();
    acadhost::UnloadArx(module);
    // Removing the group also removes its commands, so none are left afterwards.
    EXPECT_EQ(UnloadJournal(), (Journal{std::wstring(L"removeGroup(") + kGroup + L")", L"acedPrompt(OnUnloadApp)"}));
    EXPECT_TRUE(acadhost::CommandsOfGroup(kGroup).empty());
}

TEST_F(ArxMfcAppTest, AFailedRegistrationIsShownAndTheNextCommandStillRegisters)
{
    HMODULE module = Load();
    // Only the lock registration fails, and its error status is shown as 5.
    acadhost::FailAddCommand(L"Quarvel_lock", Acad::eDuplicateKey);
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDOK);
    EXPECT_FALSE(m_fixture.AddCommand(L"lock", L"lock", 0));
    EXPECT_TRUE(m_fixture.AddCommand(L"unlock", L"unlock", 0));
    EXPECT_EQ(m_fixture.Text("FixtureGroupName"), kGroup);
    EXPECT_EQ(acadhost::CommandsOfGroup(kGroup), std::vector<std::wstring>{L"Quarvel_unlock"});

    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    const uidriver::MessageBoxSeen& box = driver.MessageBoxes()[0];
    EXPECT_EQ(box.text, L"Error adding command\nAcad::ErrorStatus = 5.");
    // No product key is set, so the caption is the default one.
    EXPECT_EQ(box.caption, L"MIRABOND VANTRY");
    EXPECT_EQ(box.owner, adsw_acadMainWnd());
    EXPECT_EQ(box.buttons, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONINFORMATION));
    acadhost::UnloadArx(module);
}

TEST_F(ArxMfcAppTest, InstalledCommandRunsInsideTheCommandFrame)
{
    HMODULE module = Load();
    ASSERT_TRUE(m_fixture.AddCommand(L"installed", L"installed", ACRX_CMD_SESSION));
    {
        uidriver::ModalDriver driver;
        driver.AnswerMessageBox(IDOK);
        acadhost::ClearJournal();
        ASSERT_TRUE(acadhost::RunCommandLine(L"Quarvel_installed"));
        // The frame begins, the body shows its box, and the frame ends; BeginCommand and
        // EndCommand are the only prompts.
        EXPECT_EQ(Entries(L"acedPrompt"), (Journal{L"acedPrompt(BeginCommand)", L"acedPrompt(EndCommand)"}));
        ASSERT_EQ(driver.MessageBoxes().size(), 1u);
        const uidriver::MessageBoxSeen& box = driver.MessageBoxes()[0];
        EXPECT_EQ(box.text, L"The program \"Quarvel\" is installed.");
        EXPECT_EQ(box.owner, adsw_acadMainWnd());
        EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_EQ(box.buttons, static_cast<UINT>(MB_OK));
    }
    // A frame that refuses the command: no message, no end of the frame.
    m_fixture.SetResults(0, 0, 0);
    uidriver::ModalDriver driver(500);
    acadhost::ClearJournal();
    ASSERT_TRUE(acadhost::RunCommandLine(L"Quarvel_installed"));
    EXPECT_EQ(Entries(L"acedPrompt"), Journal{L"acedPrompt(BeginCommand)"});
    EXPECT_TRUE(driver.MessageBoxes().empty());
    acadhost::UnloadArx(module);
}

TEST_F(ArxMfcAppTest, FunctionNamesArePrefixedByTheFlagThatApplies)
{
    HMODULE module = Load();
    // Names that begin with "c:" in either case follow the first flag and, when prefixed, get an
    // upper-case "C:" in front of the prefix; all other names follow the second flag. "C:" alone
    // gives "C:Quarvel_", while "c" without a colon counts as an ordinary name.
    const struct {
        int prefixCommands;
        int prefixFunctions;
        const wchar_t* name;
        const wchar_t* added;
    } cases[] = {
        {1, 1, L"c:test", L"C:Quarvel_test"},
        {0, 1, L"c:test", L"c:test"},
        {1, 1, L"test", L"Quarvel_test"},
        {1, 0, L"test", L"test"},
        {1, 1, L"C:", L"C:Quarvel_"},
        {1, 1, L"c", L"Quarvel_c"},
        {0, 0, L"C:Plain", L"C:Plain"},
    };
    std::vector<std::wstring> expected;
    for (const auto& c : cases) {
        // The flags are read at each addition, so one table can mix prefixed and unprefixed names.
        m_fixture.SetFlags(c.prefixCommands, c.prefixFunctions, 0);
        EXPECT_TRUE(m_fixture.AddFunction(c.name)) << c.name;
        expected.push_back(c.added);
    }
    // Indices in order of addition.
    EXPECT_EQ(m_fixture.FunctionNames(), expected);
    EXPECT_EQ(m_fixture.Text("FixtureGroupName"), kGroup);
    acadhost::UnloadArx(module);
    // Unloading empties the function table.
    EXPECT_TRUE(m_fixture.FunctionNames().empty());
}

TEST_F(ArxMfcAppTest, DuplicateFunctionNamesAreRefusedIgnoringCase)
{
    HMODULE module = Load();
    m_fixture.SetFlags(1, 1, 0);
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDOK);
    driver.AnswerMessageBox(IDOK);
    ASSERT_TRUE(m_fixture.AddFunction(L"c:test"));
    // The duplicate check compares names after prefixing and ignores case, and the message shows
    // the refused name in its prefixed form.
    EXPECT_FALSE(m_fixture.AddFunction(L"C:TEST"));
    EXPECT_EQ(m_fixture.FunctionNames(), std::vector<std::wstring>{L"C:Quarvel_test"});

    // Command functions: the local name is added too unless it is empty or
    // the global name in another case; a refused global name adds nothing.
    EXPECT_TRUE(m_fixture.AddCommandFunction(L"Go", L"go"));
    // "Hop" and "Los" differ, so both go in, and command functions always get the "C:" form.
    EXPECT_TRUE(m_fixture.AddCommandFunction(L"Hop", L"Los"));
    EXPECT_TRUE(m_fixture.AddCommandFunction(L"Run", L""));
    // "HOP" repeats "Hop" when case is ignored, so nothing is added, not even "Other", and a
    // second box appears.
    EXPECT_FALSE(m_fixture.AddCommandFunction(L"HOP", L"Other"));
    EXPECT_EQ(m_fixture.FunctionNames(), (std::vector<std::wstring>{L"C:Quarvel_test", L"C:Quarvel_Go", L"C:Quarvel_Hop",
                                                                    L"C:Quarvel_Los", L"C:Quarvel_Run"}));

    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, L"Duplicate function \"C:Quarvel_TEST\".");
    EXPECT_EQ(driver.MessageBoxes()[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(driver.MessageBoxes()[1].text, L"Duplicate function \"C:Quarvel_HOP\".");
    acadhost::UnloadArx(module);
}

TEST_F(ArxMfcAppTest, LoadingADrawingDefinesTheFunctionsInIndexOrder)
{
    m_fixture.SetResults(4, 0, 1);
    HMODULE module = Load();

    // An empty table calls no host function.
    acadhost::ClearJournal();
    // Code 3 defines nothing when the table is empty.
    EXPECT_EQ(acadhost::SendAppMessage(module, 3), 4);
    EXPECT_EQ(acadhost::Journal(), Journal{L"acedPrompt(OnLoadDwg(inLoadDwg=1))"});

    m_fixture.SetFlags(1, 0, 0);
    ASSERT_TRUE(m_fixture.AddFunction(L"a"));
    ASSERT_TRUE(m_fixture.AddFunction(L"b"));
    ASSERT_TRUE(m_fixture.AddFunction(L"c:c"));
    acadhost::ClearJournal();
    EXPECT_EQ(acadhost::SendAppMessage(module, 3), 4);
    // Each index gets acedDefun and then acedRegFunc, and every definition comes before the load
    // handler.
    EXPECT_EQ(acadhost::Journal(), (Journal{L"acedDefun(a, 0)", L"acedRegFunc(fn, 0)", L"acedDefun(b, 1)",
                                            L"acedRegFunc(fn, 1)", L"acedDefun(C:Quarvel_c, 2)", L"acedRegFunc(fn, 2)",
                                            L"acedPrompt(OnLoadDwg(inLoadDwg=1))"}));
    acadhost::ClearJournal();
    // DefineFunctions repeats the same three definitions outside a drawing load.
    EXPECT_TRUE(m_fixture.DefineFunctions());
    EXPECT_EQ(Entries(L"acedDefun").size(), 3u);
    acadhost::UnloadArx(module);
}

TEST_F(ArxMfcAppTest, AFailedDefinitionIsShownOnceAndTheRestStaysUndefined)
{
    m_fixture.SetResults(4, 0, 1);
    m_fixture.SetFlags(1, 0, 0);
    HMODULE module = Load();
    ASSERT_TRUE(m_fixture.AddFunction(L"a"));
    ASSERT_TRUE(m_fixture.AddFunction(L"b"));
    ASSERT_TRUE(m_fixture.AddFunction(L"c"));
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDOK);
    driver.AnswerMessageBox(IDOK);

    // Defining index 1 fails, so the loop stops there: "c" is never defined and "b" never
    // registered, but the handler still runs and returns 4.
    acadhost::SetDefunResult(1, RTERROR);
    acadhost::ClearJournal();
    EXPECT_EQ(acadhost::SendAppMessage(module, 3), 4);
    EXPECT_EQ(acadhost::Journal(), (Journal{L"acedDefun(a, 0)", L"acedRegFunc(fn, 0)", L"acedDefun(b, 1)",
                                            L"acedPrompt(OnLoadDwg(inLoadDwg=1))"}));
    acadhost::SetDefunResult(1, RTNORM);

    // Registering index 0 fails, which stops after the first pair and makes DefineFunctions return
    // false.
    acadhost::SetRegFuncResult(0, RTERROR);
    acadhost::ClearJournal();
    EXPECT_FALSE(m_fixture.DefineFunctions());
    EXPECT_EQ(acadhost::Journal(), (Journal{L"acedDefun(a, 0)", L"acedRegFunc(fn, 0)"}));

    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, L"Error defining function \"b\".");
    EXPECT_EQ(driver.MessageBoxes()[1].text, L"Error registering function \"a\" (index=0)");
    EXPECT_EQ(driver.MessageBoxes()[1].owner, adsw_acadMainWnd());
    acadhost::UnloadArx(module);
}

TEST_F(ArxMfcAppTest, AppMessageBoxIsOwnedByTheMainWindowWithTheProductTitle)
{
    HMODULE module = Load();
    auto show = m_fixture.Get<int (*)(const wchar_t*, UINT)>("FixtureAppMessageBox");
    uidriver::ModalDriver driver;
    driver.AnswerMessageBox(IDNO);
    driver.AnswerMessageBox(IDOK);
    // A REG_SZ product key under HKEY_CURRENT_USER becomes the caption; once it is cleared, the
    // caption falls back to the default.
    ASSERT_TRUE(m_keys.Set(HKEY_CURRENT_USER, REG_SZ, L"Vault Product"));
    EXPECT_EQ(show(L"Check the file out?", MB_YESNO | MB_ICONQUESTION), IDNO);
    m_keys.ClearBoth();
    EXPECT_EQ(show(L"Checked out elsewhere.", MB_OK | MB_ICONWARNING), IDOK);

    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, L"Vault Product");
    EXPECT_EQ(driver.MessageBoxes()[0].text, L"Check the file out?");
    EXPECT_EQ(driver.MessageBoxes()[0].owner, adsw_acadMainWnd());
    // The style is split into buttons and icon, and the call returns the button the driver
    // pressed.
    EXPECT_EQ(driver.MessageBoxes()[0].buttons, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(driver.MessageBoxes()[0].icon, static_cast<UINT>(MB_ICONQUESTION));
    EXPECT_EQ(driver.MessageBoxes()[1].caption, L"MIRABOND VANTRY");
    EXPECT_EQ(driver.MessageBoxes()[1].icon, static_cast<UINT>(MB_ICONWARNING));
    acadhost::UnloadArx(module);
}

TEST_F(ArxMfcAppTest, ModuleKnowsItsInstanceFolderAndApiVersion)
{
    // The module's instance handle is the handle of the pinned module.
    EXPECT_EQ(m_fixture.Get<HINSTANCE (*)()>("FixtureInstance")(), m_fixture.Pin());
    EXPECT_EQ(m_fixture.Get<int (*)()>("FixtureIsCurrentApp")(), 1);
    std::wstring folder = m_fixture.Text("FixtureModuleFolder");
    // Compared ignoring case, because the two paths may differ only in letter case.
    EXPECT_EQ(_wcsicmp(folder.c_str(), BinFolder().c_str()), 0) << folder;
    auto version = m_fixture.Get<int (*)()>("acrxGetApiVersion");
    ASSERT_NE(version, nullptr);
    // The module exports its API version, expected to be 22, as well as the entry point the host
    // calls.
    EXPECT_EQ(version(), 22);
    EXPECT_NE(m_fixture.Get<int (*)(int, void*)>("acrxEntryPoint"), nullptr);
}

} // namespace
