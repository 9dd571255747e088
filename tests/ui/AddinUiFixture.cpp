#include "AddinUiFixture.h"

#include <ole2.h>

#include "arxheaders.h"
#include "framework/TranslatedTexts.h"
#include "standin/host_control.h"
#include "ui/FloatWindow.h"
#include "vault/VaultClientKeys.h"

namespace uitest {
namespace {

const wchar_t kGammaRoot[] = L"C:\\quarvel-addin-ui-test\\Gamma";

const wchar_t* const kSettingNames[] = {L"Autolock", L"EditWarning", L"StatusWnd", L"XrefMonitoringInterval",
                                        L"WndPosX", L"WndPosY"};

} // namespace

std::wstring GammaPath(const std::wstring& relative) { return std::wstring(kGammaRoot) + relative; }

std::wstring DrawingContent(const std::wstring& lines) { return L"content=<<END\ndrawing 1\n" + lines + L"END\n"; }

long long ReadAddinSetting(const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kAddinSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return value;
}

void WriteAddinSetting(const wchar_t* name, DWORD value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void ClearAddinSettings()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : kSettingNames)
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

void AddinUiTest::SetUp()
{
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
    for (const uidriver::DialogSeen& dialog : m_driver->Dialogs())
        EXPECT_FALSE(dialog.answeredByTimeout) << "a dialog stayed open: " << testing::PrintToString(dialog.caption);
    for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
        EXPECT_FALSE(box.answeredByTimeout) << "a message box was not expected: "
                                            << testing::PrintToString(box.text);
    EXPECT_EQ(0, acadhost::OpenObjectCount()) << testing::PrintToString(acadhost::OpenObjects());
    delete m_app->m_floatWindow;
    m_app->m_floatWindow = nullptr;
    m_driver.reset();
    m_app.reset();
    ReleaseLanguageStrings();
    acadhost::Stop();
    EXPECT_EQ(0, m_vault->LiveObjects()) << "vault objects left: "
                                         << testing::PrintToString(m_vault->LiveObjectsReport());
    m_vault->Reset();
    m_vault.reset();
    ClearAddinSettings();
    if (m_comInitialised)
        CoUninitialize();
}

void AddinUiTest::LoadVault(const std::wstring& files)
{
    m_vault->Load(std::wstring(L"client loginrequired=no\nvault Gamma root='") + kGammaRoot + L"'\n" + files);
    m_vault->ClearJournal();
}

void AddinUiTest::LoadTexts(const std::vector<std::pair<int, std::wstring>>& texts)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring module(program);
    module = module.substr(module.find_last_of(L'\\') + 1);
    module = module.substr(0, module.find_last_of(L'.'));
    std::wstring statements;
    for (const auto& text : texts)
        statements += L"text " + module + L" " + std::to_wstring(text.first) + L" \"" + text.second + L"\"\n";
    m_vault->Apply(statements);
}

AcApDocument* AddinUiTest::Open(const std::wstring& relative)
{
    AcApDocument* document = acadhost::OpenDrawing(GammaPath(relative).c_str());
    EXPECT_NE(nullptr, document) << testing::PrintToString(acadhost::CommandLineText());
    return document;
}

std::vector<std::wstring> AddinUiTest::Calls(const std::wstring& call)
{
    std::vector<std::wstring> found;
    for (const std::wstring& entry : m_vault->Journal())
        if (entry.compare(0, call.size(), call) == 0)
            found.push_back(entry);
    return found;
}

std::vector<std::wstring> AddinUiTest::MessageTexts()
{
    std::vector<std::wstring> texts;
    for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes()) {
        EXPECT_EQ(m_mainWnd, box.owner);
        EXPECT_EQ(static_cast<UINT>(MB_OK), box.buttons);
        EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.icon);
        texts.push_back(box.text);
    }
    return texts;
}

} // namespace uitest
