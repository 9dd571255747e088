// QuarvelAcad.arx loaded into the stand-in host, with the stand-in vault
// client created through COM: the application object's life cycle, the
// command table and the command frame.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support_host.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

const wchar_t kGroup[] = L"Quarvel_QuarvelAcad";

using testsupport::ModuleFile;

// True when this thread has no COM apartment left: every CoInitialize made on
// it (the test's, the module's, each command's) was matched by CoUninitialize.
bool ThreadHasNoApartment() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr == S_OK;
}

// The language service has texts of the module "QuarvelAcad" for some ids,
// not for 19 and 20: those stay English.
const wchar_t kTexts[] =
    L"text QuarvelAcad 59 \"Das Zusatzprogramm wurde abgemeldet.\"\n"
    L"text QuarvelAcad 66 \"Das Zusatzprogramm wurde registriert.\"\n"
    L"sectiontext KivInterface ErrorCodes 33 \"Zu wenig Arbeitsspeicher.\"\n";

class AppModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ClearLeftovers();
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(kTexts);
        acadhost::Start();
        acadhost::ClearStartupRegistrations();
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
    }
    void TearDown() override {
        acadhost::Stop();
        acadhost::ClearStartupRegistrations();
        m_driver.reset();
        EXPECT_EQ(m_vault->LiveObjects(), 0) << m_vault->LiveObjectsReport();
        m_vault.reset();
        CoUninitialize();
        // The module and every command frame balanced their COM initialisations.
        EXPECT_TRUE(ThreadHasNoApartment());
    }

    HMODULE Load() {
        HMODULE module = nullptr;
        EXPECT_TRUE(testsupport::LoadModule(ModuleFile(), module));
        return module;
    }

    // Runs a command line on a clear command line; returns what it printed.
    std::wstring Run(const wchar_t* line) {
        acadhost::ClearCommandLine();
        EXPECT_TRUE(acadhost::RunCommandLine(line)) << line;
        return acadhost::CommandLineText();
    }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
};

struct ExpectedCommand {
    const wchar_t* name;
    int flags;
};

const ExpectedCommand kCommandTable[] = {
    {L"Quarvel_install", 0},
    {L"Quarvel_uninstall", 0},
    {L"Quarvel_update", 0},
    {L"Quarvel_updatecurrent", 0},
    {L"Quarvel_lockxref", 4},
    {L"Quarvel_unlockxref", 4},
    {L"Quarvel_lock", 0x200000},
    {L"Quarvel_locksilent", 0x200000},
    {L"Quarvel_unlock", 4},
    {L"Quarvel_getxrefversion", 4},
    {L"Quarvel_getxrefver2", 4},
    {L"Quarvel_editxref", 4},
    {L"Quarvel_getlatestxrefs", 0},
    {L"Quarvel_settings", 0},
    {L"Quarvel_properties", 4},
    {L"Quarvel_telllockedelsewhere", 0x200000},
    {L"Quarvel_asklock", 0x200000},
};

void ExpectCommandTable() {
    std::vector<acadhost::CommandInfo> registered;
    for (const acadhost::CommandInfo& command : acadhost::RegisteredCommands())
        if (command.group == kGroup) registered.push_back(command);
    ASSERT_EQ(registered.size(), std::size(kCommandTable));
    for (size_t i = 0; i < registered.size(); ++i) {
        SCOPED_TRACE(kCommandTable[i].name);
        EXPECT_EQ(registered[i].globalName, kCommandTable[i].name);
        EXPECT_EQ(registered[i].localName, kCommandTable[i].name);
        EXPECT_EQ(registered[i].flags, kCommandTable[i].flags);
    }
}

TEST_F(AppModuleTest, InitialisationRegistersTheCommandsAndKeepsOneVaultSession) {
    Load();
    ExpectCommandTable();
    // The kept session and the language object that the status window's
    // texts came from are the only vault objects alive.
    EXPECT_EQ(m_vault->LiveObjects(), 2);
    EXPECT_NE(m_vault->LiveObjectsReport().find(L"VaultConnection=1"), std::wstring::npos)
        << m_vault->LiveObjectsReport();
    EXPECT_NE(m_vault->LiveObjectsReport().find(L"LanguageService=1"), std::wstring::npos)
        << m_vault->LiveObjectsReport();
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
}

// What the module did while it loaded, in the one order it happened: host
// calls ("host ..."), windows made over or in the main window ("window top
// CAPTION", "window child") and vault calls ("vault ...").
class LoadSequence {
public:
    LoadSequence(vaultstandin::Control& vault, HWND mainWindow) : m_calls(vault), m_mainWindow(mainWindow) {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
    }
    ~LoadSequence() { Stop(); }
    LoadSequence(const LoadSequence&) = delete;
    LoadSequence& operator=(const LoadSequence&) = delete;

