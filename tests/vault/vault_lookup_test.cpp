// Finding the vault file of a path: the connection, the offline test, the
// login and the lookups, through the stand-in vault client.
#include <gtest/gtest.h>

#include <functional>

#include "VaultAppFixture.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultClientKeys.h"

using namespace vaulttest;

namespace {

const std::wstring kPart = AlphaPath(L"\\Drawings\\Part.dwg");

// What a lookup did: its result, or the HRESULT it raised.
struct Outcome {
    bool result = false;
    bool raised = false;
    HRESULT hr = S_OK;
};

template <class Lookup>
Outcome RunLookup(Lookup lookup)
{
    Outcome outcome;
    try {
        outcome.result = lookup();
    } catch (const _com_error& error) {
        outcome.raised = true;
        outcome.hr = error.Error();
    }
    return outcome;
}

// One failure of a lookup and what each lookup makes of it.
struct LookupCase {
    const char* name;
    const wchar_t* statements;   // applied to the base vault
    const wchar_t* path;         // relative to the vault root, or a full path
    bool noClient;               // VaultConnection not registered
    // Expected, each as "false", "true" or an HRESULT raised:
    HRESULT fileQuiet;           // GetVaultFile, throwOnError false (S_FALSE: false, S_OK: true)
    HRESULT fileThrowing;        // GetVaultFile, throwOnError true
    HRESULT document;            // GetVaultDocument, throwOnError false
    HRESULT sqlQuery;            // OpenVaultSqlQuery
    bool vaultClientMessage;     // text 3 shown by each lookup
    bool loginCalled;            // a login was tried
    // A lookup that answers false empties the session, except where it keeps it.
    bool falseKeepsSession = false;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

std::wstring PathOf(const LookupCase& c)
{
    const std::wstring path = c.path ? c.path : L"\\Drawings\\Part.dwg";
    return path.size() > 1 && path[1] == L':' ? path : AlphaPath(path);
}

void ExpectOutcome(HRESULT expected, const Outcome& outcome, const char* lookup)
{
    SCOPED_TRACE(lookup);
    if (expected == S_OK || expected == S_FALSE) {
        EXPECT_FALSE(outcome.raised) << std::hex << outcome.hr;
        EXPECT_EQ(expected == S_OK, outcome.result);
    } else {
        EXPECT_TRUE(outcome.raised);
        EXPECT_EQ(expected, outcome.hr);
    }
}

constexpr HRESULT kTrue = S_OK;
constexpr HRESULT kFalse = S_FALSE;

class LookupFailureTest : public VaultAppTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupFailureTest, EachLookupAnswersAsItShould)
{
    const LookupCase& c = GetParam();
    if (c.statements)
        Apply(c.statements);
    if (c.noClient)
        Vault().SetClassRegistered(L"VaultConnection", false);
    const CString path(PathOf(c).c_str());

