// The vault state of a path's file: full status, check-out state with its
// versions, and "checked out here".
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>

#include "VaultAppFixture.h"

using namespace vaulttest;

namespace {

// The drawing most cases query, under the root that AlphaPath builds for the Alpha vault.
const std::wstring kPart = AlphaPath(L"\\Drawings\\Part.dwg");

std::wstring Lowered(std::wstring text)
{
    // Lowers each character with towlower. This gives the computer name in another case, for the
    // case-insensitive match.
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towlower(c); });
    return text;
}

// Outputs of GetFileStatus, each starting with a value no vault gives.
struct Status {
    // Each output starts at a value no vault returns. A failed call can then be shown to have left
    // an output untouched. checkedOut and here start true because a file nobody holds yields
    // false.
    CString name = L"?";
    CString state = L"?";
    long local = -99;
    long latest = -99;
    bool checkedOut = true;
    bool here = true;
    CString by = L"?";
    CString computer = L"?";
    CString path = L"?";
};

class FileStateTest : public VaultAppTest {
protected:
    bool ReadStatus(const std::wstring& path, Status& s)
    {
        // Passes every output pointer, so GetFileStatus fills every item it can read.
        return App().GetFileStatus(path.c_str(), &s.name, &s.state, &s.local, &s.latest, &s.checkedOut, &s.here,
                                   &s.by, &s.computer, &s.path);
    }
    // IsCheckedOutHere on the file and folder GetVaultFile gives.
    bool CheckedOutHere(const std::wstring& path)
    {
        // A failed GetVaultFile is recorded with EXPECT_TRUE. IsCheckedOutHere is still called
        // with whatever pointers the lookup left.
        IVaultSessionPtr session;
        IVaultItemPtr folder;
        IVaultFilePtr file;
        EXPECT_TRUE(App().GetVaultFile(CString(path.c_str()), session, folder, file, false));
        return App().IsCheckedOutHere(file, folder);
    }
    // The computer name as the vault reports it, which is what the {COMPUTER} and {computer}
    // placeholders expand to.
    std::wstring ThisComputer() { return Vault().Query(L"computer"); }
};

// ---------------------------------------------------------------------------
// Check-out situations.

struct CheckOutCase {
    const char* name;
    // Check-out statement for \Drawings\Part.dwg; {COMPUTER} and {computer}
    // stand for this computer's name as it is and in lower case.
    const wchar_t* statements;
    bool checkedOut;
    bool here;
    const wchar_t* by;         // {USER}: the vault's current user
    const wchar_t* computer;   // {COMPUTER}/{computer} as above
    // Whether GetFileStatus returns a non-empty check-out path.
    bool pathFilled;
    // What GetCheckOutState must return for the same situation.
    FileLockState state;
};

void PrintTo(const CheckOutCase& c, std::ostream* os) { *os << c.name; }

class CheckOutSituationTest : public FileStateTest, public ::testing::WithParamInterface<CheckOutCase> {
protected:
    // Replaces every occurrence of each placeholder. For example, "checkout computer={computer}"
    // on a computer named WS7 becomes "checkout computer=ws7".
    std::wstring Expand(std::wstring text)
    {
        const std::pair<std::wstring, std::wstring> words[] = {
            {L"{COMPUTER}", ThisComputer()}, {L"{computer}", Lowered(ThisComputer())}, {L"{USER}", Vault().Query(L"user")}};
        for (const auto& [word, value] : words)
            for (size_t at; (at = text.find(word)) != std::wstring::npos;)
                text.replace(at, word.size(), value);
        return text;
    }
};

// GetFileStatus, GetCheckOutState and IsCheckedOutHere must agree in every situation. The name,
// the state "Released" and the latest version 3 come from the vault's default entry for Part.dwg,
// since no statement sets them.
TEST_P(CheckOutSituationTest, StatusStateAndHereAgree)
{
    const CheckOutCase& c = GetParam();
    Apply(Expand(c.statements));

    Status s;
    ASSERT_TRUE(ReadStatus(kPart, s));
    EXPECT_STREQ(L"Part.dwg", s.name);
    EXPECT_STREQ(L"Released", s.state);
    EXPECT_EQ(3, s.latest);
    EXPECT_EQ(c.checkedOut, s.checkedOut);
    EXPECT_EQ(c.here, s.here);
    EXPECT_EQ(Expand(c.by), std::wstring(s.by));
    EXPECT_EQ(Expand(c.computer), std::wstring(s.computer));
    EXPECT_EQ(c.pathFilled, !s.path.IsEmpty()) << s.path.GetString();

    // A null version list is accepted, and only the lock state is asked for.
    EXPECT_EQ(c.state, App().GetCheckOutState(kPart.c_str(), nullptr));
    EXPECT_EQ(c.here, CheckedOutHere(kPart));
    ExpectNoMessage();
}

