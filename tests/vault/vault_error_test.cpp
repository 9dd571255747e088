// Vault errors shown to the user: the reports with a context line and the
// texts of the error message table.
#include <gtest/gtest.h>

#include "VaultAppFixture.h"
#include "framework/TranslatedTexts.h"
#include "vault/VaultErrorMessages.h"

using namespace vaulttest;

namespace {

// Returns the system's text for a code, as _com_error formats it. Cases with a null explanation or
// null text expect exactly this string, so those expectations follow whatever message language the
// machine uses.
std::wstring SystemMessage(HRESULT hr)
{
    return _com_error(hr).ErrorMessage();
}

// The base name of this test program: the module table the held language
// object opens.
std::wstring ProgramName()
{
    // The zero-filled buffer keeps the string terminated. The name is cut after the last backslash
    // and before the last dot, so "C:\t\vault_tests.exe" becomes "vault_tests".
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so a bare file name is
    // kept whole.
    name = name.substr(name.find_last_of(L'\\') + 1);
    // With no dot, substr(0, npos) keeps the whole name.
    return name.substr(0, name.find_last_of(L'.'));
}

// The file-share and revision-system codes report this advice in place of the session's own text.
// In those cases GetErrorText is never called, even though the session holds a text for the code.
const wchar_t kAdvice[] = L"Make sure the file or any of it's external references isn't opened in another window.";

// ---------------------------------------------------------------------------
// ReportVaultError and ReportVaultError2

struct ReportCase {
    const char* name;
    HRESULT hr;
    // Statements applied before the connection opens, so their errortext and fault entries are
    // already in force when the report asks the session.
    const wchar_t* statements;   // the session's texts and faults
    // When false, no connection is opened and an empty session pointer goes to the report.
    bool withSession;
    // Null is passed on to the report as it is. The expected message then starts with an empty
    // first line, that is a bare "\n".
    const wchar_t* context;
    const wchar_t* explanation;   // null: the system's message for hr
    // True means the matching GetErrorText must be called exactly once; false means it must not be
    // called at all.
    bool sessionAsked;
};

// Gives gtest the case's name, so a failure names the case instead of dumping the struct's bytes.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class ReportTest : public VaultAppTest, public ::testing::WithParamInterface<ReportCase> {
protected:
    // Shared by both report methods. It checks that the returned code equals the reported one,
    // that the message is the context, a newline and the explanation, and that only the
    // GetErrorText of the method's own interface was called.
    void Check(HRESULT returned, const char* member, const std::wstring& sessionCall)
    {
        SCOPED_TRACE(member);
        const ReportCase& c = GetParam();
        EXPECT_EQ(c.hr, returned);
        const std::wstring explanation = c.explanation ? c.explanation : SystemMessage(c.hr);
        ExpectMessage(std::wstring(c.context ? c.context : L"") + L"\n" + explanation);
        EXPECT_EQ(c.sessionAsked ? 1u : 0u, Calls(sessionCall).size());
        // The other interface is found by comparing sessionCall. ReportVaultError must never reach
        // IVaultSession2.GetErrorText, and ReportVaultError2 must never reach
        // IVaultSession.GetErrorText.
        EXPECT_TRUE(Calls(sessionCall == L"IVaultSession.GetErrorText" ? L"IVaultSession2.GetErrorText"
                                                                       : L"IVaultSession.GetErrorText")
                        .empty());
    }
};

TEST_P(ReportTest, ThroughIVaultSession)
{
    const ReportCase& c = GetParam();
    Apply(c.statements);
    IVaultSessionPtr session;
    if (c.withSession) {
        ASSERT_TRUE(App().OpenVaultConnection(session));
    }
    // Drops the calls made while the connection opened, so Check counts only the calls the report
    // itself makes.
    ClearJournal();
    Check(App().ReportVaultError(session, _com_error(c.hr), c.context), "ReportVaultError",
          L"IVaultSession.GetErrorText");
}

