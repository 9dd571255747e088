// The query gate, the modified-dates batch, error texts and the language
// service of the stand-in vault client.
#include <cwchar>

#include "standin_test_support.h"

using ::testing::HasSubstr;

namespace {

// The rows of every result set, one text per set: "name|folder|yyyy-mm-dd hh:mm:ss|skip;..."
std::vector<std::wstring> ReadSets(IUnknown* result)
{
    std::vector<std::wstring> sets;
    // A result that is not a recordset gives an empty vector.
    IVaultRecordsetPtr rows(result);
    if (!rows)
        return sets;
    while (true) {
        std::wstring set;
        VARIANT_BOOL has = VARIANT_FALSE;
        // Stops at the first failing NextRow as well as at the end of the rows.
        while (rows->NextRow(&has) == S_OK && has == VARIANT_TRUE) {
            SYSTEMTIME st{};
            VariantTimeToSystemTime(rows->GetDate(3), &st);
            wchar_t date[32];
            wsprintfW(date, L"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                      st.wSecond);
            // GetBool returns a VARIANT_BOOL, so true prints as -1 and false as 0.
            set += std::wstring(rows->GetString(1)) + L"|" + std::wstring(rows->GetString(2)) + L"|" + date + L"|" +
                   std::to_wstring(rows->GetBool(4)) + L";";
        }
        sets.push_back(set);
        VARIANT_BOOL more = VARIANT_FALSE;
        // Every set is pushed even when empty, then NextResultSet decides whether to go on. A
        // recordset therefore yields at least one entry.
        rows->NextResultSet(&more);
        if (more != VARIANT_TRUE)
            break;
    }
    return sets;
}

} // namespace

class SqlTest : public StandInTest {
protected:
    // Connects into the caller's session pointer, logs in and passes the three authorisation
    // numbers in order, since ExecuteSql is refused without them. EXPECT is used instead of
    // ASSERT, which cannot appear in a function returning a value.
    IVaultSqlQueryPtr OpenQuery(IVaultSessionPtr& session)
    {
        session = Connect();
        LogIn(session);
        IVaultQueryGatePtr gate(session);
        EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation1), S_OK);
        EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation2), S_OK);
        EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation3), S_OK);
        return IVaultSqlQueryPtr(session);
    }
    static const wchar_t kBatch[];
};

// The batch runs Init, three Pops and the dates call with an id and the number 7, then Cleanup.
// The quote in o'x.dwg is doubled. Lines end in a bare "\n" with none after the last one; the
// wrong-form test depends on all of this.
const wchar_t SqlTest::kBatch[] = L"Exec Doc_Init_GMDM_Temp\n"
                                  L"Exec Doc_Pop_GMDM_Temp 'A.dwg', '\\'\n"
                                  L"Exec Doc_Pop_GMDM_Temp 'b.dwg', '\\SUB\\'\n"
                                  L"Exec Doc_Pop_GMDM_Temp 'o''x.dwg', '\\'\n"
                                  L"Exec Doc_GetModifiedDateMultiple '0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9', 7\n"
                                  L"Exec Doc_Cleanup_GMDM_Temp";

TEST_F(SqlTest, GateTakesTheThreeNumbersInOrderAndNeverJournalsThem)
{
    IVaultSessionPtr session = Connect();
    LogIn(session);
    IVaultQueryGatePtr gate(session);
    IVaultSqlQueryPtr query(session);
    IUnknown* result = nullptr;
    // Before any authorisation the batch is refused.
    EXPECT_EQ(query->raw_ExecuteSql(_bstr_t(kBatch), &result), E_KIV_PERMISSION_DENIED);
    // The numbers must come in order. Passing the second first is refused, and the journal logs it
    // as "#1 refused", meaning position 1 was expected.
    EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation2), E_KIV_PERMISSION_DENIED);
    EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation1), S_OK);
    EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation2), S_OK);
    EXPECT_EQ(gate->raw_Authorize(VaultClientDefaults::QueryAuthorisation3), S_OK);
    EXPECT_EQ(query->raw_ExecuteSql(_bstr_t(kBatch), &result), S_OK);
    result->Release();
    // The journal names each number only by its position and outcome.
    EXPECT_EQ(Calls(L"IVaultQueryGate"),
              (std::vector<std::wstring>{L"IVaultQueryGate.Authorize(#1 refused) -> 0x80040203",
                                         L"IVaultQueryGate.Authorize(#1 accepted) -> 0x00000000",
                                         L"IVaultQueryGate.Authorize(#2 accepted) -> 0x00000000",
                                         L"IVaultQueryGate.Authorize(#3 accepted) -> 0x00000000"}));
    // No journal entry may contain the decimal text of either secret number.
    for (long secret : {VaultClientDefaults::QueryAuthorisation1, VaultClientDefaults::QueryAuthorisation2})
        for (const std::wstring& entry : vault->Journal())
            EXPECT_EQ(entry.find(std::to_wstring(secret)), std::wstring::npos);
}

