// The status window of the real module in the stand-in host: made at
// initialisation, told of document switches, closes and saves by the add-in's
// reactors, destroyed at unload.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <ui_driver.h>
#include <vault_standin_control.h>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "vault/VaultClientKeys.h"

namespace {

const wchar_t kRoot[] = L"C:\\quarvel-status-module-test\\Delta";

std::wstring ModuleFile()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + L"QuarvelAcad.arx";
}

BOOL CALLBACK FindStatusWindow(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpW(className, L"#32770") == 0 && GetDlgItem(window, 1005) && GetDlgItem(window, 1006) &&
        GetDlgItem(window, 1007) && GetDlgItem(window, 1021)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND StatusWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindStatusWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring VersionLine(HWND window)
{
    wchar_t text[64] = {};
    GetDlgItemTextW(window, 1007, text, 64);
    return text;
}

void ClearSettings()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    for (const wchar_t* name : {L"StatusWnd", L"XrefMonitoringInterval", L"WndPosX", L"WndPosY", L"EditWarning"})
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

class StatusWindowModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ClearSettings();
        // No edit warnings: this test is about the status window alone.
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, kAddinSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        const DWORD off = 0;
        RegSetValueExW(key, L"EditWarning", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
        RegCloseKey(key);
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(std::wstring(L"client loginrequired=no\nvault Delta root='") + kRoot + L"'\n"
                      L"file \\Here.dwg\n  version 1 content=<<END\ndrawing 1\nEND\n  checkout\n"
                      L"file \\Free.dwg\n  version 1\n  version 2 content=<<END\ndrawing 1\nEND\n");
        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
    }
    void TearDown() override
    {
        acadhost::Stop();
        for (const uidriver::MessageBoxSeen& box : m_driver->MessageBoxes())
            EXPECT_FALSE(box.answeredByTimeout) << testing::PrintToString(box.text);
        m_driver.reset();
        EXPECT_EQ(0, m_vault->LiveObjects()) << testing::PrintToString(m_vault->LiveObjectsReport());
        m_vault->Reset();
        m_vault.reset();
        ClearSettings();
        CoUninitialize();
    }
    std::wstring Path(const wchar_t* name) { return std::wstring(kRoot) + L"\\" + name; }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
};

TEST_F(StatusWindowModuleTest, FollowsTheDocumentsThroughTheReactors)
{
    HMODULE module = acadhost::LoadArx(ModuleFile().c_str());
    ASSERT_NE(nullptr, module);
    HWND window = StatusWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(adsw_acadMainWnd(), GetWindow(window, GW_OWNER));

    AcApDocument* here = acadhost::OpenDrawing(Path(L"Here.dwg").c_str());
    ASSERT_NE(nullptr, here);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(window, 1006));
    EXPECT_EQ(L"Version: 1/1", VersionLine(window));

    AcApDocument* free = acadhost::OpenDrawing(Path(L"Free.dwg").c_str());
    ASSERT_NE(nullptr, free);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(window, 1006));
    EXPECT_EQ(L"Version: 2/2", VersionLine(window));

    // Back to a document seen before: its stored status, without a lookup.
    m_vault->ClearJournal();
    acadhost::ActivateDrawing(here);
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), IsDlgButtonChecked(window, 1006));
    for (const std::wstring& entry : m_vault->Journal())
        EXPECT_EQ(std::wstring::npos, entry.find(L"GetFileAndFolder")) << testing::PrintToString(entry);

    // Checked out elsewhere meanwhile and saved: the window reads it again.
    m_vault->Apply(L"file \\Here.dwg\n  checkout user=anna computer=PC7\n");
    ASSERT_TRUE(acadhost::SaveDrawing(here));
    EXPECT_EQ(static_cast<UINT>(BST_INDETERMINATE), IsDlgButtonChecked(window, 1006));

    // Closing it makes the other drawing current again, with its stored status.
    acadhost::CloseDrawing(here);
    EXPECT_EQ(static_cast<UINT>(BST_UNCHECKED), IsDlgButtonChecked(window, 1006));
    EXPECT_EQ(L"Version: 2/2", VersionLine(window));
    // The last document closed clears the window.
    acadhost::CloseDrawing(free);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1006)));
    EXPECT_EQ(L"Version: -/-", VersionLine(window));

    acadhost::UnloadArx(module);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