TEST_P(ReportTest, ThroughIVaultSession2)
{
    const ReportCase& c = GetParam();
    Apply(c.statements);
    IVaultSession2Ptr session;
    if (c.withSession) {
        ASSERT_TRUE(App().OpenVaultConnection(session));
    }
    ClearJournal();
    Check(App().ReportVaultError2(session, _com_error(c.hr), c.context), "ReportVaultError2",
          L"IVaultSession2.GetErrorText");
}

// Each case runs through both interfaces. A non-empty session text becomes the explanation. An
// empty or null text, a failing GetErrorText, or a missing session falls back to the system's
// message. SessionTextFails faults both interfaces so that either test meets the failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(
        ReportCase{"SessionText", static_cast<HRESULT>(0x80040212), L"errortext 0x80040212 \"Held by Olga\"", true,
                   L"Error checking out file.", L"Held by Olga", true},
        ReportCase{"FileShareErrorGivesAdvice", static_cast<HRESULT>(0x8004020B),
                   L"errortext 0x8004020B \"Shared\"", true, L"Error checking out file.", kAdvice, false},
        ReportCase{"RevisionSystemErrorGivesAdvice", static_cast<HRESULT>(0x80040209),
                   L"errortext 0x80040209 \"Network\"", true, L"Error checking in file.", kAdvice, false},
        ReportCase{"EmptySessionText", static_cast<HRESULT>(0x80040213), L"errortext 0x80040213 \"\"", true,
                   L"Error getting file status.", nullptr, true},
        ReportCase{"NullSessionText", static_cast<HRESULT>(0x80040213), L"errortext 0x80040213 (null)", true,
                   L"Error getting file status.", nullptr, true},
        ReportCase{"SessionTextFails", E_FAIL,
                   L"fault IVaultSession.GetErrorText hr=0x8000FFFF\nfault IVaultSession2.GetErrorText hr=0x8000FFFF",
                   true, L"Could not update the drawing border.", nullptr, true},
        ReportCase{"NoSession", static_cast<HRESULT>(0x80040212), L"errortext 0x80040212 \"Held by Olga\"", false,
                   L"Error checking out file.", nullptr, false},
        ReportCase{"NoContext", static_cast<HRESULT>(0x80040212), L"errortext 0x80040212 \"Held by Olga\"", true,
                   nullptr, L"Held by Olga", true}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

using ReportTranslationTest = VaultAppTest;

// The advice is read from the text table of this program's own module, with id 18. The expected
// message therefore shows the translated advice instead of kAdvice.
TEST_F(ReportTranslationTest, AdviceIsTranslated)
{
    Apply(L"text " + ProgramName() + L" 18 \"Close the other window first.\"");
    IVaultSessionPtr session;
    ASSERT_TRUE(App().OpenVaultConnection(session));
    // E_KIV_FILE_SHARE_ERROR is one of the advice codes, so the session's text plays no part. The
    // context comes through TranslateText and stays in English, because no entry is given for it.
    App().ReportVaultError(session, _com_error(E_KIV_FILE_SHARE_ERROR), TranslateText(Txt::CheckOutError));
    ExpectMessage(L"Error checking out file.\nClose the other window first.");
}

// ---------------------------------------------------------------------------
// GetErrorMessage