TEST_F(SqlTest, BatchGivesEmptySetsThenOneRowPerKnownFile)
{
    // A check-out here does not drop the file's row; it sets the row's skip column to true, -1.
    vault->Apply(L"vault Demo\nfile \\a.dwg\ncheckout");  // checked out here: skipped
    IVaultSessionPtr session;
    IVaultSqlQueryPtr query = OpenQuery(session);
    IUnknownPtr result = query->ExecuteSql(kBatch);
    std::vector<std::wstring> sets = ReadSets(result);
    // Cleanup adds no set, so the six statements give five sets.
    ASSERT_EQ(sets.size(), 5u);  // Init, three Pops, the dates
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(sets[i], L"");
    // Rows come only for files the vault knows, so o'x.dwg gives none. Name and folder come back
    // as the batch spelled them, "A.dwg" and "\SUB\".
    EXPECT_EQ(sets[4], L"A.dwg|\\|2024-03-03 10:00:00|-1;b.dwg|\\SUB\\|2024-04-02 08:00:00|0;");
    // The vault keeps the last batch text exactly as sent.
    EXPECT_EQ(vault->Query(L"sql"), kBatch);

    // The skip flag can be any raw value.
    vault->Apply(L"vault Demo\nfile \\sub\\b.dwg skip=1\nsql emptysets=no");
    result = query->ExecuteSql(kBatch);
    EXPECT_EQ(ReadSets(result), (std::vector<std::wstring>{L"A.dwg|\\|2024-03-03 10:00:00|-1;b.dwg|\\SUB\\|2024-04-02 08:00:00|1;"}));
}

// What a benchmark reads to split its times: the ticks spent inside the
// stand-in, each outermost call counted once (a journaled QueryInterface runs
// its journal entry inside it), AddRef not at all.
TEST_F(SqlTest, TimeInsideCountsEachOutermostCallOnce)
{
    // swscanf returns 2 only when both the tick and call counts were parsed.
    auto inside = [&] {
        unsigned long long ticks = 0, calls = 0;
        EXPECT_EQ(std::swscanf(vault->Query(L"inside").c_str(), L"ticks=%llu calls=%llu", &ticks, &calls), 2);
        return std::make_pair(ticks, calls);
    };
    IVaultSessionPtr session = Connect();
    const auto before = inside();
    IUnknown* query = nullptr;
    // One journaled QueryInterface counts as one call, and the ticks grow.
    ASSERT_EQ(session->QueryInterface(__uuidof(IVaultSqlQuery), reinterpret_cast<void**>(&query)), S_OK);
    // The AddRef is not counted, so the difference stays 1.
    query->AddRef();
    const auto queried = inside();
    EXPECT_EQ(queried.second - before.second, 1u);
    EXPECT_GT(queried.first, before.first);
    query->Release();
    query->Release();
    // Each Release counts as one call.
    EXPECT_EQ(inside().second - queried.second, 2u);
}

