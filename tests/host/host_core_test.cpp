// The stand-in host's runtime layer: system registry, module loading,
// command stack, ADS functions, services, journal and fault injection.
#include <gmock/gmock.h>
#include "host_test_support.h"

using namespace hosttest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Counts runs of TestCommand; a test resets it before counting.
int g_testCommandRuns = 0;
void TestCommand() { ++g_testCommandRuns; }
int TestFunction() { return 0; }

// An unchecked cast: valid only while the registry entry has not been substituted.
AcEdCommandStack* CommandStack()
{
    return static_cast<AcEdCommandStack*>(acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS"));
}

// Registers TestCommand as a modal command and passes the host's status back unchanged for the
// tests to compare.
Acad::ErrorStatus AddTestCommand(const wchar_t* group, const wchar_t* global, const wchar_t* local)
{
    return CommandStack()->addCommand(group, global, local, ACRX_CMD_MODAL, TestCommand, nullptr, -1,
                                      AcRxResourceInstance::empty(), nullptr);
}

} // namespace

TEST_F(HostTest, SystemRegistryHoldsTheFourHostObjectsOfTheirClasses)
{
    struct Entry {
        const wchar_t* name;
        AcRxClass* cls;
    } entries[] = {
        {L"DynamicLinker", AcRxDynamicLinker::desc()},
        {L"ACAD_REGISTERED_COMMANDS", AcEdCommandStack::desc()},
        {L"AcEditor", AcEditor::desc()},
        {L"ServiceDictionary", AcRxDictionary::desc()},
    };
    for (const Entry& entry : entries) {
        // Narrows the wide name unit by unit, which is enough for these ASCII names.
        SCOPED_TRACE(testing::Message() << std::string(entry.name, entry.name + wcslen(entry.name)));
        AcRxObject* object = acrxSysRegistry()->at(entry.name);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->isA()->isDerivedFrom(entry.cls));
        EXPECT_TRUE(object->isA()->isDerivedFrom(AcRxObject::desc()));
        // Each entry must be of its own class only, not of any other entry's class.
        for (const Entry& other : entries) {
            if (other.cls != entry.cls) {
                EXPECT_FALSE(object->isA()->isDerivedFrom(other.cls));
            }
        }
    }
    EXPECT_EQ(acrxSysRegistry()->at(L"NoSuchEntry"), nullptr);
}

TEST_F(HostTest, RegistryEntriesCanBeRemovedOrSubstitutedAndRestored)
{
    AcRxObject* linker = acrxSysRegistry()->at(L"DynamicLinker");
    AcRxObject* stack = acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS");

    acadhost::RemoveSystemRegistryEntry(L"DynamicLinker");
    acadhost::SubstituteSystemRegistryEntry(L"ACAD_REGISTERED_COMMANDS");
    EXPECT_EQ(acrxSysRegistry()->at(L"DynamicLinker"), nullptr);
    AcRxObject* substitute = acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS");
    ASSERT_NE(substitute, nullptr);
    // The substitute is an object of another class, so a cast that is checked against
    // AcEdCommandStack finds nothing.
    EXPECT_FALSE(substitute->isA()->isDerivedFrom(AcEdCommandStack::desc()));

    // A module that finds neither still loads; it registers nothing.
    FixtureModule fixture;
    HMODULE module = acadhost::LoadArx(fixture.Path().c_str());
    ASSERT_NE(module, nullptr);
    // The module could not find the linker, so it never registered itself as MDI aware.
    EXPECT_FALSE(acadhost::IsApplicationMDIAware(module));
    EXPECT_TRUE(acadhost::CommandsOfGroup(L"FIXTURE_GROUP").empty());
    acadhost::UnloadArx(module);

    // Restoring brings back the very same objects, not new ones.
    acadhost::RestoreSystemRegistry();
    EXPECT_EQ(acrxSysRegistry()->at(L"DynamicLinker"), linker);
    EXPECT_EQ(acrxSysRegistry()->at(L"ACAD_REGISTERED_COMMANDS"), stack);
}

