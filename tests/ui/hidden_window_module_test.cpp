// QuarvelAcad.arx in the stand-in host: the hidden window that the module
// creates at initialisation and destroys at unload, and the dialog template
// of the shell verb runner that the module carries.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arxheaders.h"
#include "standin/host_control.h"
#include "test_support_host.h"
#include "ui/resource.h"
#include "ui_driver.h"
#include "vault_standin_control.h"

namespace {

constexpr UINT kDeferredCheckIn = 0x2B75;

using testsupport::ModuleFile;

// The child windows created on this thread, as they were created.
struct ChildCreated {
    HWND window;
    HWND parent;
    HINSTANCE instance;
    DWORD style;
    DWORD exStyle;
    bool hasTitle;
};
std::vector<ChildCreated> g_children;

LRESULT CALLBACK WatchChildren(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (create->style & WS_CHILD)
            g_children.push_back({reinterpret_cast<HWND>(wParam), create->hwndParent, create->hInstance,
                                  static_cast<DWORD>(create->style), create->dwExStyle,
                                  create->lpszName != nullptr && create->lpszName[0] != 0});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class HiddenWindowModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ClearLeftovers();
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        m_vault = std::make_unique<vaultstandin::Control>();
        m_vault->Load(L"vault Gamma root=C:\\quarvel-ui-module-test\\Gamma\n");
        acadhost::Start();
        m_driver = std::make_unique<uidriver::ModalDriver>(3000);
        m_driver->AnswerMessageBox(IDOK);
        g_children.clear();
        m_hook = SetWindowsHookExW(WH_CBT, WatchChildren, nullptr, GetCurrentThreadId());
    }
    void TearDown() override
    {
        if (m_hook)
            UnhookWindowsHookEx(m_hook);
        acadhost::Stop();
        testsupport::ExpectMessageBoxesAnswered(*m_driver);
        m_driver.reset();
        testsupport::EndVault(m_vault);
        CoUninitialize();
    }

    HMODULE Load()
    {
        HMODULE module = nullptr;
        EXPECT_TRUE(testsupport::LoadModule(ModuleFile(), module));
        return module;
    }

    // The children of the host main window that `module` created (the
    // status window's controls are children of the status window).
    static std::vector<ChildCreated> ChildrenOf(HMODULE module)
    {
        std::vector<ChildCreated> found;
        for (const ChildCreated& child : g_children)
            if (child.instance == module && child.parent == adsw_acadMainWnd())
                found.push_back(child);
        return found;
    }

    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HHOOK m_hook = nullptr;
};

TEST_F(HiddenWindowModuleTest, InitialisationCreatesAHiddenChildOfTheMainWindowAndUnloadDestroysIt)
{
    HMODULE module = Load();
    ASSERT_NE(nullptr, module);
    const HWND mainWnd = adsw_acadMainWnd();

    const std::vector<ChildCreated> children = ChildrenOf(module);
    ASSERT_EQ(1u, children.size());
    const ChildCreated& created = children[0];
    EXPECT_EQ(mainWnd, created.parent);
    EXPECT_EQ(0x56000000u, created.style);
    EXPECT_EQ(0u, created.exStyle);
    EXPECT_FALSE(created.hasTitle);

    const HWND window = created.window;
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(mainWnd, GetParent(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(0x56000000u & ~static_cast<DWORD>(WS_VISIBLE), static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)));

    // Nothing kept yet: the delivered message reports that the check-in cannot run.
    ASSERT_TRUE(PostMessageW(window, kDeferredCheckIn, 0, 0));
    acadhost::PumpMessages();
    ASSERT_EQ(1u, m_driver->MessageBoxes().size());
    EXPECT_EQ(L"Error checking in file.", m_driver->MessageBoxes()[0].text);
    EXPECT_EQ(mainWnd, m_driver->MessageBoxes()[0].owner);

    EXPECT_EQ(0, acadhost::UnloadArx(module));
    EXPECT_FALSE(IsWindow(window));
    acadhost::PumpMessages();
}

TEST_F(HiddenWindowModuleTest, TheModuleCarriesTheVerbRunnersInvisibleEmptyDialog)
{
    HMODULE module = Load();
    ASSERT_NE(nullptr, module);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDD_RUNMENUCMD), RT_DIALOG);
    ASSERT_NE(nullptr, found);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(nullptr, bytes);
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style, style, item count, x, y, cx, cy.
    const auto* words = reinterpret_cast<const WORD*>(bytes);
    EXPECT_EQ(1, words[0]);
    EXPECT_EQ(0xFFFF, words[1]);
    DWORD exStyle = 0, style = 0;
    memcpy(&exStyle, bytes + 8, 4);
    memcpy(&style, bytes + 12, 4);
    EXPECT_EQ(0u, exStyle);
    EXPECT_EQ(0x80C800C8u, style);
    const auto* layout = reinterpret_cast<const short*>(bytes + 16);
    EXPECT_EQ(0, layout[0]);     // items
    EXPECT_EQ(0, layout[1]);     // x
    EXPECT_EQ(0, layout[2]);     // y
    EXPECT_EQ(186, layout[3]);   // cx
    EXPECT_EQ(95, layout[4]);    // cy
    // No menu, no class, then the caption and the font.
    const auto* text = reinterpret_cast<const wchar_t*>(bytes + 26);
    EXPECT_EQ(0, text[0]);
    EXPECT_EQ(0, text[1]);
    EXPECT_STREQ(L"Dialog", text + 2);
    const auto* font = reinterpret_cast<const WORD*>(text + 2 + 7);
    EXPECT_EQ(8, font[0]);      // points
    EXPECT_EQ(400, font[1]);    // weight
    EXPECT_EQ(0x100, font[2]);  // italic 0, character set 1
    EXPECT_STREQ(L"MS Shell Dlg", reinterpret_cast<const wchar_t*>(font + 3));
}

} // namespace
