/*
 * Sets up and tears down one add-in UI test. SetUp starts COM, clears the add-in's settings, then
 * brings up the vault object, the host and the application object in that order. TearDown checks
 * answered boxes and open objects, then undoes each step in reverse. Tests feed data through
 * LoadVault, LoadTexts and Open, and read results through Calls and MessageTexts.
 */
#include "AddinUiFixture.h"

#include <ole2.h>

#include "arxheaders.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"
#include "test_support.h"
#include "ui/FloatWindow.h"

namespace uitest {
namespace {

const wchar_t kGammaRoot[] = L"C:\\quarvel-addin-ui-test\\Gamma";

} // namespace

std::wstring GammaPath(const std::wstring& relative) { return std::wstring(kGammaRoot) + relative; }

// Wraps the lines in the heredoc form, so each line passed must end in a newline; e.g. L"x\n"
// gives "content=<<END\ndrawing 1\nx\nEND\n".
std::wstring DrawingContent(const std::wstring& lines) { return L"content=<<END\ndrawing 1\n" + lines + L"END\n"; }

long long ReadAddinSetting(const wchar_t* name) { return testsupport::ReadSetting(name); }

void WriteAddinSetting(const wchar_t* name, DWORD value) { testsupport::WriteSetting(name, value); }

void ClearAddinSettings()
{
    // Deleted in SetUp and again in TearDown, so no test starts with, or leaves behind, one of
    // these six values.
    testsupport::DeleteSettings(
        {L"Autolock", L"EditWarning", L"StatusWnd", L"XrefMonitoringInterval", L"WndPosX", L"WndPosY"});
}

std::wstring TextOf(HWND window) { return testsupport::WindowText(window); }

void AddinUiTest::SetUp()
{
    testsupport::ClearLeftovers();
    // Records success so that TearDown uninitialises only a COM start that counted; S_FALSE,
    // returned for an already initialised thread, also counts and needs the matching
    // CoUninitialize.
    m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
    ClearAddinSettings();
    m_vault = std::make_unique<vaultstandin::Control>();
    acadhost::Start();
    m_mainWnd = adsw_acadMainWnd();
    ASSERT_NE(nullptr, m_mainWnd);
    m_app = std::make_unique<QuarvelAcadApp>();
    ASSERT_EQ(m_app.get(), ArxMfcApp::s_pApp);
    m_app->m_mainWnd = m_mainWnd;
    m_driver = std::make_unique<uidriver::ModalDriver>(3000);
}

void AddinUiTest::TearDown()
{
    testsupport::ExpectDialogsAnswered(*m_driver);
    testsupport::ExpectMessageBoxesAnswered(*m_driver);
    EXPECT_EQ(0, acadhost::OpenObjectCount()) << testing::PrintToString(acadhost::OpenObjects());
    // Nulled after the delete so the application object, reset below, holds no pointer to the
    // freed window.
    delete m_app->m_floatWindow;
    m_app->m_floatWindow = nullptr;
    m_driver.reset();
    m_app.reset();
    ReleaseLanguageStrings();
    acadhost::Stop();
    testsupport::EndVault(m_vault);
    ClearAddinSettings();
    if (m_comInitialised)
        CoUninitialize();
}

void AddinUiTest::LoadVault(const std::wstring& files)
{
    m_vault->Load(std::wstring(L"client loginrequired=no\nvault Gamma root='") + kGammaRoot + L"'\n" + files);
    // Cleared after loading so that Calls sees only what the test itself causes.
    m_vault->ClearJournal();
}

void AddinUiTest::LoadTexts(const std::vector<std::pair<int, std::wstring>>& texts)
{
    const std::wstring module = testsupport::ProgramName();
    std::wstring statements;
    for (const auto& text : texts)
        statements += L"text " + module + L" " + std::to_wstring(text.first) + L" \"" + text.second + L"\"\n";
    m_vault->Apply(statements);
}

AcApDocument* AddinUiTest::Open(const std::wstring& relative)
{
    AcApDocument* document = acadhost::OpenDrawing(GammaPath(relative).c_str());
    // Uses EXPECT, not ASSERT: a failed open returns null and the test goes on, with the host's
    // command line printed.
    EXPECT_NE(nullptr, document) << testing::PrintToString(acadhost::CommandLineText());
    return document;
}

std::vector<std::wstring> AddinUiTest::Calls(const std::wstring& call)
{
    return testsupport::BeginningWith(m_vault->Journal(), call);
}

std::vector<std::wstring> AddinUiTest::MessageTexts()
{
    return testsupport::InformationBoxTexts(*m_driver, m_mainWnd);
}

} // namespace uitest