TEST_F(SqlTest, BatchesOfTheWrongFormAreRefused)
{
    IVaultSessionPtr session;
    IVaultSqlQueryPtr query = OpenQuery(session);
    const HRESULT syntax = static_cast<HRESULT>(0x80040E14UL);
    const HRESULT badId = static_cast<HRESULT>(0x80040241UL);
    std::wstring good = kBatch;
    // Replaces only the first occurrence of from. For "\n", that is only the break after the Init
    // line.
    auto replace = [&](const std::wstring& from, const std::wstring& to) {
        std::wstring copy = good;
        copy.replace(copy.find(from), from.size(), to);
        return copy;
    };
    struct Case {
        std::wstring batch;
        HRESULT hr;
    } cases[] = {
        {good + L"\n", syntax},
        {replace(L"\n", L"\r\n"), syntax},
        {replace(L"Doc_Init_GMDM_Temp\n", L""), syntax},
        {replace(L"'A.dwg', '\\'", L"'A.dwg'"), syntax},
        {replace(L"0A1B2C3D", L"0a1b2c3d"), badId},
        {replace(L"', 7", L"', 8"), badId},
        {replace(L"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9", L"00000000-0000-0000-0000-000000000000"), S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.batch.begin(), c.batch.end()));
        IUnknown* result = nullptr;
        EXPECT_EQ(query->raw_ExecuteSql(_bstr_t(c.batch.c_str()), &result), c.hr);
        // Any result handed back is released, whatever the HRESULT.
        if (result)
            result->Release();
    }
}

// Each cell of the rows of the last result set, read as the xref check reads
// them (GetString 1 and 2, GetDate 3, GetBool 4): the value, or "!0x........"
// for a failed read. "name|folder|date|flag;" per row.
std::wstring ReadCellsOfLastSet(IUnknown* result)
{
    IVaultRecordsetPtr rows(result);
    std::wstring set;
    VARIANT_BOOL more = VARIANT_TRUE;
    // Each pass clears the text and reads one set, so only the last set's cells are returned.
    while (more == VARIANT_TRUE) {   // the last set
        set.clear();
        VARIANT_BOOL has = VARIANT_FALSE;
        while (rows->raw_NextRow(&has) == S_OK && has == VARIANT_TRUE) {
            auto failed = [](HRESULT hr) {
                wchar_t text[16];
                wsprintfW(text, L"!0x%08X", static_cast<unsigned>(hr));
                return std::wstring(text);
            };
            for (long column = 1; column <= 2; ++column) {
                BSTR text = nullptr;
                const HRESULT hr = rows->raw_GetString(column, &text);
                // A successful read that gives a null BSTR is shown as "(null)", distinct from an
                // empty string.
                set += SUCCEEDED(hr) ? std::wstring(text ? text : L"(null)") : failed(hr);
                SysFreeString(text);
                set += L"|";
            }
            DATE date = 0;
            HRESULT hr = rows->raw_GetDate(3, &date);
            if (SUCCEEDED(hr)) {
                SYSTEMTIME st{};
                VariantTimeToSystemTime(date, &st);
                wchar_t text[32];
                wsprintfW(text, L"%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour,
                          st.wMinute, st.wSecond);
                set += text;
            } else {
                set += failed(hr);
            }
            VARIANT_BOOL flag = 0;
            hr = rows->raw_GetBool(4, &flag);
            // to_wstring of a VARIANT_BOOL prints -1 for true.
            set += L"|" + (SUCCEEDED(hr) ? std::to_wstring(flag) : failed(hr)) + L";";
        }
        more = VARIANT_FALSE;
        rows->raw_NextResultSet(&more);
    }
    return set;
}

TEST_F(SqlTest, DescribedRowsOfAnyShapeFollowTheVaultsOwnAndConvertWhenRead)
{
    // The vault's own rows come first, then the described rows. A string date "yesterday" gives
    // mismatch. i:45000 read as a date is 2023-03-15. A null name gives mismatch, while an empty
    // folder reads as "". r:2.5 read as a flag is -1. Missing cells give badIndex.
    vault->Apply(LR"(sql emptysets=no
sqlrow s:x.dwg s:\ s:yesterday b:yes
sqlrow s:A.dwg s:\SUB\ i:45000 i:1
sqlrow null empty d:2024-05-01T10:00:00 r:2.5
sqlrow s:only.dwg
sqlrow)");
    IVaultSessionPtr session;
    IVaultSqlQueryPtr query = OpenQuery(session);
    IUnknownPtr result = query->ExecuteSql(kBatch);
    const std::wstring mismatch = L"!0x80020005";
    const std::wstring badIndex = L"!0x8002000B";
    EXPECT_EQ(ReadCellsOfLastSet(result),
              L"A.dwg|\\|2024-03-03 10:00:00|0;"
              L"b.dwg|\\SUB\\|2024-04-02 08:00:00|0;"
              L"x.dwg|\\|" + mismatch + L"|-1;"
              L"A.dwg|\\SUB\\|2023-03-15 00:00:00|1;" +
                  mismatch + L"||2024-05-01 10:00:00|-1;"
              L"only.dwg|" + badIndex + L"|" + badIndex + L"|" + badIndex + L";" +
                  badIndex + L"|" + badIndex + L"|" + badIndex + L"|" + badIndex + L";");

    // Without the vault's own rows only the described ones come; without
    // those the answer holds no row at all.
    Load(std::wstring(kDemoVault) + L"sql emptysets=no vaultrows=no\nsqlrow s:a.dwg s:\\ empty b:no\n");
    // A fresh session and authorisation are opened against the reloaded vault.
    query = OpenQuery(session);
    result = query->ExecuteSql(kBatch);
    EXPECT_EQ(ReadCellsOfLastSet(result), L"a.dwg|\\|1899-12-30 00:00:00|0;");
    Load(std::wstring(kDemoVault) + L"sql vaultrows=no\n");
    query = OpenQuery(session);
    result = query->ExecuteSql(kBatch);
    // With empty sets kept and no rows of either kind, the last set is empty.
    EXPECT_EQ(ReadCellsOfLastSet(result), L"");
}