struct MessageCase {
    const char* name;
    // Unsigned, so that codes above 0x7FFFFFFF can be written as plain hex; the test casts each
    // one to HRESULT.
    unsigned long hr;
    const wchar_t* text;   // null: the system's message for hr
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ErrorMessageTest : public VaultAppTest, public ::testing::WithParamInterface<MessageCase> {};

// Without a language service every text is its English default.
TEST_P(ErrorMessageTest, EnglishWithoutALanguageService)
{
    const MessageCase& c = GetParam();
    // With the language service's class unregistered, every lookup falls back to the table's
    // built-in English text.
    Vault().SetClassRegistered(L"LanguageService", false);
    const HRESULT hr = static_cast<HRESULT>(c.hr);
    // Starts with "previous" to show that the call replaces the whole content rather than
    // appending to it.
    _bstr_t out(L"previous");
    const _bstr_t& returned = GetErrorMessage(hr, out);
    // The result is a reference to the very _bstr_t that was passed in, so the check compares
    // addresses.
    EXPECT_EQ(&out, &returned);
    EXPECT_EQ(std::wstring(c.text ? c.text : SystemMessage(hr).c_str()), std::wstring(out));
    ExpectNoMessage();
}

// The Internet codes without their own text report their low 16 bits: 0x80072EE0 gives 12000 and
// 0x80072FA0 gives 12192. The archive codes report their offset from 0x80040432, so 0x800404C4
// gives 146. Empty entries and codes outside every range expect the system's message.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorMessageTest,
    ::testing::Values(
        MessageCase{"Success", 0x00000000, L"The method was successfully executed."},
        MessageCase{"Unspecified", 0x80004005, L"An unspecified error occurred."},
        MessageCase{"Unexpected", 0x8000FFFF, L"An unspecified error occurred."},
        MessageCase{"LoginFailed", 0x80040200, L"Login failed because of an invalid user name or password."},
        MessageCase{"FirstOfTheRange", 0x80040201, L"The program used an object without initializing it properly first."},
        MessageCase{"LastOfTheRange", 0x800404D5, L"The file that you are trying to access is currently placed in cold storage."},
        MessageCase{"SecondDatabaseCode", 0x80040221,
                    L"Could not open database. This could happen if the network connection is broken or if the database "
                    L"has been removed."},
        MessageCase{"DatabaseServer", 0x80040220,
                    L"The MIRABOND VANTRY Database Server cannot be found.\nMake Sure the service is installed and "
                    L"started."},
        MessageCase{"DataSource", 0x80040222, L"The ODBC data source was not found."},
        MessageCase{"SqlServerVersion", 0x8004027C,
                    L"The SQL Server version is not supported by Quarvel.\n\nSupported versions:\n"
                    L"  SQL Server 2019 or later.\n  For SQL Server 2019 Cumulative Update 22 or later."},
        MessageCase{"FormatRouter", 0x8004027D, L"E_KIV_GET_KIVFORMATROUTER"},
        MessageCase{"OperatingSystem", 0x800402D3,
                    L"The operating system version is not supported\nThe following is the minimum requirement:\n"
                    L"Windows XP Service Pack 2\nWindows Server 2003 Service Pack 1"},
        MessageCase{"Platform", 0x80040312,
                    L"MIRABOND file is updated for compatibility with the OMNIFORGE platform."},
        MessageCase{"QuotedText", 0x800402FF, L"\"Independent\" type Revision setting is used in the Drawing"},
        MessageCase{"SameIdFirstDefault", 0x800402DE, L"Item has to be checked out to perform this operation."},
        MessageCase{"SameIdSecondDefault", 0x800402E0, L"The object does not reference to the latest version."},
        MessageCase{"ArchiveFirst", 0x80040432, L"Archive server revision control error 0 (0x080040432)"},
        MessageCase{"ArchiveLast", 0x800404C4, L"Archive server revision control error 146 (0x0800404C4)"},
        MessageCase{"AfterTheArchiveStretch", 0x800404C5,
                    L"The Archive Server client machine is not member of the required network domain."},
        MessageCase{"InternetNameNotResolved", 0x80072EE7, L"The server name could not be resolved."},
        MessageCase{"InternetConnectionLost", 0x80072F83, L"The Internet connection has been lost"},
        MessageCase{"InternetOther", 0x80072EE1, L"A WinINet error occured (code=12001)."},
        MessageCase{"InternetFirst", 0x80072EE0, L"A WinINet error occured (code=12000)."},
        MessageCase{"InternetLast", 0x80072FA0, L"A WinINet error occured (code=12192)."},
        MessageCase{"AfterTheInternetRange", 0x80072FA1, nullptr},
        MessageCase{"EmptyEntry", 0x80040217, nullptr},
        MessageCase{"EmptyEntryAfterTheTable", 0x80040313, nullptr},
        MessageCase{"BelowTheRange", 0x800401FF, nullptr},
        MessageCase{"OutsideEverything", 0x80070005, nullptr}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

using TranslatedErrorMessageTest = VaultAppTest;

// Texts come from the section of their row and with the caller's arguments.
TEST_F(TranslatedErrorMessageTest, RowsAskTheirSectionForTheirId)
{
    // Each statement gives a section, a group, an id and a text. "%args%" marks where the caller's
    // arguments go, so "K183 %args%" becomes "K183 A, B".
    Apply(L"sectiontext KivInterface ErrorCodes 8 \"K8\"\n"
          L"sectiontext KivInterface ErrorCodes 207 \"K207\"\n"
          L"sectiontext Database \"Error Messages\" 207 \"D207\"\n"
          L"sectiontext KivInterface ErrorCodes 285 \"K285\"\n"
          L"sectiontext KivInterface ErrorCodes 2 \"K2\"\n"
          L"sectiontext KivInterface ErrorCodes 183 \"K183 %args%\"\n"
          L"sectiontext KivInterface ErrorCodes 196 \"K196\"\n"
          L"sectiontext KivInterface ErrorCodes 274 \"K274 %args%\"\n"
          L"sectiontext RefDlg TS 388 \"R388 %args%\"\n"
          L"sectiontext KivInterface ErrorCodes 66 \"K66 %args%\"");
    // Codes that share an id get the same text: 0x80040206 and 0x80040221 both give K8. 0x80040220
    // reads id 207 from the Database section, not from KivInterface. The SQL and operating-system
    // rows join two table texts with fixed lines.
    const struct {
        unsigned long hr;
        const wchar_t* text;
    } cases[] = {
        {0x80040206, L"K8"},
        {0x80040221, L"K8"},
        {0x80040220, L"D207"},
        {0x800402DE, L"K285"},
        {0x800402E0, L"K285"},
        {0x80040200, L"K2"},
        {0x80040243, L"K2"},
        {0x8004027D, L"E_KIV_GET_KIVFORMATROUTER"},
        {0x8004027C,
         L"K183 A, B\n\nK196\n  SQL Server 2019 or later.\n  For SQL Server 2019 Cumulative Update 22 or later."},
        {0x800402D3, L"K274 A, B\nWindows XP Service Pack 2\nWindows Server 2003 Service Pack 1"},
        {0x80040312, L"R388 A, B"},
        {0x80004005, L"K66 A, B"},
        // A row the language service lacks keeps its English default.
        {0x80040213, L"The file could not be found."},
    };
    const _bstr_t arguments(L"A, B");
    for (const auto& c : cases) {
        _bstr_t out;
        // The arguments are passed by pointer and replace %args% in every row that has it.
        GetErrorMessage(static_cast<HRESULT>(c.hr), out, &arguments);
        EXPECT_EQ(std::wstring(c.text), std::wstring(out)) << std::hex << c.hr;
    }
    // Without arguments the sections open plainly.
    _bstr_t out;
    GetErrorMessage(static_cast<HRESULT>(0x80004005), out);
    // Without arguments %args% becomes empty, which leaves the trailing space of "K66 ".
    EXPECT_STREQ(L"K66 ", out);
    // Shows that the texts came through the language strings object being opened, and not from the
    // English defaults.
    EXPECT_FALSE(Calls(L"ILanguageStrings.Open").empty());
}

TEST(SupportedOsListTest, AppendsTheTwoSystems)
{
    // The list starts with an entry of its own, which shows that GetSupportedOsList appends to the
    // list instead of clearing it.
    Lst<_bstr_t> list;
    list.AddTail(_bstr_t(L"first"));
    GetSupportedOsList(list);
    std::vector<std::wstring> lines;
    // GetNext returns the current entry and advances the position. The position becomes null after
    // the last entry, which ends the loop.
    for (POSITION position = list.GetHeadPosition(); position;)
        lines.emplace_back(static_cast<const wchar_t*>(list.GetNext(position)));
    const std::vector<std::wstring> expected = {L"first", L"Windows XP Service Pack 2",
                                                L"Windows Server 2003 Service Pack 1"};
    EXPECT_EQ(expected, lines);
}

} // namespace
