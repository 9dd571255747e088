// The login at the login step of a vault lookup, in the add-in's code built
// for this program's host release, against the stand-in vault client.
#include <windows.h>
#include <gtest/gtest.h>

#include "VaultAppFixture.h"
#include "release_table.h"

namespace {

using releasetest::ThisRelease;
using vaulttest::AlphaPath;

// The fixture adds nothing of its own; App(), Calls(), Apply() and ExpectNoMessage() all come from
// VaultAppTest.
class ReleaseLoginTest : public vaulttest::VaultAppTest {};

TEST_F(ReleaseLoginTest, DocumentLookupAndCheckOutStateLogInAsThatReleaseDoes)
{
    const CString part(AlphaPath(L"\\Drawings\\Part.dwg").c_str());
    IVaultSession2Ptr session;
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    // The lookup has to succeed and hand back a document before the login journal means anything.
    ASSERT_TRUE(App().GetVaultDocument(part, session, folder, document, false));
    EXPECT_TRUE(document);
    EXPECT_EQ(App().GetCheckOutState(part, nullptr), FileLockNotCheckedOut);

    // Release 22 is the first row of the release table whose documentLogin is
    // IVaultClientLogin.LoginAsClient; rows 17 to 21 use IVaultSession2.Login.
    const bool asClient = ACADSTANDIN_RELEASE >= 22;
    // Across the lookup and the check-out-state query, the row's login form must appear exactly
    // twice.
    EXPECT_EQ(Calls(ThisRelease().documentLogin).size(), 2u);
    // The other login form is never used.
    EXPECT_TRUE(Calls(asClient ? L"IVaultSession2.Login" : L"IVaultClientLogin.LoginAsClient").empty());
    ExpectNoMessage();
}

TEST_F(ReleaseLoginTest, SqlQueryLogsInAsThatReleaseDoes)
{
    IVaultSessionPtr session;
    IVaultSqlQuery* query = nullptr;
    ASSERT_TRUE(App().OpenVaultSqlQuery(AlphaPath(L"\\Drawings\\Part.dwg").c_str(), session, query));
    ASSERT_NE(query, nullptr);
    query->Release();

    const bool asClient = ACADSTANDIN_RELEASE >= 22;
    // The SQL query path logs in once, and below release 22 it does so through IVaultSession.Login
    // rather than the IVaultSession2 form the document lookup uses.
    EXPECT_EQ(Calls(L"IVaultClientLogin.LoginAsClient").size(), asClient ? 1u : 0u);
    EXPECT_EQ(Calls(L"IVaultSession.Login").size(), asClient ? 0u : 1u);
}

TEST_F(ReleaseLoginTest, AFailedLoginRaisesOnEveryRelease)
{
    // Both login forms are faulted with the same HRESULT, so whichever form this release uses
    // fails and one test covers every row.
    Apply(L"fault IVaultSession2.Login hr=0x80040200\nfault IVaultClientLogin.LoginAsClient hr=0x80040200");
    IVaultSession2Ptr session;
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    try {
        App().GetVaultDocument(CString(AlphaPath(L"\\Drawings\\Part.dwg").c_str()), session, folder, document, true);
        // Reached only if GetVaultDocument returns instead of throwing; its return value is
        // deliberately not checked here.
        ADD_FAILURE() << "the failed login did not raise";
    } catch (const _com_error& error) {
        // The thrown _com_error must carry the injected HRESULT unchanged, not a substituted code.
        EXPECT_EQ(error.Error(), static_cast<HRESULT>(0x80040200));
    }
}

} // namespace
