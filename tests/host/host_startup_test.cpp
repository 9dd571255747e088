// Start-up registration (AcadAppInfo, acrxUnregisterApp, loading at start-up)
// and the host's thrown-failure injection.
#include <comdef.h>
#include <gmock/gmock.h>
#include <stdexcept>
#include "host_test_support.h"

using namespace hosttest;
using ::testing::ElementsAre;

namespace {

// Each test starts and ends with no registration in the prefix's registry.
class StartupTest : public HostTest {
protected:
    // The registrations are cleared before the base class starts the host and again after it stops
    // it, so each test sees only the registrations it wrote itself and leaves none behind for the
    // next one.
    void SetUp() override
    {
        acadhost::ClearStartupRegistrations();
        HostTest::SetUp();
    }
    void TearDown() override
    {
        HostTest::TearDown();
        acadhost::ClearStartupRegistrations();
    }
};

// Sets the name, the module and the load reason, in the order the journal expectations list them,
// and then writes. The reason is taken as an int so that a test can pass OR-ed flags or a bare
// value such as 2, which is cast to LoadReasons.
AcadApp::ErrorStatus Register(const wchar_t* app, const std::wstring& module, int reason)
{
    AcadAppInfo info;
    info.setAppName(app);
    info.setModuleName(module.c_str());
    info.setLoadReason(static_cast<AcadApp::LoadReasons>(reason));
    return info.writeToRegistry();
}

} // namespace

TEST_F(StartupTest, WriteToRegistryKeepsTheRegistrationUntilUnregistered)
{
    std::wstring module = BinFolder() + L"host_fixture_module.arx";
    ASSERT_EQ(Register(L"HostTestApp", module, AcadApp::kOnAutoCADStartup), AcadApp::eOk);

    std::wstring stored;
    int reason = 0;
    ASSERT_TRUE(acadhost::StartupRegistration(L"HostTestApp", &stored, &reason));
    EXPECT_EQ(stored, module);
    // The journal line below shows kOnAutoCADStartup written as setLoadReason(2), so it is stored
    // and read back as 2.
    EXPECT_EQ(reason, 2);
    // It is a real registry key of the current user, readable by anyone.
    wchar_t value[MAX_PATH] = {};
    // RegGetValueW takes the buffer size in bytes, so this is MAX_PATH wide characters times two,
    // not MAX_PATH.
    DWORD size = sizeof(value);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (acadhost::StartupRegistrationKey() + L"\\HostTestApp").c_str(),
                           L"Module", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(value), module);

    EXPECT_EQ(acrxUnregisterApp(L"HostTestApp"), Acad::eOk);
    // Null outputs are passed here because only the presence of the registration is asked for.
    EXPECT_FALSE(acadhost::StartupRegistration(L"HostTestApp", nullptr, nullptr));
    // Never registered (any more): a non-zero status.
    EXPECT_NE(acrxUnregisterApp(L"HostTestApp"), Acad::eOk);
    EXPECT_NE(acrxUnregisterApp(L"NeverRegistered"), Acad::eOk);
    // The journal keeps each unregister call, the failing ones too. StartupRegistration and the
    // direct registry read are not listed.
    EXPECT_THAT(acadhost::Journal(),
                ElementsAre(L"AcadAppInfo.setAppName(HostTestApp)", L"AcadAppInfo.setModuleName(" + module + L")",
                            L"AcadAppInfo.setLoadReason(2)", L"AcadAppInfo.writeToRegistry()",
                            L"acrxUnregisterApp(HostTestApp)", L"acrxUnregisterApp(HostTestApp)",
                            L"acrxUnregisterApp(NeverRegistered)"));
}

TEST_F(StartupTest, WriteToRegistryFailsWithoutNamesOrWhenATestSaysSo)
{
    AcadAppInfo noModule;
    noModule.setAppName(L"HostTestApp");
    // Only the app name is set, and without a module name the write is refused.
    EXPECT_NE(noModule.writeToRegistry(), AcadApp::eOk);

    acadhost::FailWriteToRegistry(AcadApp::eRegAccessDenied);
    EXPECT_EQ(Register(L"HostTestApp", L"C:\\x.arx", 2), AcadApp::eRegAccessDenied);
    // The injected status leaves nothing registered.
    EXPECT_TRUE(acadhost::StartupApplications().empty());
    // The failure was for one call only.
    EXPECT_EQ(Register(L"HostTestApp", L"C:\\x.arx", 2), AcadApp::eOk);
    EXPECT_THAT(acadhost::StartupApplications(), ElementsAre(L"HostTestApp"));
}

TEST_F(StartupTest, OnlyModulesRegisteredForStartUpAreLoadedAtStartUp)
{
    FixtureModule fixture;
    // The start-up flag is OR-ed with another flag, and the module is still loaded at start-up.
    // The second registration has only the load-request flag, so it is not in the loaded list.
    ASSERT_EQ(Register(L"HostTestStartup", fixture.Path(), AcadApp::kOnAutoCADStartup | AcadApp::kOnCommandInvocation),
              AcadApp::eOk);
    ASSERT_EQ(Register(L"HostTestOnRequest", BinFolder() + L"no_such_module.arx", AcadApp::kOnLoadRequest),
              AcadApp::eOk);

    std::vector<HMODULE> loaded = acadhost::LoadStartupModules();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(acadhost::ModulePath(loaded[0]), fixture.Path());
    // The test loaded the fixture itself, so its record of the messages the host sent can be read
    // here: initialisation, then the drawing message.
    EXPECT_THAT(fixture.Messages(), ElementsAre(AcRx::kInitAppMsg, AcRx::kLoadDwgMsg));
    EXPECT_TRUE(acadhost::RunCommandLine(L"Fixture_hello"));
}

TEST_F(StartupTest, ATestCanMakeTheNextHostCallThrow)
{
    // The next acedPrompt throws a _com_error that carries this HRESULT. The call after it runs
    // normally and returns RTNORM.
    acadhost::ThrowFromNextCall(L"acedPrompt", E_ACCESSDENIED);
    try {
        acedPrompt(L"first");
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
    }
    EXPECT_EQ(acedPrompt(L"second"), RTNORM);

    // With S_OK the injected failure on writeToRegistry is a std::runtime_error instead. The
    // journal still lists both throwing calls.
    acadhost::ThrowFromNextCall(L"writeToRegistry", S_OK);
    AcadAppInfo info;
    info.setAppName(L"HostTestApp");
    EXPECT_THROW(info.writeToRegistry(), std::runtime_error);
    EXPECT_THAT(acadhost::Journal(), ElementsAre(L"acedPrompt(first)", L"acedPrompt(second)",
                                                 L"AcadAppInfo.setAppName(HostTestApp)",
                                                 L"AcadAppInfo.writeToRegistry()"));
}
