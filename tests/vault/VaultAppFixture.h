// A test application object with a real main window, over the stand-in vault
// client, with the message boxes it shows recorded and answered.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <ui_driver.h>
#include <vault_standin_control.h>

#include "VaultTestSupport.h"
#include "framework/QuarvelAcadApp.h"

namespace vaulttest {

// Caption of every message box while the fixture's vault client is loaded.
extern const wchar_t kCaption[];

// Text 3 as shown when the vault client cannot be reached.
extern const wchar_t kNoVaultClientText[];

// The vault "Alpha" of every test: its root folder and files.
//   \Drawings\Part.dwg      versions 1 ("Created"), 2 (no comment), 3 ("Third")
//   \Drawings\Hidden.dwg    not visible to the user
//   \Other\Part.dwg         a second local folder
std::wstring AlphaRoot();
std::wstring AlphaPath(const std::wstring& relative);

class VaultAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The base vault with further description statements.
    void Load(const std::wstring& statements = std::wstring());
    void Apply(const std::wstring& statements) { m_vault->Apply(statements); }

    // Journal entries of calls whose name begins with `call`
    // ("IVaultSession.Login", "VaultConnection.QueryInterface", ...).
    std::vector<std::wstring> Calls(const std::wstring& call);
    void ClearJournal() { m_vault->ClearJournal(); }

    // The message boxes shown so far: none, or exactly one with this text
    // (OK button, information icon, over the main window, with the caption).
    void ExpectNoMessage();
    void ExpectMessage(const std::wstring& text);
    const std::vector<uidriver::MessageBoxSeen>& Messages() const { return m_driver->MessageBoxes(); }

    // The system's COM keeps registry keys open after a creation of an
    // unregistered class asked for with local-server context (Wine does).
    // Counts what `creations` such failed creations leave, so that only the
    // add-in's own keys are checked at the end.
    void AcceptKeysLeftByFailedCreations(int creations);

    QuarvelAcadApp& App() { return *m_app; }
    HWND MainWindow() const { return m_mainWnd; }
    vaultstandin::Control& Vault() { return *m_vault; }

private:
    // Made in SetUp, once the left-overs of earlier runs are cleared.
    std::unique_ptr<RegistrySnapshot> m_snapshot;
    std::unique_ptr<vaultstandin::Control> m_vault;
    std::unique_ptr<QuarvelAcadApp> m_app;
    std::unique_ptr<uidriver::ModalDriver> m_driver;
    HWND m_mainWnd = nullptr;
    int m_openKeys = 0;
    bool m_comInitialised = false;
};

} // namespace vaulttest
