// Fixture of the stand-in vault client's tests: COM on the test thread, a
// fresh state loaded from a description with a vault under the temp folder,
// and a check that every object handed out was released.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_standin_control.h"

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Resets the stand-in and loads a description in which "$ROOT" stands
    // for this test's vault folder (no trailing backslash).
    void Load(const std::wstring& description);
    std::wstring Expand(const std::wstring& text) const;
    // A local path below the vault folder ("\sub\a.dwg" -> "<root>\sub\a.dwg").
    std::wstring Local(const std::wstring& rel) const { return m_root + rel; }

    // CoCreateInstance(CLSCTX_ALL, IUnknown), OleRun, QueryInterface: as the
    // add-in connects. Fails the test when any step fails.
    IVaultSessionPtr Connect();
    IVaultSession2Ptr Connect2();
    // Logs the session in to the vault of the default description.
    void LogIn(IVaultSession* session);

    // Journal entries that begin with the prefix.
    std::vector<std::wstring> Calls(const std::wstring& prefix);

    vaultstandin::Control* vault = nullptr;
    std::wstring m_root;
    bool m_comInitialised = false;
};

// A small vault: root, \sub\, three files (one checked out by someone else,
// one not, one with a card), two users' worth of state.
extern const wchar_t kDemoVault[];

std::string ReadLocalFile(const std::wstring& path);