TEST_F(StandInTest, ErrorTextsComeFromTheDescriptionOrTheDefault)
{
    // One code gets a described text; the other gets a null text.
    vault->Apply(L"errortext 0x80040212 \"Held by another user.\"\nerrortext 0x80040213 (null)");
    IVaultSessionPtr session = Connect();
    IVaultSession2Ptr second(session);
    EXPECT_EQ(std::wstring(session->GetErrorText(static_cast<HRESULT>(0x80040212UL), 0)), L"Held by another user.");
    // A non-null sentinel that proves a null description is written as null with S_OK.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(second->raw_GetErrorText(static_cast<HRESULT>(0x80040213UL), 0, &text), S_OK);
    EXPECT_EQ(text, nullptr);
    // A code with no description gets the default text built from its hex value.
    EXPECT_EQ(std::wstring(second->GetErrorText(E_FAIL, 0)), L"Vault client error 0x80004005.");
    // The journal tells the two session interfaces apart.
    EXPECT_EQ(Calls(L"IVaultSession2.GetErrorText").size(), 2u);
    EXPECT_EQ(Calls(L"IVaultSession.GetErrorText").size(), 1u);
}

class LanguageTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // The module table gets text 62, with a %s, and an empty text 3. One section gets text 30,
        // holding an %args% placeholder.
        vault->Apply(LR"(text QuarvelAcad 62 "Check out '%s' (translated)?"
text QuarvelAcad 3 ""
sectiontext KivInterface ErrorCodes 30 "Translated error [%args%]")");
    }

    // The held object, as the add-in makes it.
    ILanguageStringsPtr Held()
    {
        // Created as IUnknown and run with OleRun before the query for ILanguageStrings. The smart
        // pointer holds its own reference, so the raw one is released.
        IUnknown* unknown = nullptr;
        EXPECT_EQ(CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)),
                  S_OK);
        EXPECT_EQ(OleRun(unknown), S_OK);
        ILanguageStringsPtr strings(unknown);
        unknown->Release();
        return strings;
    }
};

TEST_F(LanguageTest, ModuleTableAnswersItsTextsAndFailsForOthers)
{
    ILanguageStringsPtr strings = Held();
    EXPECT_EQ(strings->raw_Open(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"QuarvelAcad")), S_OK);
    EXPECT_EQ(std::wstring(strings->GetString(62)), L"Check out '%s' (translated)?");
    // An empty text is returned as an empty string, not as a failure.
    EXPECT_EQ(std::wstring(strings->GetString(3)), L"");
    BSTR text = nullptr;
    EXPECT_TRUE(FAILED(strings->raw_GetString(10, &text)));
    // Another application's name opens nothing.
    EXPECT_EQ(strings->raw_Open(_bstr_t(L"Other"), _bstr_t(L"QuarvelAcad")), S_FALSE);
    EXPECT_TRUE(FAILED(strings->raw_GetString(62, &text)));
}