TEST_F(HostTest, LoadingSendsTheInitialiseMessageWithAnApplicationId)
{
    FixtureModule fixture;
    ASSERT_TRUE(fixture.Pinned());
    int initResult = -1;
    // initResult receives the value acrxEntryPoint returned; 0 is kRetOK.
    HMODULE module = acadhost::LoadArx(fixture.Path().c_str(), &initResult);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(initResult, 0);
    EXPECT_NE(acadhost::AppId(module), nullptr);
    EXPECT_TRUE(acadhost::IsApplicationMDIAware(module));
    EXPECT_TRUE(acadhost::IsApplicationUnlocked(module));
    // Initialised, then told of the drawing open at start-up.
    EXPECT_THAT(fixture.Messages(), ElementsAre(AcRx::kInitAppMsg, AcRx::kLoadDwgMsg));
    std::vector<std::wstring> journal = acadhost::Journal();
    ASSERT_GE(journal.size(), 5u);
    journal.resize(5);   // the module registers more commands after these
    // In the journal "app" stands for the application id, "fn" for a function pointer and the
    // flags print in hex: 0x0 for the modal command and 0x200000 for the session one.
    EXPECT_THAT(journal,
                ElementsAre(L"registerAppMDIAware(app)", L"unlockApplication(app)", L"adsw_acadMainWnd()",
                            L"addCommand(FIXTURE_GROUP, Fixture_hello, Fixture_hallo, 0x0, fn, null, -1, empty, null)",
                            L"addCommand(FIXTURE_GROUP, Fixture_throws, Fixture_throws, 0x200000, fn, null, -1, "
                            L"empty, null)"));
    EXPECT_THAT(acadhost::LoadedModules(), ElementsAre(module));

    // The main window is a real top-level window of the host, not shown.
    HWND main = adsw_acadMainWnd();
    EXPECT_TRUE(IsWindow(main));
    EXPECT_EQ(GetParent(main), nullptr);
    EXPECT_FALSE(IsWindowVisible(main));

    // Loading it again neither initialises it again nor loads a second copy.
    EXPECT_EQ(acadhost::LoadArx(fixture.Path().c_str()), module);
    EXPECT_THAT(fixture.Messages(), ElementsAre(AcRx::kInitAppMsg, AcRx::kLoadDwgMsg));
}

TEST_F(HostTest, UnloadingSendsTheUnloadMessageAndDropsTheModulesCommands)
{
    // Either way the host must end up with none of the module's commands.
    for (bool moduleRemovesGroup : {true, false}) {
        SCOPED_TRACE(moduleRemovesGroup ? "module removes its group" : "module leaves its commands");
        FixtureModule fixture;
        fixture.SetRemoveGroupOnUnload(moduleRemovesGroup);
        HMODULE module = acadhost::LoadArx(fixture.Path().c_str());
        ASSERT_NE(module, nullptr);
        // Cleared so that only the calls made during unloading are left to compare.
        acadhost::ClearJournal();

        EXPECT_EQ(acadhost::UnloadArx(module), 0);
        EXPECT_THAT(fixture.Messages(), ElementsAre(AcRx::kInitAppMsg, AcRx::kLoadDwgMsg, AcRx::kUnloadAppMsg));
        if (moduleRemovesGroup) {
            // When the module removes its group itself, that is the only call journaled during
            // unload.
            EXPECT_THAT(acadhost::Journal(), ElementsAre(L"removeGroup(FIXTURE_GROUP)"));
        }
        EXPECT_TRUE(acadhost::LoadedModules().empty());
        EXPECT_TRUE(acadhost::CommandsOfGroup(L"FIXTURE_GROUP").empty());
        EXPECT_FALSE(acadhost::RunCommandLine(L"Fixture_hello"));
        // An unload of a handle that is no longer loaded returns -1.
        EXPECT_EQ(acadhost::UnloadArx(module), -1);
    }
}