// A check-out counts as here only when it is on this computer and into the file's own folder. The
// computer name is compared without regard to case. A check-out by the same user into another
// folder, or onto another computer, counts as elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Situations, CheckOutSituationTest,
    ::testing::Values(
        CheckOutCase{"NobodyHoldsIt", L"", false, false, L"", L"", false, FileLockNotCheckedOut},
        CheckOutCase{"OtherUserOnOtherComputer",
                     L"file \\Drawings\\Part.dwg\ncheckout user=Olga computer=FARAWAY", true, false, L"Olga",
                     L"FARAWAY", true, FileLockCheckedOutElsewhere},
        CheckOutCase{"HereIntoThisFolder", L"file \\Drawings\\Part.dwg\ncheckout", true, true, L"{USER}",
                     L"{COMPUTER}", true, FileLockCheckedOutHere},
        CheckOutCase{"ComputerNameInOtherCase", L"file \\Drawings\\Part.dwg\ncheckout computer={computer}", true,
                     true, L"{USER}", L"{computer}", true, FileLockCheckedOutHere},
        CheckOutCase{"ThisComputerOtherFolder",
                     L"file \\Drawings\\Part.dwg also=\\Other\\Shared\\\ncheckout folder=\\Other\\Shared\\", true,
                     false, L"{USER}", L"{COMPUTER}", true, FileLockCheckedOutElsewhere},
        CheckOutCase{"SameUserOtherComputer", L"file \\Drawings\\Part.dwg\ncheckout computer=LAPTOP", true, false,
                     L"{USER}", L"LAPTOP", true, FileLockCheckedOutElsewhere}),
    [](const ::testing::TestParamInfo<CheckOutCase>& info) { return std::string(info.param.name); });

TEST(ComputerNameTest, ComparesWithoutCaseAndRefusesWhenTheNameCannotBeRead)
{
    // Follows GetComputerNameW's shape: it writes the name and sets *size to its length without
    // the terminator, here 12 for "WORKSTATION7".
    auto named = [](LPWSTR name, LPDWORD size) -> BOOL {
        lstrcpyW(name, L"WORKSTATION7");
        *size = 12;
        return TRUE;
    };
    // Fails the way GetComputerNameW does, setting the last error and returning FALSE.
    auto failing = [](LPWSTR, LPDWORD) -> BOOL {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    };
    EXPECT_TRUE(ComputerNameMatches(L"workstation7", named));
    // A prefix of the name does not match, so the comparison covers the whole name.
    EXPECT_FALSE(ComputerNameMatches(L"WORKSTATION", named));
    EXPECT_FALSE(ComputerNameMatches(nullptr, named));
    // An unreadable name matches nothing, not even an empty record.
    EXPECT_FALSE(ComputerNameMatches(L"", failing));
    EXPECT_FALSE(ComputerNameMatches(nullptr, failing));
    // Without a readable local name, even the exact name fails to match.
    EXPECT_FALSE(ComputerNameMatches(L"WORKSTATION7", failing));
}

// ---------------------------------------------------------------------------
// GetFileStatus