    // Ends the recording.
    const std::vector<std::wstring>& Stop() {
        if (s_current == this) {
            if (m_hook) UnhookWindowsHookEx(m_hook);
            m_hook = nullptr;
            s_current = nullptr;
        }
        return m_calls.Stop();
    }

private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND && s_current) {
            const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            if (create->hwndParent == s_current->m_mainWindow) {
                const bool named = create->lpszName && !IS_INTRESOURCE(create->lpszName);
                if (create->style & WS_CHILD)
                    s_current->m_calls.Add(L"window child");
                else
                    s_current->m_calls.Add(L"window top " + std::wstring(named ? create->lpszName : L""));
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static LoadSequence* s_current;
    testsupport::CallSequence m_calls;
    HWND m_mainWindow;
    HHOOK m_hook = nullptr;
};
LoadSequence* LoadSequence::s_current = nullptr;

// The module registers with the host and keeps its main window, then builds
// what connects it to the host in a fixed order: the application frame, the
// commands, the context menu, the two reactors, the status window, the hidden
// window, the kept vault session and last the select-file callback.
TEST_F(AppModuleTest, InitialisationTakesItsStepsInOrder) {
    m_vault->ClearJournal();
    acadhost::ClearJournal();
    LoadSequence sequence(*m_vault, adsw_acadMainWnd());
    acadhost::ClearJournal();
    Load();
    const std::vector<std::wstring> steps = sequence.Stop();

    const std::vector<std::wstring> order = {
        L"host registerAppMDIAware(",
        L"host adsw_acadMainWnd()",
#if ACADSTANDIN_RELEASE >= 19
        L"host AdApplicationFrame.CreateInstance(",
#endif
        L"host addCommand(Quarvel_QuarvelAcad, Quarvel_install,",
        L"host addCommand(Quarvel_QuarvelAcad, Quarvel_asklock,",
        L"host acedAddObjectContextMenu(AcDbBlockReference,",
        L"host AcEditor.addReactor(",
        L"host AcApDocManager.addReactor(",
        L"window top",
        L"window child",
        L"vault Create.VaultConnection(",
        L"vault Run.VaultConnection(",
        L"host registerSelectFileCallback(Quarvel, fn, false, false)",
    };
    EXPECT_TRUE(testsupport::InOrder(steps, order));
    // Each step once; the kept session is the only connection made.
    for (const wchar_t* once : {L"host acedAddObjectContextMenu(", L"host AcEditor.addReactor(",
                                L"host AcApDocManager.addReactor(", L"window child", L"window top",
                                L"vault Create.VaultConnection(", L"host registerSelectFileCallback("})
        EXPECT_EQ(1u, testsupport::BeginningWith(steps, once).size()) << testing::PrintToString(once);
    EXPECT_EQ(std::size(kCommandTable), testsupport::BeginningWith(steps, L"host addCommand(").size());
}

TEST_F(AppModuleTest, WithoutAnInstalledVaultClientTheAddinStillLoadsWithEnglishTexts) {
    m_vault->SetClassRegistered(L"VaultConnection", false);
    m_vault->SetClassRegistered(L"LanguageService", false);
    Load();
    ExpectCommandTable();
    EXPECT_EQ(m_vault->LiveObjects(), 0);
    EXPECT_EQ(Run(L"_Quarvel_install"), L"Quarvel AutoCAD add-in has been registered successfully.");
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
}

TEST_F(AppModuleTest, InstallRegistersTheModuleForStartUpAndUninstallRemovesIt) {
    HMODULE module = Load();
    EXPECT_EQ(Run(L"_Quarvel_install"), L"Das Zusatzprogramm wurde registriert.");
    std::wstring modulePath;
    int loadReason = 0;
    ASSERT_TRUE(acadhost::StartupRegistration(L"QuarvelACAD", &modulePath, &loadReason));
    EXPECT_EQ(lstrcmpiW(modulePath.c_str(), acadhost::ModulePath(module).c_str()), 0) << modulePath;
    EXPECT_EQ(loadReason, 2);

    EXPECT_EQ(Run(L"_Quarvel_uninstall"), L"Das Zusatzprogramm wurde abgemeldet.");
    EXPECT_FALSE(acadhost::StartupRegistration(L"QuarvelACAD", nullptr, nullptr));
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
}

TEST_F(AppModuleTest, InstallAndUninstallReportFailuresOnTheCommandLine) {
    Load();
    EXPECT_EQ(Run(L"_Quarvel_uninstall"), L"Failed acrxUnregisterApp. The add-in may not be installed.");

    acadhost::FailWriteToRegistry(Acad::eInvalidInput);
    EXPECT_EQ(Run(L"_Quarvel_install"), L"Failed acrxRegisterApp");
    EXPECT_TRUE(acadhost::StartupApplications().empty());
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
}

TEST_F(AppModuleTest, AppContextCommandsWithoutAWorkingDatabaseDoNothingVisible) {
    Load();
    acadhost::CloseAllDrawings();
    acadhost::ClearJournal();
    for (const wchar_t* line : {L"_Quarvel_telllockedelsewhere", L"_Quarvel_asklock"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(line), L"");
        EXPECT_TRUE(acadhost::QueuedCommandStrings().empty());
        EXPECT_TRUE(acadhost::ActiveCommand().empty());
    }
    EXPECT_TRUE(m_driver->MessageBoxes().empty());
    // The frames ended: TearDown finds every COM initialisation matched.
}

// Whatever a command body lets out stops at its entry point: a COM error is
// shown over the main window with the vault's text for its HRESULT (the
// language service translates some), anything else is dropped, and the
// frame ends either way so that later commands run as usual.
TEST_F(AppModuleTest, AnExceptionLeavingABodyStopsAtTheEntryPoint) {
    Load();
    const struct {
        HRESULT hr;
        const wchar_t* shown;  // null: no message
    } cases[] = {
        {E_OUTOFMEMORY, L"Zu wenig Arbeitsspeicher."},
        {static_cast<HRESULT>(0x8004020B),
         L"An attempt was made to access a file that is exclusively opened by another application."},
        {S_OK, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hr);
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
        if (c.shown) m_driver->AnswerMessageBox(IDOK);
        acadhost::ThrowFromNextCall(L"acedPrompt", c.hr);
        Run(L"_Quarvel_install");
        EXPECT_TRUE(acadhost::ActiveCommand().empty());
        if (c.shown) {
            ASSERT_EQ(m_driver->MessageBoxes().size(), 1u);
            const uidriver::MessageBoxSeen& box = m_driver->MessageBoxes()[0];
            EXPECT_EQ(box.text, c.shown);
            EXPECT_EQ(box.caption, L"MIRABOND VANTRY");
            EXPECT_EQ(box.owner, adsw_acadMainWnd());
            EXPECT_EQ(box.icon, static_cast<UINT>(MB_ICONINFORMATION));
            EXPECT_FALSE(box.answeredByTimeout);
        } else {
            EXPECT_TRUE(m_driver->MessageBoxes().empty());
        }
        EXPECT_EQ(Run(L"_Quarvel_install"), L"Das Zusatzprogramm wurde registriert.");
    }
}

// The kept vault session outlives the unload message and goes with the module;
// the language object goes at the unload message.
TEST_F(AppModuleTest, TheKeptSessionIsHeldUntilTheModuleIsFreed) {
    HMODULE pin = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(pin, nullptr);
    HMODULE module = Load();
    Run(L"_Quarvel_install");
    EXPECT_EQ(m_vault->LiveObjects(), 2) << m_vault->LiveObjectsReport();

    EXPECT_EQ(acadhost::UnloadArx(module), 0);
    EXPECT_TRUE(acadhost::CommandsOfGroup(kGroup).empty());
    EXPECT_EQ(m_vault->LiveObjects(), 1) << m_vault->LiveObjectsReport();
    EXPECT_NE(m_vault->LiveObjectsReport().find(L"VaultConnection=1"), std::wstring::npos);

    FreeLibrary(pin);
    EXPECT_EQ(GetModuleHandleW(ModuleFile().c_str()), nullptr);
    EXPECT_EQ(m_vault->LiveObjects(), 0) << m_vault->LiveObjectsReport();
}

// Loaded, initialised, unloaded and freed on a thread that has no COM
// apartment of its own: the module's own COM initialisation is the thread's
// only one, and the vault session it keeps until it is freed is released
// before that initialisation ends.
TEST_F(AppModuleTest, FreedOnAThreadWithoutItsOwnApartmentItReleasesItsSessionWhileCOMIsUp) {
    const std::wstring before = m_vault->Query(L"releasedoutsidecom");
    struct Run {
        int initResult = -1;
        int unloadResult = -1;
        bool apartmentBefore = true;
        bool apartmentAfter = true;
    } run;
    auto work = [](void* data) -> DWORD {
        Run& r = *static_cast<Run*>(data);
        r.apartmentBefore = !ThreadHasNoApartment();
        HMODULE module = acadhost::LoadArx(ModuleFile().c_str(), &r.initResult);
        if (module) r.unloadResult = acadhost::UnloadArx(module);
        r.apartmentAfter = !ThreadHasNoApartment();
        return 0;
    };
    HANDLE worker = CreateThread(nullptr, 0, work, &run, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // Windows the worker makes under the main window talk to this thread:
    // keep its messages flowing until the worker ends.
    while (MsgWaitForMultipleObjects(1, &worker, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    CloseHandle(worker);
    EXPECT_FALSE(run.apartmentBefore);
    EXPECT_EQ(run.initResult, 0);
    EXPECT_EQ(run.unloadResult, 0);
    EXPECT_EQ(GetModuleHandleW(ModuleFile().c_str()), nullptr);
    EXPECT_FALSE(run.apartmentAfter);
    EXPECT_EQ(m_vault->LiveObjects(), 0) << m_vault->LiveObjectsReport();
    EXPECT_EQ(m_vault->Query(L"releasedoutsidecom"), before);
}

TEST_F(AppModuleTest, LoadingWithoutTheInitialisationMessageCreatesNothing) {
    HMODULE module = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(m_vault->LiveObjects(), 0);
    FreeLibrary(module);
    EXPECT_EQ(m_vault->LiveObjects(), 0);
    EXPECT_TRUE(acadhost::Journal().empty());
}

} // namespace