TEST_F(HostTest, AFailedInitialisationFreesTheModuleWithoutAnUnloadMessage)
{
    FixtureModule fixture;
    fixture.SetInitResult(AcRx::kRetError);
    int initResult = 0;
    // A failed initialisation gives a null module, but its result is still passed back.
    EXPECT_EQ(acadhost::LoadArx(fixture.Path().c_str(), &initResult), nullptr);
    EXPECT_EQ(initResult, AcRx::kRetError);
    // No unload message follows a failed initialisation.
    EXPECT_THAT(fixture.Messages(), ElementsAre(AcRx::kInitAppMsg));
    EXPECT_TRUE(acadhost::LoadedModules().empty());
    EXPECT_TRUE(acadhost::CommandsOfGroup(L"FIXTURE_GROUP").empty());
}

TEST_F(HostTest, ModulesThatCannotBeLoadedAreRefused)
{
    EXPECT_EQ(acadhost::LoadArx((BinFolder() + L"no_such_module.arx").c_str()), nullptr);
    // A DLL without acrxEntryPoint: the host itself.
    EXPECT_EQ(acadhost::LoadArx((BinFolder() + L"acadhost_standin.dll").c_str()), nullptr);
    EXPECT_TRUE(acadhost::LoadedModules().empty());
    // Only the missing file is checked for its message.
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Unable to load no_such_module.arx"));
}

TEST_F(HostTest, CommandsAreFoundByGlobalOrLocalNameIgnoringCase)
{
    FixtureModule fixture;
    ASSERT_NE(acadhost::LoadArx(fixture.Path().c_str()), nullptr);
    struct Case {
        const wchar_t* typed;
        bool runs;
    } cases[] = {
        {L"Fixture_hello", true},     // global name without "_": found as global
        {L"fixture_HALLO", true},     // local name, other case
        {L"_FIXTURE_HELLO", true},    // "_" asks for the global name
        {L"_Fixture_hallo", false},   // ... and never for the local one
        {L"Fixture_nothing", false},
        {L"  Fixture_hello  ", true}, // blanks around the name
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.typed, c.typed + wcslen(c.typed)));
        EXPECT_EQ(acadhost::RunCommandLine(c.typed), c.runs);
        runs += c.runs ? 1 : 0;
        // HelloRuns is cumulative, so each step must add exactly the runs expected so far.
        EXPECT_EQ(fixture.HelloRuns(), runs);
    }
    // The report shows the typed name in upper case, without the leading underscore.
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Unknown command \"FIXTURE_HALLO\"."));
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"Hello from the fixture."));
    // The group name is matched ignoring case, and the commands come back in registration order.
    EXPECT_THAT(acadhost::CommandsOfGroup(L"fixture_group"),
                ElementsAre(L"Fixture_hello", L"Fixture_throws", L"Fixture_install", L"Fixture_uninstall",
                            L"Fixture_ask", L"Fixture_queue", L"Fixture_selfending", L"Fixture_window",
                            L"Fixture_vault", L"Fixture_frame", L"Fixture_list", L"Fixture_picked",
                            L"Fixture_menu"));
    EXPECT_EQ(acadhost::CommandFlags(L"Fixture_throws"), ACRX_CMD_SESSION);
    // -1 means no command of that name is registered.
    EXPECT_EQ(acadhost::CommandFlags(L"Fixture_nothing"), -1);
}