TEST_F(LanguageTest, OpenFailureLeavesTheObjectUnopenedAndSFalseStillOpens)
{
    // The first Open fails once. From the second call on, Open reports S_FALSE while still doing
    // its work.
    vault->Apply(L"fault ILanguageStrings.Open hr=E_FAIL once\nfault ILanguageStrings.Open hr=S_FALSE from=2");
    ILanguageStringsPtr strings = Held();
    EXPECT_EQ(strings->raw_Open(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"QuarvelAcad")), E_FAIL);
    BSTR text = nullptr;
    // GetString before any successful Open is refused with E_UNEXPECTED.
    EXPECT_EQ(strings->raw_GetString(62, &text), E_UNEXPECTED);
    EXPECT_EQ(strings->raw_Open(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"QuarvelAcad")), S_FALSE);
    EXPECT_EQ(std::wstring(strings->GetString(62)), L"Check out '%s' (translated)?");
    // The rule fires only when the argument equals 62.
    vault->Apply(L"fault ILanguageStrings.GetString hr=E_OUTOFMEMORY arg==62");
    EXPECT_EQ(strings->raw_GetString(62, &text), E_OUTOFMEMORY);
    EXPECT_EQ(strings->raw_GetString(620, &text), TYPE_E_ELEMENTNOTFOUND);  // no such id, not the rule
}

TEST_F(LanguageTest, SectionObjectsOpenSectionsWithAndWithoutArguments)
{
    ILanguageStringsEx* ex = nullptr;
    ASSERT_EQ(CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ILanguageStringsEx),
                               reinterpret_cast<void**>(&ex)),
              S_OK);
    // Only the next OpenWithArguments fails.
    vault->Apply(L"fault ILanguageStringsEx.OpenWithArguments hr=E_FAIL once");
    EXPECT_EQ(ex->raw_OpenWithArguments(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"KivInterface"), _bstr_t(L"x")), E_FAIL);
    BSTR text = nullptr;
    // After the failed open the text stays null; the HRESULT is not checked.
    ex->raw_GetSectionString(30, _bstr_t(L"ErrorCodes"), &text);
    EXPECT_EQ(text, nullptr);
    // The third argument replaces %args% in section texts.
    EXPECT_EQ(ex->raw_OpenWithArguments(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"KivInterface"), _bstr_t(L"file.dwg")),
              S_OK);
    EXPECT_EQ(std::wstring(ex->GetSectionString(30, L"ErrorCodes")), L"Translated error [file.dwg]");
    // A missing id in an open section gives S_FALSE with a null text, unlike the failure a missing
    // module text gives.
    EXPECT_EQ(ex->raw_GetSectionString(31, _bstr_t(L"ErrorCodes"), &text), S_FALSE);
    EXPECT_EQ(text, nullptr);
    ex->Release();

    ILanguageStrings* plain = nullptr;
    ASSERT_EQ(CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ILanguageStrings),
                               reinterpret_cast<void**>(&plain)),
              S_OK);
    // A module with no texts opens with S_FALSE.
    EXPECT_EQ(plain->raw_Open(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"Database")), S_FALSE);
    EXPECT_EQ(plain->raw_Open(_bstr_t(L"MIRABOND VANTRY"), _bstr_t(L"KivInterface")), S_OK);
    // The section name matches without case. Opened without arguments, %args% becomes empty.
    EXPECT_EQ(std::wstring(plain->GetSectionString(30, L"errorcodes")), L"Translated error []");
    plain->Release();
    // Creation for one requested interface can fail alone.
    vault->Apply(L"fault Create.LanguageService arg==ILanguageStrings hr=E_OUTOFMEMORY");
    plain = nullptr;
    EXPECT_EQ(CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ILanguageStrings),
                               reinterpret_cast<void**>(&plain)),
              E_OUTOFMEMORY);
    ASSERT_EQ(CoCreateInstance(__uuidof(LanguageService), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ILanguageStringsEx),
                               reinterpret_cast<void**>(&ex)),
              S_OK);
    ex->Release();
    // Creations are journaled in order with the requested interface, and the injected failure is
    // marked as such.
    EXPECT_EQ(Calls(L"Create.LanguageService"),
              (std::vector<std::wstring>{L"Create.LanguageService(ILanguageStringsEx) -> 0x00000000",
                                         L"Create.LanguageService(ILanguageStrings) -> 0x00000000",
                                         L"Create.LanguageService(ILanguageStrings) -> 0x8007000E (injected)",
                                         L"Create.LanguageService(ILanguageStringsEx) -> 0x00000000"}));
}
