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
#include "test_support.h"

namespace {

const wchar_t kRoot[] = L"C:\\quarvel-status-module-test\\Delta";

using testsupport::ModuleFile;

using testsupport::StatusWindow;

std::wstring VersionLine(HWND window)
{
    wchar_t text[64] = {};
    GetDlgItemTextW(window, 1007, text, 64);
    return text;
}

void ClearSettings()
{
    testsupport::DeleteSettings({L"StatusWnd", L"XrefMonitoringInterval", L"WndPosX", L"WndPosY", L"EditWarning"});
}

class StatusWindowModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ClearSettings();
        // No edit warnings: this test is about the status window alone.
        testsupport::WriteSetting(L"EditWarning", 0);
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
        testsupport::ExpectMessageBoxesAnswered(*m_driver);
        m_driver.reset();
        testsupport::EndVault(m_vault);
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