TEST_F(FileStateTest, StatusAsksOnlyForTheWantedItems)
{
    // Sets the local version to 2; the latest version keeps the default of 3.
    Apply(L"file \\Drawings\\Part.dwg local=2");
    long local = 0;
    long latest = 0;
    ASSERT_TRUE(App().GetFileStatus(kPart.c_str(), nullptr, nullptr, &local, &latest, nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
    EXPECT_EQ(2, local);
    EXPECT_EQ(3, latest);
    // Items the caller passes null for are never asked of the vault.
    EXPECT_TRUE(Calls(L"IVaultItem.GetName").empty());
    EXPECT_TRUE(Calls(L"IVaultFile.GetCurrentState").empty());
    EXPECT_TRUE(Calls(L"IVaultFile.IsCheckedOut").empty());
    const auto localCalls = Calls(L"IVaultFile.GetLocalVersion");
    ASSERT_EQ(1u, localCalls.size());
    // The folder's id, as a 32-bit integer variant.
    const std::wstring folderId = Vault().Query(L"folder Alpha:\\Drawings\\");
    // The GetLocalVersion call is journaled with the folder's id, so the local version is asked
    // relative to the file's folder.
    EXPECT_NE(std::wstring::npos, localCalls[0].find(folderId)) << localCalls[0];

    ClearJournal();
    // With every output null, the call still succeeds and makes no IVaultFile call at all.
    EXPECT_TRUE(App().GetFileStatus(kPart.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
    for (const std::wstring& entry : Vault().Journal())
        EXPECT_EQ(std::wstring::npos, entry.find(L"IVaultFile.")) << entry;
    ExpectNoMessage();
}

// Every case fails silently and leaves all outputs at their initial values. A missing, hidden or
// offline file is not reported to the user.
TEST_F(FileStateTest, StatusOfAnUnreachableFileChangesNothingAndSaysNothing)
{
    const struct {
        const char* name;
        const wchar_t* statements;
        std::wstring path;
    } cases[] = {
        {"path in no vault", L"", L"C:\\elsewhere\\Part.dwg"},
        {"vault offline", L"vault Alpha offline=yes", kPart},
        {"login fails", L"fault IVaultSession.Login hr=0x80040200", kPart},
        {"file not found", L"", AlphaPath(L"\\Drawings\\Missing.dwg")},
        {"file not visible", L"", AlphaPath(L"\\Drawings\\Hidden.dwg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one test, so the faults of earlier cases are cleared first. The login
        // fault would otherwise carry into the lookups that follow it.
        Vault().ClearFaults();
        Apply(c.statements);
        Status s;
        EXPECT_FALSE(ReadStatus(c.path, s));
        EXPECT_STREQ(L"?", s.name);
        EXPECT_EQ(-99, s.local);
        EXPECT_TRUE(s.checkedOut);
        EXPECT_STREQ(L"?", s.path);
    }
    ExpectNoMessage();
}

// Without a registered vault client, the status call fails and shows the no-client text instead of
// failing silently.
TEST_F(FileStateTest, StatusWithoutAVaultClientShowsText3)
{
    Vault().SetClassRegistered(L"VaultConnection", false);
    Status s;
    EXPECT_FALSE(ReadStatus(kPart, s));
    EXPECT_STREQ(L"?", s.name);
    ExpectMessage(kNoVaultClientText);
    // The failed creation of the client class may leave one registry key open.
    AcceptKeysLeftByFailedCreations(1);
}

struct StatusErrorCase {
    const char* name;
    const wchar_t* fault;
    const wchar_t* message;   // the error table's text for the code
    bool nameFilled;          // the name was read before the failure
    bool latestFilled;
};

void PrintTo(const StatusErrorCase& c, std::ostream* os) { *os << c.name; }

class StatusErrorTest : public FileStateTest, public ::testing::WithParamInterface<StatusErrorCase> {};

// The message is the table text alone, with no context line. Items read before the failure keep
// their values. The cases show the order of reading: the name comes before the state object, and
// the latest version comes before the check-out path.
TEST_P(StatusErrorTest, ShowsTheTableTextAloneAndKeepsWhatWasRead)
{
    const StatusErrorCase& c = GetParam();
    Apply(c.fault);
    Status s;
    EXPECT_FALSE(ReadStatus(kPart, s));
    ExpectMessage(c.message);
    EXPECT_EQ(c.nameFilled, s.name == L"Part.dwg");
    EXPECT_EQ(c.latestFilled, s.latest == 3);
    EXPECT_STREQ(L"?", s.path);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StatusErrorTest,
    ::testing::Values(
        StatusErrorCase{"VaultNameQuery", L"fault IVaultSession.GetVaultNameForPath hr=0x8004024C",
                        L"Could not find vital registry information for this view.\nYou might have to attach to "
                        L"this vault again to repair the registry.\n",
                        false, false},
        StatusErrorCase{"FileQuery", L"fault IVaultSession.GetFileAndFolder hr=0x80040214",
                        L"The folder could not be found.", false, false},
        StatusErrorCase{"MissingStateObject", L"fault IVaultFile.GetCurrentState null",
                        L"An invalid pointer was supplied to the method.", true, false},
        StatusErrorCase{"LatestVersion", L"fault IVaultFile.GetLatestVersion hr=0x8004023F",
                        L"The archive server is not found. Perhaps not started?", true, false},
        StatusErrorCase{"CheckOutPath", L"fault IVaultFile.GetCheckedOutPath hr=0x80040241",
                        L"The supplied object ID is not valid.", true, true}),
    [](const ::testing::TestParamInfo<StatusErrorCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// GetCheckOutState

TEST_F(FileStateTest, NoStateWithoutAFileAndWithoutAMessage)
{
    const struct {
        const char* name;
        const wchar_t* statements;
        std::wstring path;
    } cases[] = {
        {"path in no vault", L"", L"C:\\elsewhere\\Part.dwg"},
        {"vault offline", L"vault Alpha offline=yes", kPart},
        {"file not found", L"vault Alpha offline=no", AlphaPath(L"\\Drawings\\Missing.dwg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.statements);
        std::list<VersionInfo*> versions;
        // No state, and the version list is left untouched.
        EXPECT_EQ(FileLockNoState, App().GetCheckOutState(c.path.c_str(), &versions));
        EXPECT_TRUE(versions.empty());
    }
    // Only the lookup of the missing file got as far as the login.
    EXPECT_EQ(1u, Calls(L"IVaultClientLogin.LoginAsClient").size());
    ExpectNoMessage();

    // A missing vault client is the one lookup failure here that shows a message.
    Vault().SetClassRegistered(L"VaultConnection", false);
    EXPECT_EQ(FileLockNoState, App().GetCheckOutState(kPart.c_str(), nullptr));
    ExpectMessage(kNoVaultClientText);
    AcceptKeysLeftByFailedCreations(1);
}

struct StateErrorCase {
    const char* name;
    const wchar_t* statements;
    const wchar_t* path;          // relative to the vault root
    HRESULT hr;                   // the error reported
    const wchar_t* sessionText;   // the vault's own text for it, or null for its default text
};

void PrintTo(const StateErrorCase& c, std::ostream* os) { *os << c.name; }

class StateErrorTest : public FileStateTest, public ::testing::WithParamInterface<StateErrorCase> {};

// Each error gives FileLockVaultError and a message of "Error getting file status." with the
// vault's text. With no text, the default is built from the code: E_POINTER gives "Vault client
// error 0x80004003.".
TEST_P(StateErrorTest, ReportsWithText14AndTheVaultsText)
{
    const StateErrorCase& c = GetParam();
    Apply(c.statements);
    std::list<VersionInfo*> versions;
    EXPECT_EQ(FileLockVaultError, App().GetCheckOutState(AlphaPath(c.path).c_str(), &versions));
    // The vault's text comes through the session of the call.
    wchar_t code[16];
    // Formats the code as "0x" and eight upper-case hex digits, 11 characters with the terminator,
    // which fits in the 16-character buffer.
    wsprintfW(code, L"0x%08lX", static_cast<unsigned long>(c.hr));
    const std::wstring explanation =
        c.sessionText ? std::wstring(c.sessionText) : L"Vault client error " + std::wstring(code) + L".";
    ExpectMessage(L"Error getting file status.\n" + explanation);
    // Exactly one GetErrorText call on IVaultSession2, carrying the reported code. This shows that
    // the error is reported through the call's own session.
    const auto asked = Calls(L"IVaultSession2.GetErrorText");
    ASSERT_EQ(1u, asked.size());
    EXPECT_NE(std::wstring::npos, asked[0].find(code)) << asked[0];
    // The caller owns the VersionInfo objects that GetCheckOutState puts in the list.
    for (VersionInfo* info : versions)
        delete info;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, StateErrorTest,
    ::testing::Values(
        StateErrorCase{"FileNotVisible", L"errortext 0x80040203 \"Not for your eyes\"", L"\\Drawings\\Hidden.dwg",
                       static_cast<HRESULT>(0x80040203), L"Not for your eyes"},
        StateErrorCase{"VaultNameQuery", L"fault IVaultSession2.GetVaultNameForPath hr=0x8004024C",
                       L"\\Drawings\\Part.dwg", static_cast<HRESULT>(0x8004024C), nullptr},
        StateErrorCase{"LoginRefused",
                       L"fault IVaultClientLogin.LoginAsClient hr=0x80040265\n"
                       L"errortext 0x80040265 \"Blocked by the administrator\"",
                       L"\\Drawings\\Part.dwg", static_cast<HRESULT>(0x80040265), L"Blocked by the administrator"},
        StateErrorCase{"NoLoginInterfaceAnswer", L"fault VaultConnection.QueryInterface arg=IVaultClientLogin hr=0x80004005",
                       L"\\Drawings\\Part.dwg", E_FAIL, nullptr},
        StateErrorCase{"EmptyDocument", L"fault IVaultSession2.GetFileAndFolder null=document",
                       L"\\Drawings\\Part.dwg", E_POINTER, nullptr},
        StateErrorCase{"CheckedOutQuery", L"fault IVaultDocument.IsCheckedOut hr=0x80040207",
                       L"\\Drawings\\Part.dwg", static_cast<HRESULT>(0x80040207), nullptr}),
    [](const ::testing::TestParamInfo<StateErrorCase>& info) { return std::string(info.param.name); });

TEST_F(FileStateTest, VersionsAreAppendedInTheVaultsOrder)
{
    // \Other\Part.dwg: versions 1, then 5 and 4 as the vault lists them; 4
    // has an empty comment, 1 none at all.
    Apply(L"file \\Other\\Part.dwg\nversion 5 comment=Five\nversion 4 comment=\"\"");
    const std::wstring path = AlphaPath(L"\\Other\\Part.dwg");

    std::list<VersionInfo*> versions;
    // An entry already in the list must stay first, which shows that versions are appended and the
    // list is never cleared.
    auto* earlier = new VersionInfo;
    earlier->version = 42;
    earlier->comment = L"kept";
    versions.push_back(earlier);

    EXPECT_EQ(FileLockNotCheckedOut, App().GetCheckOutState(path.c_str(), &versions));
    std::vector<std::pair<long, std::wstring>> seen;
    for (VersionInfo* info : versions) {
        seen.emplace_back(info->version, info->comment.GetString());
        delete info;
    }
    // A missing comment and an empty comment both come out as an empty string. The order follows
    // the vault's list, not the version numbers.
    const std::vector<std::pair<long, std::wstring>> expected = {{42, L"kept"}, {1, L""}, {5, L"Five"}, {4, L""}};
    EXPECT_EQ(expected, seen);
    ExpectNoMessage();
}

TEST_F(FileStateTest, VersionsReadBeforeAnErrorStay)
{
    // The fault on GetNext lets version 1 through before it fails, once, with a code that has its
    // own session text.
    Apply(L"fault IVaultVersionList.GetNext from=2 hr=0x80040224 once\n"
          L"errortext 0x80040224 \"Bad revision\"");
    std::list<VersionInfo*> versions;
    EXPECT_EQ(FileLockVaultError, App().GetCheckOutState(kPart.c_str(), &versions));
    // The version read before the error stays in the list, even though the state is an error.
    ASSERT_EQ(1u, versions.size());
    EXPECT_EQ(1, versions.front()->version);
    EXPECT_STREQ(L"Created", versions.front()->comment);
    ExpectMessage(L"Error getting file status.\nBad revision");
    for (VersionInfo* info : versions)
        delete info;
}

// IsCheckedOutHere does not catch vault errors. The _com_error reaches the caller with the fault's
// code, and no message is shown.
TEST_F(FileStateTest, CheckedOutHereLetsVaultErrorsOut)
{
    Apply(L"file \\Drawings\\Part.dwg\ncheckout");
    IVaultSessionPtr session;
    IVaultItemPtr folder;
    IVaultFilePtr file;
    ASSERT_TRUE(App().GetVaultFile(CString(kPart.c_str()), session, folder, file, false));
    // Applied after the lookup, so that only IsCheckedOutHere meets the fault.
    Apply(L"fault IVaultFile.GetCheckedOutFolderId hr=0x80040207");
    try {
        App().IsCheckedOutHere(file, folder);
        ADD_FAILURE() << "no error raised";
    } catch (const _com_error& error) {
        EXPECT_EQ(static_cast<HRESULT>(0x80040207), error.Error());
    }
    ExpectNoMessage();
}

} // namespace
