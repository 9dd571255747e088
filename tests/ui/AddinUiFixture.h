// A test application object in the stand-in host over the stand-in vault
// client, for the status window, the settings and properties dialogs and the
// drawing border update. The vault's drawings are real drawing files of the
// host; message boxes are recorded and answered with OK; the add-in's own
// settings are cleared before and after each test. Every test ends with no
// live vault object and no database object left open.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <ui_driver.h>
#include <vault_standin_control.h>

#include "framework/QuarvelAcadApp.h"

class AcApDocument;

namespace uitest {

// The vault "Gamma" below C:\quarvel-addin-ui-test\Gamma.
std::wstring GammaPath(const std::wstring& relative);

// A drawing file of the host in the description format's heredoc form:
// "content=<<END\n" + lines + "END\n".
std::wstring DrawingContent(const std::wstring& lines);

// The add-in's settings (DWORD values of its key); absent values are -1.
long long ReadAddinSetting(const wchar_t* name);
void WriteAddinSetting(const wchar_t* name, DWORD value);
void ClearAddinSettings();

class AddinUiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A vault with the description (after "client loginrequired=no" and the
    // vault statement); the journal is cleared.
    void LoadVault(const std::wstring& files);
    // Texts of the language service for this test program's string table.
    void LoadTexts(const std::vector<std::pair<int, std::wstring>>& texts);
    // Opens a local copy of the vault as the current, active document.
    AcApDocument* Open(const std::wstring& relative);

    // Journal entries of the vault calls whose name begins with `call`.
    std::vector<std::wstring> Calls(const std::wstring& call);
    // Message boxes shown so far; each over the main window with OK and the
    // information icon.
    std::vector<std::wstring> MessageTexts();

    QuarvelAcadApp& App() { return *m_app; }
    HWND MainWindow() const { return m_mainWnd; }
    vaultstandin::Control& Vault() { return *m_vault; }
    uidriver::ModalDriver& Driver() { return *m_driver; }

private:
    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<QuarvelAcadApp> m_app;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HWND m_mainWnd = nullptr;
    bool m_comInitialised = false;
};

// The text of a control or window.
std::wstring TextOf(HWND window);

} // namespace uitest