TEST_F(HostTest, AddCommandRefusesDuplicatesAndInjectedFailures)
{
    ASSERT_EQ(AddTestCommand(L"GROUP_A", L"Test_one", L"Test_eins"), Acad::eOk);
    // Both the group and the global name clash when case is ignored.
    EXPECT_EQ(AddTestCommand(L"group_a", L"TEST_ONE", L"Test_other"), Acad::eDuplicateKey);
    // A local name that clashes with an existing local name is refused too.
    EXPECT_EQ(AddTestCommand(L"GROUP_A", L"Test_two", L"test_EINS"), Acad::eDuplicateKey);
    // An empty global name is refused before any duplicate check is needed.
    EXPECT_EQ(AddTestCommand(L"GROUP_A", L"", L"x"), Acad::eInvalidInput);
    // Refused registrations leave nothing behind.
    EXPECT_THAT(acadhost::CommandsOfGroup(L"GROUP_A"), ElementsAre(L"Test_one"));

    // The same name in another group is allowed; the later registration wins.
    EXPECT_EQ(AddTestCommand(L"GROUP_B", L"Test_one", L"Test_one"), Acad::eOk);
    EXPECT_EQ(CommandStack()->removeGroup(L"GROUP_B"), Acad::eOk);
    // A group that is already gone gives eKeyNotFound.
    EXPECT_EQ(CommandStack()->removeGroup(L"GROUP_B"), Acad::eKeyNotFound);
    g_testCommandRuns = 0;
    // Removing GROUP_B leaves GROUP_A's Test_one reachable by its local name.
    EXPECT_TRUE(acadhost::RunCommandLine(L"Test_eins"));
    EXPECT_EQ(g_testCommandRuns, 1);

    // An injected failure hits the next registration of that name only.
    acadhost::FailAddCommand(L"test_three", 42);
    // The injected code comes back as it was given, and "test_three" matched "Test_three" ignoring
    // case.
    EXPECT_EQ(AddTestCommand(L"GROUP_A", L"Test_three", L"Test_three"), 42);
    EXPECT_EQ(acadhost::CommandFlags(L"Test_three"), -1);
    EXPECT_EQ(AddTestCommand(L"GROUP_A", L"Test_three", L"Test_three"), Acad::eOk);
    // An empty name makes the next registration fail, whatever its name.
    acadhost::FailAddCommand(L"", Acad::eInvalidInput);
    EXPECT_EQ(AddTestCommand(L"GROUP_A", L"Test_four", L"Test_four"), Acad::eInvalidInput);
    EXPECT_EQ(AddTestCommand(L"GROUP_A", L"Test_four", L"Test_four"), Acad::eOk);
}

TEST_F(HostTest, AnExceptionLeavingACommandIsReportedAndTheHostGoesOn)
{
    FixtureModule fixture;
    ASSERT_NE(acadhost::LoadArx(fixture.Path().c_str()), nullptr);
    EXPECT_TRUE(acadhost::RunCommandLine(L"Fixture_throws"));
    EXPECT_THAT(acadhost::CommandLineText(), HasSubstr(L"exception left command FIXTURE_THROWS"));
    // An empty active command shows the host left the failed command behind.
    EXPECT_EQ(acadhost::ActiveCommand(), L"");
    EXPECT_TRUE(acadhost::RunCommandLine(L"Fixture_hello"));
    EXPECT_EQ(fixture.HelloRuns(), 1);
}

TEST_F(HostTest, AdsCallsAnswerRtnormUnlessATestMakesThemFail)
{
    // Results are injected per function code, the second argument, not per call order.
    acadhost::SetDefunResult(1, RTERROR);
    acadhost::SetRegFuncResult(2, RTREJ);
    EXPECT_EQ(acedDefun(L"C:first", 0), RTNORM);
    EXPECT_EQ(acedRegFunc(TestFunction, 0), RTNORM);
    EXPECT_EQ(acedDefun(L"second", 1), RTERROR);
    EXPECT_EQ(acedDefun(L"third", 2), RTNORM);
    EXPECT_EQ(acedRegFunc(TestFunction, 2), RTREJ);
    // The journal writes a newline as backslash-n, while the command line keeps the real one.
    EXPECT_EQ(acedPrompt(L"line\none"), RTNORM);
    EXPECT_THAT(acadhost::Journal(),
                ElementsAre(L"acedDefun(C:first, 0)", L"acedRegFunc(fn, 0)", L"acedDefun(second, 1)",
                            L"acedDefun(third, 2)", L"acedRegFunc(fn, 2)", L"acedPrompt(line\\none)"));
    EXPECT_EQ(acadhost::CommandLineText(), L"line\none");

    // A new host forgets the injected results.
    acadhost::Stop();
    acadhost::Start();
    EXPECT_EQ(acedDefun(L"second", 1), RTNORM);
}

