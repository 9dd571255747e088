// A test application object over the stand-in host's main window and the
// stand-in vault client, with the message boxes it shows answered and the
// dialogs created on the thread recorded.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <comsupport.h>
#include <ui_driver.h>
#include <vault_standin_control.h>

#include "framework/QuarvelAcadApp.h"

namespace uitest {

// A dialog-class window as it was created.
struct DialogCreated {
    HWND window = nullptr;
    HWND owner = nullptr;
    DWORD style = 0;
    std::wstring caption;
};

// Records every dialog-class window created on this thread while it lives.
class DialogWatcher {
public:
    DialogWatcher();
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    // The dialogs with this caption, in creation order.
    std::vector<DialogCreated> WithCaption(const std::wstring& caption) const;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    std::vector<DialogCreated> m_created;
};

// The vault of every test, loaded afresh for each:
//   \Drawings\Plan.dwg   versions 1 and 2, checked out here by this user
//   \Drawings\Free.dwg   version 1, not checked out
std::wstring BetaPath(const std::wstring& relative);

class ShellVerbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shell folder of the vault folder that holds the local path `file`.
    IShellFolderPtr ShellFolderOf(const std::wstring& file);

    // Journal entries of calls whose name is `call` ("IContextMenu.InvokeCommand").
    std::vector<std::wstring> Calls(const std::wstring& call);
    // The stand-in's report of a file ("... versions=1,2,3 ... checkedout=no").
    std::wstring FileState(const std::wstring& relative) { return m_vault->Query(L"file " + BetaPath(relative)); }

    // The texts of the message boxes shown so far; each must have been shown
    // over the host main window with the information icon and OK.
    std::vector<std::wstring> MessageTexts();
    // "Error checking in file." with the text of `hr` on the next line.
    static std::wstring CheckInError(HRESULT hr);

    // Answers the stand-in vault client's next check-in dialog: OK (with
    // `comment` typed in when it is not null) or Cancel.
    void AnswerCheckIn(bool ok = true, const wchar_t* comment = nullptr);
    // The modal windows answered so far.
    const uidriver::ModalDriver& Driver() const { return *m_driver; }

    QuarvelAcadApp& App() { return *m_app; }
    // Destroys the application object before the test ends.
    void ResetApp() { m_app.reset(); }
    HWND MainWindow() const { return m_mainWnd; }
    vaultstandin::Control& Vault() { return *m_vault; }
    const DialogWatcher& Watcher() const { return *m_watcher; }

private:
    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<QuarvelAcadApp> m_app;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    std::unique_ptr<DialogWatcher> m_watcher;
    HWND m_mainWnd = nullptr;
    bool m_comInitialised = false;
};

// The journal's form of a window handle (32-bit hex).
std::wstring HandleText(HWND window);

} // namespace uitest
