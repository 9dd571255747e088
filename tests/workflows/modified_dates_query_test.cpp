// Modified-dates query: the batch text, the vault connection of an xref
// check, and the batch run through the stand-in vault client's strict
// executor with its rows read back.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "VaultAppFixture.h"
#include "VaultTestSupport.h"
#include "framework/QuarvelAcadApp.h"
#include "workflows/ModifiedDatesQuery.h"

using namespace vaulttest;

namespace {

const wchar_t kZeroView[] = L"00000000-0000-0000-0000-000000000000";

// ------------------------------------------------------------ Pop lines

struct RowCase {
    std::string label;
    std::wstring path;
    std::wstring line;
};

// Lets gtest print a failing parameter as its label instead of as raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.label; }

class AppendModifiedDateRowTest : public testing::TestWithParam<RowCase> {};

// The stream already holds "before\n", which checks that the row is appended after existing text
// without changing it.
TEST_P(AppendModifiedDateRowTest, WritesNameThenFolderInQuotedLiterals)
{
    const RowCase& c = GetParam();
    std::wostringstream stream;
    stream << L"before\n";
    AppendModifiedDateRow(stream, c.path);
    EXPECT_EQ(L"before\n" + c.line, stream.str());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AppendModifiedDateRowTest,
    testing::Values(
        RowCase{"FileInRootHasSingleBackslashFolder", L"\\a.dwg", L"Exec Doc_Pop_GMDM_Temp 'a.dwg', '\\'\n"},
        RowCase{"FolderBeginsAndEndsWithBackslash", L"\\sub\\x.dwg", L"Exec Doc_Pop_GMDM_Temp 'x.dwg', '\\sub\\'\n"},
        RowCase{"DeepFolderWithBlank", L"\\a\\b c\\x y.dwg",
                L"Exec Doc_Pop_GMDM_Temp 'x y.dwg', '\\a\\b c\\'\n"},
        RowCase{"QuoteInNameDoubled", L"\\sub\\o'b.dwg", L"Exec Doc_Pop_GMDM_Temp 'o''b.dwg', '\\sub\\'\n"},
        RowCase{"QuotesInFolderAndNameDoubled", L"\\it's\\'q''.dwg",
                L"Exec Doc_Pop_GMDM_Temp '''q''''.dwg', '\\it''s\\'\n"},
        RowCase{"StatementInNameStaysInsideLiteral", L"\\x', '\\'; Exec Doc_Cleanup_GMDM_Temp --.dwg",
                L"Exec Doc_Pop_GMDM_Temp '''; Exec Doc_Cleanup_GMDM_Temp --.dwg', '\\x'', ''\\'\n"},
        RowCase{"PercentSignsAreNotFormats", L"\\100%s\\x%d%n.dwg",
                L"Exec Doc_Pop_GMDM_Temp 'x%d%n.dwg', '\\100%s\\'\n"},
        RowCase{"NothingButQuotesEscapedNoPrefix", L"\\Pl\u00e4ne\\\u00dcbersicht \"A\".dwg",
                L"Exec Doc_Pop_GMDM_Temp '\u00dcbersicht \"A\".dwg', '\\Pl\u00e4ne\\'\n"}),
    [](const testing::TestParamInfo<RowCase>& info) { return info.param.label; });

// ------------------------------------------------------------ whole batch

struct BatchCase {
    // Test name and printed label of the case.
    std::string label;
    // Vault-relative paths the batch asks about, one Pop line each.
    VaultRelativePathSet files;
    // Item id passed as the last argument of Doc_GetModifiedDateMultiple.
    int id;
    const wchar_t* desktopIni;   // content of the root's desktop.ini; null: no file
    // Expected batch text, compared whole.
    std::wstring batch;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.label; }

class BuildModifiedDatesSqlTest : public testing::TestWithParam<BatchCase> {};

// Each case gets a fresh temp folder, so a desktop.ini left by one case cannot leak into another.
TEST_P(BuildModifiedDatesSqlTest, GivesTheExactBatch)
{
    const BatchCase& c = GetParam();
    TempFolder root;
    if (c.desktopIni)
        root.WriteFile(L"desktop.ini", c.desktopIni);
    const std::wstring batch = QuarvelAcadApp::BuildModifiedDatesSql(root.Path().c_str(), c.id, c.files);
    EXPECT_EQ(c.batch, batch);
    // The desktop.ini cases are written with CRLF, yet no carriage return may reach the batch.
    EXPECT_EQ(std::wstring::npos, batch.find(L'\r'));
    // The same root given with its trailing backslash reads the same view id.
    EXPECT_EQ(batch, QuarvelAcadApp::BuildModifiedDatesSql((root.Path() + L"\\").c_str(), c.id, c.files));
}

// Every batch has the same shape: Init, one Pop line per file, GetModifiedDateMultiple with the
// view id and id, then Cleanup with no final newline. In the second case the expected Pop lines
// follow whole paths compared by code unit (\B < \_ < \a < \sub\X < \sub\x), and both letter-case
// variants are kept. A ViewID that is missing or unreadable gives the zero view; a readable one is
// sent upper case without braces.
INSTANTIATE_TEST_SUITE_P(
    Batches, BuildModifiedDatesSqlTest,
    testing::Values(
        BatchCase{"RootWithoutDesktopIni", {L"\\a.dwg", L"\\sub\\o'b.dwg"}, 7, nullptr,
                  L"Exec Doc_Init_GMDM_Temp\n"
                  L"Exec Doc_Pop_GMDM_Temp 'a.dwg', '\\'\n"
                  L"Exec Doc_Pop_GMDM_Temp 'o''b.dwg', '\\sub\\'\n"
                  L"Exec Doc_GetModifiedDateMultiple '00000000-0000-0000-0000-000000000000', 7\n"
                  L"Exec Doc_Cleanup_GMDM_Temp"},
        BatchCase{"CaseVariantsBothSentUpperFirstAndNegativeId",
                  {L"\\sub\\x.dwg", L"\\sub\\X.dwg", L"\\a.dwg", L"\\_u.dwg", L"\\B.dwg"}, -1, nullptr,
                  L"Exec Doc_Init_GMDM_Temp\n"
                  L"Exec Doc_Pop_GMDM_Temp 'B.dwg', '\\'\n"
                  L"Exec Doc_Pop_GMDM_Temp '_u.dwg', '\\'\n"
                  L"Exec Doc_Pop_GMDM_Temp 'a.dwg', '\\'\n"
                  L"Exec Doc_Pop_GMDM_Temp 'X.dwg', '\\sub\\'\n"
                  L"Exec Doc_Pop_GMDM_Temp 'x.dwg', '\\sub\\'\n"
                  L"Exec Doc_GetModifiedDateMultiple '00000000-0000-0000-0000-000000000000', -1\n"
                  L"Exec Doc_Cleanup_GMDM_Temp"},
        BatchCase{"ViewIdOfRootUpperCaseWithoutBraces", {L"\\d\\e.dwg"}, 2147483647,
                  L"[Quarvel]\r\nVaultID={11111111-2222-3333-4444-555555555555}\r\n"
                  L"ViewID={5d1c0e7a-93b2-4f6e-a0c4-1b2d3e4f5a6b}\r\n",
                  L"Exec Doc_Init_GMDM_Temp\n"
                  L"Exec Doc_Pop_GMDM_Temp 'e.dwg', '\\d\\'\n"
                  L"Exec Doc_GetModifiedDateMultiple '5D1C0E7A-93B2-4F6E-A0C4-1B2D3E4F5A6B', 2147483647\n"
                  L"Exec Doc_Cleanup_GMDM_Temp"},
        BatchCase{"DesktopIniWithoutViewId", {L"\\e.dwg"}, 0,
                  L"[Quarvel]\r\nVaultID={11111111-2222-3333-4444-555555555555}\r\n",
                  L"Exec Doc_Init_GMDM_Temp\n"
                  L"Exec Doc_Pop_GMDM_Temp 'e.dwg', '\\'\n"
                  L"Exec Doc_GetModifiedDateMultiple '00000000-0000-0000-0000-000000000000', 0\n"
                  L"Exec Doc_Cleanup_GMDM_Temp"},
        BatchCase{"UnreadableViewId", {L"\\e.dwg"}, 3,
                  L"[Quarvel]\r\nViewID=5d1c0e7a-93b2-x\r\n",
                  L"Exec Doc_Init_GMDM_Temp\n"
                  L"Exec Doc_Pop_GMDM_Temp 'e.dwg', '\\'\n"
                  L"Exec Doc_GetModifiedDateMultiple '00000000-0000-0000-0000-000000000000', 3\n"
                  L"Exec Doc_Cleanup_GMDM_Temp"}),
    [](const testing::TestParamInfo<BatchCase>& info) { return info.param.label; });

// ------------------------------------------------------------ against the stand-in vault

const wchar_t kBetaRoot[] = L"C:\\quarvel-mdq-test\\Beta";
// The view id of kBeta in the form the batch carries it: upper case, no braces.
const wchar_t kBetaViewId[] = L"5D1C0E7A-93B2-4F6E-A0C4-1B2D3E4F5A6B";

// A second vault, its root given with a trailing backslash, whose executor
// accepts only its own view id and session item id.
const wchar_t kBeta[] =
    L"sql strict=yes allowzeroview=no\n"
    L"vault Beta root='C:\\quarvel-mdq-test\\Beta\\' viewid={5d1c0e7a-93b2-4f6e-a0c4-1b2d3e4f5a6b} sessionid=-1\n"
    L"file \\a.dwg\n"
    L"version 1 date=2025-03-04T05:06:08\n"
    L"file '\\sub\\o''b.dwg'\n"
    L"version 1 date=2025-05-06T07:08:10\n"
    L"version 2 date=2025-06-07T08:09:12\n"
    L"file \\sub\\X.dwg skip=-1\n"
    L"version 1 date=2024-12-31T23:59:58\n";

// Date and skip flag of one result row, the third and fourth columns.
struct Row {
    DATE date;
    VARIANT_BOOL skip;
};

// Builds the expected DATE the same way a recordset's dates are compared. A failed conversion
// fails the test and returns 0.
DATE Date(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

// Every row of every result set, keyed by (folder, name) as they came.
std::map<std::pair<std::wstring, std::wstring>, Row> ReadAllRows(IUnknown* result)
{
    // Keyed by (folder, name) as returned, so x.dwg and X.dwg stay separate keys and a duplicate
    // row is reported.
    std::map<std::pair<std::wstring, std::wstring>, Row> rows;
    IVaultRecordsetPtr recordset;
    EXPECT_EQ(S_OK, result->QueryInterface(__uuidof(IVaultRecordset), reinterpret_cast<void**>(&recordset)));
    if (!recordset)
        return rows;
    // Reads every row of the current result set, then moves to the next set; a failing or false
    // NextResultSet ends the read.
    for (;;) {
        VARIANT_BOOL hasRow = VARIANT_FALSE;
        while (SUCCEEDED(recordset->raw_NextRow(&hasRow)) && hasRow == VARIANT_TRUE) {
            const std::wstring name(static_cast<const wchar_t*>(recordset->GetString(1)));
            const std::wstring folder(static_cast<const wchar_t*>(recordset->GetString(2)));
            const Row row{recordset->GetDate(3), recordset->GetBool(4)};
            EXPECT_TRUE(rows.emplace(std::make_pair(folder, name), row).second) << "row twice";
        }
        VARIANT_BOOL more = VARIANT_FALSE;
        if (FAILED(recordset->raw_NextResultSet(&more)) || more != VARIANT_TRUE)
            return rows;
    }
}

// Loads kBeta on top of the base fixture's vaults, then clears the journal so calls made during
// setup are not counted by the tests.
class ModifiedDatesQueryTest : public VaultAppTest {
protected:
    void SetUp() override
    {
        VaultAppTest::SetUp();
        Load(kBeta);
        ClearJournal();
    }
};

// Opens by a subfolder with a trailing backslash. The connection must find vault Beta, take its
// sessionid -1 as id, and report the root without the trailing backslash it was declared with.
TEST_F(ModifiedDatesQueryTest, ConnectionOfTheFolderRunsTheBatchAndGetsRowsAsSent)
{
    std::unique_ptr<XrefVaultConnection> connection =
        App().OpenXrefVaultConnection((std::wstring(kBetaRoot) + L"\\sub\\").c_str());
    ASSERT_TRUE(connection);
    EXPECT_EQ(-1, connection->id);
    EXPECT_EQ(std::wstring(kBetaRoot), std::wstring(connection->rootFolder.GetString()));
    ASSERT_TRUE(connection->session);
    ASSERT_TRUE(connection->sqlQuery);

    // gone.dwg is unknown to the vault, and x.dwg exists only as X.dwg.
    const VaultRelativePathSet files = {L"\\a.dwg", L"\\sub\\o'b.dwg", L"\\sub\\X.dwg", L"\\sub\\x.dwg",
                                        L"\\sub\\gone.dwg"};
    const std::wstring batch = QuarvelAcadApp::BuildModifiedDatesSql(connection->rootFolder, connection->id, files);
    EXPECT_NE(std::wstring::npos,
              batch.find(L"Exec Doc_GetModifiedDateMultiple '" + std::wstring(kBetaViewId) + L"', -1\n"));

    IUnknown* rawResult = nullptr;
    const HRESULT hr = connection->sqlQuery->raw_ExecuteSql(_bstr_t(batch.c_str()), &rawResult);
    // Passing false takes over the reference ExecuteSql returned without adding another.
    IUnknownPtr result(rawResult, false);
    ASSERT_EQ(S_OK, hr) << testing::PrintToString(Calls(L"IVaultSqlQuery.ExecuteSql"));
    EXPECT_EQ(batch, Vault().Query(L"sql"));
    ASSERT_TRUE(result);

    // One row per file the vault knows, name and folder as sent (the quote
    // no longer doubled), both letter-case variants, none for the unknown file.
    const auto rows = ReadAllRows(result);
    using Key = std::pair<std::wstring, std::wstring>;
    // x.dwg is answered from the one vault file \sub\X.dwg, so both spellings carry its date and
    // its skip flag (skip=-1, i.e. VARIANT_TRUE). o'b.dwg carries the date of its latest version,
    // and gone.dwg gets no row.
    ASSERT_EQ(4u, rows.size());
    const std::tuple<Key, DATE, VARIANT_BOOL> expected[] = {
        {{L"\\", L"a.dwg"}, Date(2025, 3, 4, 5, 6, 8), VARIANT_FALSE},
        {{L"\\sub\\", L"o'b.dwg"}, Date(2025, 6, 7, 8, 9, 12), VARIANT_FALSE},
        {{L"\\sub\\", L"X.dwg"}, Date(2024, 12, 31, 23, 59, 58), VARIANT_TRUE},
        {{L"\\sub\\", L"x.dwg"}, Date(2024, 12, 31, 23, 59, 58), VARIANT_TRUE},
    };
    for (const auto& [key, date, skip] : expected) {
        const auto found = rows.find(key);
        ASSERT_NE(rows.end(), found) << testing::PrintToString(key.first + key.second);
        // EXPECT_DOUBLE_EQ allows a few units of rounding, enough for dates built through
        // SystemTimeToVariantTime.
        EXPECT_DOUBLE_EQ(date, found->second.date) << testing::PrintToString(key.second);
        EXPECT_EQ(skip, found->second.skip) << testing::PrintToString(key.second);
    }
    ExpectNoMessage();
}

// ------------------------------------------------------------ failures

struct FailureCase {
    std::string label;
    const wchar_t* statements;   // applied on top of the vaults; null: none
    bool noVaultClient;          // VaultConnection unregistered
    // Folder passed to OpenXrefVaultConnection.
    const wchar_t* folder;       // the drawing's folder
    // Expected ResultCode code; 0 means a _com_error with error is expected instead.
    int resultCode;              // the ResultCode thrown, or 0
    HRESULT error;               // the _com_error thrown when resultCode is 0
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }

class OpenXrefVaultConnectionFailureTest : public ModifiedDatesQueryTest,
                                           public testing::WithParamInterface<FailureCase> {};

// Any returned connection fails the test. The two catch clauses tell a ResultCode apart from a
// _com_error, and the HRESULT is only compared when no ResultCode is expected.
TEST_P(OpenXrefVaultConnectionFailureTest, EndsTheCheckWithItsResultOrVaultError)
{
    const FailureCase& c = GetParam();
    if (c.statements)
        Apply(c.statements);
    if (c.noVaultClient)
        Vault().SetClassRegistered(L"VaultConnection", false);

    int code = 0;
    HRESULT error = S_OK;
    try {
        std::unique_ptr<XrefVaultConnection> connection = App().OpenXrefVaultConnection(c.folder);
        ADD_FAILURE() << "a connection was opened";
    } catch (const ResultCode& thrown) {
        code = thrown.code;
    } catch (const _com_error& thrown) {
        error = thrown.Error();
    }
    EXPECT_EQ(c.resultCode, code);
    if (c.resultCode == 0) {
        EXPECT_EQ(c.error, error);
    }

    // Only the unregistered client shows a message. AcceptKeysLeftByFailedCreations(1) keeps the
    // fixture from counting against the test what the one failed creation left behind.
    if (c.noVaultClient) {
        ExpectMessage(kNoVaultClientText);
        AcceptKeysLeftByFailedCreations(1);
    } else {
        ExpectNoMessage();
    }
}

// Beta's sub folder with a trailing backslash, the folder used by every case that reaches the
// vault.
const wchar_t kBetaSub[] = L"C:\\quarvel-mdq-test\\Beta\\sub\\";

// A folder outside every vault, an offline vault and a missing client all throw code 2, and a
// missing session-info interface throws 3. Failures after that point surface as a _com_error
// carrying their HRESULT; a null session item becomes E_POINTER.
INSTANTIATE_TEST_SUITE_P(
    Failures, OpenXrefVaultConnectionFailureTest,
    testing::Values(
        FailureCase{"FolderInNoVault", nullptr, false, L"C:\\quarvel-mdq-test\\Elsewhere\\", 2, S_OK},
        FailureCase{"VaultOffline", L"vault Beta offline=yes", false, kBetaSub, 2, S_OK},
        FailureCase{"NoVaultClient", nullptr, true, kBetaSub, 2, S_OK},
        FailureCase{"NoSessionInfo", L"fault VaultConnection.QueryInterface arg==IVaultSessionInfo hr=E_NOINTERFACE",
                    false, kBetaSub, 3, S_OK},
        FailureCase{"LoginFails", L"vault Beta login=0x80040200", false, kBetaSub, 0,
                    static_cast<HRESULT>(0x80040200UL)},
        FailureCase{"SessionItemNull", L"fault IVaultSessionInfo.GetSessionItem null", false, kBetaSub, 0,
                    E_POINTER},
        FailureCase{"SessionItemFails", L"fault IVaultSessionInfo.GetSessionItem hr=E_KIV_NOT_LOGGED_IN", false,
                    kBetaSub, 0, E_KIV_NOT_LOGGED_IN},
        FailureCase{"ItemIdFails", L"fault IVaultItem.GetId hr=E_FAIL", false, kBetaSub, 0, E_FAIL},
        FailureCase{"RootFolderFails", L"fault IVaultSession.GetRootFolderPath hr=E_UNEXPECTED", false, kBetaSub,
                    0, E_UNEXPECTED}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

} // namespace