TEST_F(HostTest, ServicesAreKeptInTheServiceDictionaryUntilRemoved)
{
    AcRxObject* service = acrxRegisterService(L"TestService");
    ASSERT_NE(service, nullptr);
    EXPECT_TRUE(service->isA()->isDerivedFrom(AcRxService::desc()));
    // Registering a name again returns the existing service and is still journaled.
    EXPECT_EQ(acrxRegisterService(L"TestService"), service);
    auto* services = static_cast<AcRxDictionary*>(acrxSysRegistry()->at(L"ServiceDictionary"));
    EXPECT_EQ(services->at(L"TestService"), service);

    AcRxObject* removed = services->remove(L"TestService");
    EXPECT_EQ(removed, service);
    delete removed;   // the caller owns what remove hands over
    EXPECT_EQ(services->at(L"TestService"), nullptr);
    // Removing a name that is gone returns null and is journaled like the first removal.
    EXPECT_EQ(services->remove(L"TestService"), nullptr);
    EXPECT_THAT(acadhost::Journal(),
                ElementsAre(L"acrxRegisterService(TestService)", L"acrxRegisterService(TestService)",
                            L"ServiceDictionary.remove(TestService)", L"ServiceDictionary.remove(TestService)"));
}

TEST_F(HostTest, StopUnloadsModulesAndStartBeginsAfresh)
{
    FixtureModule fixture;
    ASSERT_NE(acadhost::LoadArx(fixture.Path().c_str()), nullptr);
    HWND firstWindow = adsw_acadMainWnd();
    acadhost::Stop();
    // Stop sends the unload message to each loaded module.
    EXPECT_THAT(fixture.Messages(), ElementsAre(AcRx::kInitAppMsg, AcRx::kLoadDwgMsg, AcRx::kUnloadAppMsg));
    EXPECT_FALSE(IsWindow(firstWindow));
    // While the host is stopped there is no main window.
    EXPECT_EQ(adsw_acadMainWnd(), nullptr);

    acadhost::Start();
    // A fresh start has an empty journal and no commands, and makes a new main window.
    EXPECT_TRUE(acadhost::Journal().empty());
    EXPECT_TRUE(acadhost::RegisteredCommands().empty());
    EXPECT_TRUE(IsWindow(adsw_acadMainWnd()));
}

TEST_F(HostTest, PumpMessagesDispatchesPostedMessages)
{
    // Static because the window procedure is a captureless lambda turned into a function pointer;
    // reset for each run.
    static int received = 0;
    received = 0;
    WNDCLASSW cls = {};
    cls.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 10101)
            ++received;
        return DefWindowProcW(window, message, wParam, lParam);
    };
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"HostTestReceiver";
    // The result is not checked: the class stays registered after the test, so a repeated run
    // reuses it.
    RegisterClassW(&cls);
    HWND child = CreateWindowExW(0, L"HostTestReceiver", L"", WS_CHILD, 0, 0, 1, 1, adsw_acadMainWnd(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    PostMessageW(child, WM_USER + 10101, 0, 0);
    // A posted message waits in the queue until something pumps it.
    EXPECT_EQ(received, 0);
    acadhost::PumpMessages();
    EXPECT_EQ(received, 1);
    DestroyWindow(child);
}