    struct Step {
        const char* lookup;
        HRESULT expected;
        std::function<bool()> run;
    };
    // Whether the session out pointer was set when the lookup returned.
    bool sessionHeld = false;
    const Step steps[] = {
        {"GetVaultFile", c.fileQuiet,
         [&] {
             IVaultSessionPtr session;
             IVaultItemPtr folder;
             IVaultFilePtr file;
             const bool found = App().GetVaultFile(path, session, folder, file, false);
             sessionHeld = session != nullptr;
             return found;
         }},
        {"GetVaultFile throwing", c.fileThrowing,
         [&] {
             IVaultSessionPtr session;
             IVaultItemPtr folder;
             IVaultFilePtr file;
             const bool found = App().GetVaultFile(path, session, folder, file, true);
             sessionHeld = session != nullptr;
             return found;
         }},
        {"GetVaultDocument", c.document,
         [&] {
             IVaultSession2Ptr session;
             IVaultFolderPtr folder;
             IVaultDocumentPtr document;
             const bool found = App().GetVaultDocument(path, session, folder, document, false);
             sessionHeld = session != nullptr;
             return found;
         }},
        {"OpenVaultSqlQuery", c.sqlQuery,
         [&] {
             IVaultSessionPtr session;
             IVaultSqlQuery* query = nullptr;
             const bool found = App().OpenVaultSqlQuery(path, session, query);
             sessionHeld = session != nullptr;
             if (query)
                 query->Release();
             return found;
         }},
    };
    size_t shown = 0;
    for (const Step& step : steps) {
        sessionHeld = false;
        const Outcome outcome = RunLookup(step.run);
        ExpectOutcome(step.expected, outcome, step.lookup);
        if (!outcome.raised) {
            const bool kept = outcome.result || c.falseKeepsSession;
            EXPECT_EQ(kept, sessionHeld) << step.lookup << (kept ? ": session emptied" : ": session kept");
        }
        // Nothing the lookup made outlives its outputs (the texts' language
        // service, kept for the message, let go first).
        ReleaseLanguageStrings();
        EXPECT_EQ(0, Vault().LiveObjects()) << step.lookup << ": "
                                            << testing::PrintToString(Vault().LiveObjectsReport());
        if (c.vaultClientMessage) {
            ASSERT_EQ(++shown, Messages().size()) << step.lookup;
            EXPECT_EQ(std::wstring(kNoVaultClientText), Messages().back().text);
            EXPECT_EQ(std::wstring(kCaption), Messages().back().caption);
            EXPECT_EQ(MainWindow(), Messages().back().owner);
        }
    }
    if (!c.vaultClientMessage)
        ExpectNoMessage();
    if (c.noClient)
        AcceptKeysLeftByFailedCreations(4);
    const size_t logins = Calls(L"IVaultSession.Login").size() + Calls(L"IVaultClientLogin.LoginAsClient").size();
    EXPECT_EQ(c.loginCalled, logins > 0);
}

const LookupCase kLookupCases[] = {
    {"Found", nullptr, nullptr, false, kTrue, kTrue, kTrue, kTrue, false, true},
    {"VaultClientNotRegistered", nullptr, nullptr, true, kFalse, kFalse, kFalse, kFalse, true, false},
    {"VaultClientNotRunning", L"fault Run.VaultConnection hr=0x80004005", nullptr, false, kFalse, kFalse, kFalse,
     kFalse, true, false},
    {"SessionInterfaceRefused", L"fault VaultConnection.QueryInterface hr=0x80004002", nullptr, false, kFalse,
     kFalse, kFalse, kFalse, true, false},
    {"PathInNoVault", nullptr, L"C:\\elsewhere\\Part.dwg", false, kFalse, kFalse, kFalse, kFalse, false, false},
    {"VaultNameQueryFails",
     L"fault IVaultSession.GetVaultNameForPath hr=0x8004024C\n"
     L"fault IVaultSession2.GetVaultNameForPath hr=0x8004024C",
     nullptr, false, kFalse, static_cast<HRESULT>(0x8004024C), kFalse, static_cast<HRESULT>(0x8004024C), false,
     false},
    {"VaultOffline", L"vault Alpha offline=yes", nullptr, false, kFalse, kFalse, kFalse, kFalse, false, false, true},
    {"LoginFails",
     L"fault IVaultSession.Login hr=0x80040200\nfault IVaultClientLogin.LoginAsClient hr=0x80040200", nullptr,
     false, kFalse, kFalse, static_cast<HRESULT>(0x80040200), static_cast<HRESULT>(0x80040200), false, true},
    {"NoLoginInterface", L"client logininterface=no loginrequired=no", nullptr, false, kTrue, kTrue, kTrue, kTrue,
     false, true},
    {"LoginInterfaceFails", L"fault VaultConnection.QueryInterface arg=IVaultClientLogin hr=0x80004005", nullptr,
     false, kTrue, kTrue, E_FAIL, E_FAIL, false, true},
    {"FileNotFound", nullptr, L"\\Drawings\\Missing.dwg", false, kFalse, kFalse, kFalse, kTrue, false, true},
    {"PermissionDenied", nullptr, L"\\Drawings\\Hidden.dwg", false, kFalse, kFalse, kFalse, kTrue, false, true},
    {"FileQueryFails",
     L"fault IVaultSession.GetFileAndFolder hr=0x80040214\nfault IVaultSession2.GetFileAndFolder hr=0x80040214",
     nullptr, false, kFalse, static_cast<HRESULT>(0x80040214), kFalse, kTrue, false, true},
    {"FileQueryGivesNoFile",
     L"fault IVaultSession.GetFileAndFolder null=file\nfault IVaultSession2.GetFileAndFolder null=document",
     nullptr, false, kFalse, kFalse, kTrue, kTrue, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, LookupFailureTest, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What a successful lookup hands over.

using LookupTest = VaultAppTest;

TEST_F(LookupTest, GetVaultFileGivesTheFileAndItsFolderAfterOneLogin)
{
    IVaultSessionPtr session;
    IVaultItemPtr folder;
    IVaultFilePtr file;
    ASSERT_TRUE(App().GetVaultFile(CString(kPart.c_str()), session, folder, file, false));
    ASSERT_TRUE(session && folder && file);
    EXPECT_STREQ(L"Part.dwg", file->GetName());
    EXPECT_EQ(std::to_wstring(folder->GetId()), Vault().Query(L"folder Alpha:\\Drawings\\"));

    EXPECT_EQ(1u, Calls(L"Create.VaultConnection").size());
    const auto logins = Calls(L"IVaultSession.Login");
    ASSERT_EQ(1u, logins.size());
    // The login names the vault and the main window (its low 32 bits).
    wchar_t window[16];
    wsprintfW(window, L"0x%08lX", static_cast<unsigned long>(HandleToLong(MainWindow())));
    EXPECT_NE(std::wstring::npos, logins[0].find(L"Alpha")) << logins[0];
    EXPECT_NE(std::wstring::npos, logins[0].find(window)) << logins[0];
}

TEST_F(LookupTest, EveryLookupConnectsAndLogsInAgain)
{
    for (int i = 0; i < 2; ++i) {
        IVaultSession2Ptr session;
        IVaultFolderPtr folder;
        IVaultDocumentPtr document;
        ASSERT_TRUE(App().GetVaultDocument(CString(kPart.c_str()), session, folder, document, false));
        EXPECT_TRUE(folder && document);
    }
    EXPECT_EQ(2u, Calls(L"Create.VaultConnection").size());
    EXPECT_EQ(2u, Calls(L"IVaultClientLogin.LoginAsClient").size());
}

TEST_F(LookupTest, OutputsHeldBeforeAreReleased)
{
    IVaultSessionPtr session;
    IVaultItemPtr folder;
    IVaultFilePtr file;
    ASSERT_TRUE(App().GetVaultFile(CString(kPart.c_str()), session, folder, file, false));
    const long objectsAfterOne = Vault().LiveObjects();
    ASSERT_TRUE(App().GetVaultFile(CString(AlphaPath(L"\\Other\\Part.dwg").c_str()), session, folder, file, false));
    EXPECT_EQ(objectsAfterOne, Vault().LiveObjects());
}

TEST_F(LookupTest, OfflineVaultKeepsTheSessionButLogsNothingIn)
{
    Apply(L"vault Alpha offline=1");
    IVaultSessionPtr session;
    IVaultItemPtr folder;
    IVaultFilePtr file;
    EXPECT_FALSE(App().GetVaultFile(CString(kPart.c_str()), session, folder, file, true));
    EXPECT_TRUE(session);
    EXPECT_FALSE(file);
    EXPECT_TRUE(Calls(L"IVaultSession.Login").empty());
    EXPECT_TRUE(Calls(L"IVaultSession.GetFileAndFolder").empty());
}

TEST_F(LookupTest, GetVaultDocumentWithAnEmptyDocumentIsTrue)
{
    Apply(L"fault IVaultSession2.GetFileAndFolder null=document");
    IVaultSession2Ptr session;
    IVaultFolderPtr folder;
    IVaultDocumentPtr document;
    EXPECT_TRUE(App().GetVaultDocument(CString(kPart.c_str()), session, folder, document, false));
    EXPECT_FALSE(document);
    EXPECT_TRUE(session);
}

// ---------------------------------------------------------------------------
// The client id and the query authorisation come from the add-in's settings.

TEST_F(LookupTest, ClientIdIsASettingMachineWideFirst)
{
    const std::wstring otherId = L"0F0F0F0F-1111-2222-3333-444455556666";
    auto login = [&] {
        IVaultSession2Ptr session;
        IVaultFolderPtr folder;
        IVaultDocumentPtr document;
        return RunLookup([&] { return App().GetVaultDocument(CString(kPart.c_str()), session, folder, document, false); });
    };

    // A per-user id that the vault client does not know is refused.
    SetString(HKEY_CURRENT_USER, kAddinKey, kClientIdValue, otherId);
    Outcome outcome = login();
    EXPECT_TRUE(outcome.raised);

    // The vault client expecting that id accepts it.
    Apply(L"client clientid=" + otherId);
    outcome = login();
    EXPECT_FALSE(outcome.raised);
    EXPECT_TRUE(outcome.result);

    // The machine-wide value goes first.
    SetString(HKEY_LOCAL_MACHINE, kAddinKey, kClientIdValue, VaultClientDefaults::AddinClientId);
    outcome = login();
    EXPECT_TRUE(outcome.raised);
    Apply(std::wstring(L"client clientid=") + VaultClientDefaults::AddinClientId);
    outcome = login();
    EXPECT_TRUE(outcome.result);
}

TEST_F(LookupTest, QueryAuthorisationIsThreeSettings)
{
    auto open = [&] {
        IVaultSessionPtr session;
        IVaultSqlQuery* query = nullptr;
        Outcome outcome = RunLookup([&] { return App().OpenVaultSqlQuery(kPart.c_str(), session, query); });
        if (query)
            query->Release();
        return outcome;
    };

    // The defaults are what the vault client expects; one call per number, in order.
    Outcome outcome = open();
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(3u, Calls(L"IVaultQueryGate.Authorize").size());

    // Settings replace the numbers one by one, machine-wide before per-user.
    SetDword(HKEY_CURRENT_USER, kAddinKey, kQueryAuthorisationValues[1], 7);
    outcome = open();
    EXPECT_TRUE(outcome.raised);
    Apply(L"client authorisation=" + std::to_wstring(VaultClientDefaults::QueryAuthorisation1) + L",7," +
          std::to_wstring(VaultClientDefaults::QueryAuthorisation3));
    outcome = open();
    EXPECT_TRUE(outcome.result);

    SetDword(HKEY_LOCAL_MACHINE, kAddinKey, kQueryAuthorisationValues[1], 8);
    outcome = open();
    EXPECT_TRUE(outcome.raised);
}

TEST_F(LookupTest, SqlQueryFailuresAfterTheLoginRaise)
{
    const struct {
        const wchar_t* fault;
        HRESULT hr;
    } cases[] = {
        {L"fault VaultConnection.QueryInterface arg=IVaultQueryGate hr=0x80004002", E_NOINTERFACE},
        {L"fault IVaultQueryGate.Authorize from=2 hr=0x80040203 once", static_cast<HRESULT>(0x80040203)},
        {L"fault VaultConnection.QueryInterface arg=IVaultSqlQuery hr=0x80004002", E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.fault)));
        Vault().ClearFaults();
        Apply(c.fault);
        IVaultSessionPtr session;
        IVaultSqlQuery* query = nullptr;
        const Outcome outcome = RunLookup([&] { return App().OpenVaultSqlQuery(kPart.c_str(), session, query); });
        EXPECT_TRUE(outcome.raised);
        EXPECT_EQ(c.hr, outcome.hr);
        EXPECT_EQ(nullptr, query);
    }
    ExpectNoMessage();
}

// The three numbers side by side anywhere in the part of the stack that the
// calls made from the caller's frame have used (below this function's frame).
// Never inlined, so that the caller's frame lies above.
__attribute__((noinline)) bool NumbersLeftOnStack(const long* numbers)
{
    // The thread's committed stack from its lower end, read without a call
    // that would itself use the stack below.
    volatile char marker = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"   // the system header's read of the thread block
    const uintptr_t low = reinterpret_cast<uintptr_t>(reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackLimit);
#pragma GCC diagnostic pop
    const uintptr_t high = reinterpret_cast<uintptr_t>(&marker) & ~static_cast<uintptr_t>(sizeof(long) - 1);
    for (uintptr_t at = low; at + 3 * sizeof(long) <= high; at += sizeof(long)) {
        const auto* words = reinterpret_cast<const volatile long*>(at);
        if (words[0] == numbers[0] && words[1] == numbers[1] && words[2] == numbers[2])
            return true;
    }
    return false;
}

// Leaves three numbers in a frame as a careless callee would, below a frame
// of some size (as the lookup lies below the calls that run it).
__attribute__((noinline)) long LeaveNumbersOnStack(const long* numbers)
{
    volatile long copy[3] = {numbers[0], numbers[1], numbers[2]};
    return copy[0] + copy[2];
}

__attribute__((noinline)) long LeaveNumbersDeeper(const long* numbers)
{
    volatile char padding[2048];
    padding[0] = 1;
    return LeaveNumbersOnStack(numbers) + padding[0];
}

// Calls `lookup` 16 KB below the caller's frame: what runs afterwards at the
// caller's level (a catch handler, destructors) leaves the lookup's frames as
// they were.
template <class Lookup>
__attribute__((noinline)) bool CallDeeper(Lookup& lookup)
{
    volatile char padding[16 * 1024];
    padding[0] = 1;
    return lookup() && padding[0];
}

// Runs a lookup below two such gaps: one that the check called next from
// the caller's frame lies in, one for the handler that catches its error.
template <class Lookup>
__attribute__((noinline)) Outcome RunLookupDeeper(Lookup lookup)
{
    volatile char padding[2048];
    padding[0] = 1;
    Outcome outcome = RunLookup([&] { return CallDeeper(lookup); });
    outcome.result = outcome.result && padding[0];
    return outcome;
}

// Zeroes the stack below the caller's frame.
__attribute__((noinline)) void ScrubStack()
{
    volatile char used[128 * 1024];
    SecureZeroMemory(const_cast<char*>(used), sizeof used);
}

TEST_F(LookupTest, QueryAuthorisationIsWipedWhenAnAuthorisationIsRefused)
{
    // The add-in's numbers are settings of this test's own; the vault client
    // expects others at the place it refuses, so that no copy of its own
    // looks like the add-in's three.
    static const long numbers[3] = {0x5EC0A101, 0x5EC0A202, 0x5EC0A303};
    for (int i = 0; i < 3; ++i)
        SetDword(HKEY_CURRENT_USER, kAddinKey, kQueryAuthorisationValues[i], static_cast<DWORD>(numbers[i]));

    // The check sees numbers that a frame left behind.
    LeaveNumbersDeeper(numbers);
    ASSERT_TRUE(NumbersLeftOnStack(numbers));
    ScrubStack();
    ASSERT_FALSE(NumbersLeftOnStack(numbers));

    const struct {
        const char* name;
        const wchar_t* expected;   // what the vault client accepts
    } cases[] = {
        {"FirstRefused", L"client authorisation=1,2,3"},
        {"SecondRefused", L"client authorisation=0x5EC0A101,2,3"},
        {"ThirdRefused", L"client authorisation=0x5EC0A101,0x5EC0A202,3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.expected);
        const Outcome outcome = RunLookupDeeper([&] {
            IVaultSessionPtr session;
            IVaultSqlQuery* query = nullptr;
            const bool found = App().OpenVaultSqlQuery(kPart.c_str(), session, query);
            if (query)
                query->Release();
            return found;
        });
        const bool left = NumbersLeftOnStack(numbers);
        EXPECT_TRUE(outcome.raised);
        EXPECT_EQ(static_cast<HRESULT>(0x80040203), outcome.hr);
        EXPECT_FALSE(left);
    }
}

// ---------------------------------------------------------------------------
// A version through the folder's shell object.

class VersionThroughShellTest : public VaultAppTest {
protected:
    // The folder of Part.dwg as GetVaultDocument gives it.
    IVaultFolderPtr PartFolder()
    {
        IVaultSession2Ptr session;
        IVaultFolderPtr folder;
        IVaultDocumentPtr document;
        EXPECT_TRUE(App().GetVaultDocument(CString(kPart.c_str()), session, folder, document, false));
        return folder;
    }
};

TEST_F(VersionThroughShellTest, FetchesTheVersionIntoTheFolder)
{
    Apply(L"file \\Drawings\\Part.dwg local=3");
    EXPECT_TRUE(App().GetVersionThroughShell(1, kPart.c_str(), PartFolder()));
    const auto calls = Calls(L"IVaultShellVersion.GetVersion");
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(std::wstring::npos, calls[0].find(L"Part.dwg")) << calls[0];
    EXPECT_NE(std::wstring::npos, Vault().Query(L"file " + kPart).find(L"local=1"))
        << testing::PrintToString(Vault().Query(L"file " + kPart));
    ExpectNoMessage();
}

TEST_F(VersionThroughShellTest, AnyFailureIsFalseWithoutAMessage)
{
    const wchar_t* faults[] = {
        L"fault IVaultShellVersion.GetVersion hr=0x80040224",
        L"fault IShellFolder.ParseDisplayName hr=0x80070002",
        L"fault Folder.QueryInterface arg=IShellFolder hr=0x80004002",
        L"fault Folder.QueryInterface arg=IVaultShellVersion hr=0x80004002",
    };
    for (const wchar_t* fault : faults) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(fault)));
        Vault().ClearFaults();
        IVaultFolderPtr folder = PartFolder();
        Apply(fault);
        EXPECT_FALSE(App().GetVersionThroughShell(2, kPart.c_str(), folder));
    }
    Vault().ClearFaults();
    EXPECT_FALSE(App().GetVersionThroughShell(2, AlphaPath(L"\\Drawings\\Unknown.dwg").c_str(), PartFolder()));
    EXPECT_FALSE(App().GetVersionThroughShell(2, kPart.c_str(), IVaultFolderPtr()));
    ExpectNoMessage();
}

} // namespace
