/*
 * Checks the CString behaviour from atlstr.h that the add-in's code depends on: formatting,
 * replacement, buffer access, clamped searches and substrings, comparison order, concatenation
 * with code-page and case conversion, BSTR allocation and copy independence. Each test builds its
 * own strings and checks contents and lengths, so no state passes between tests and they can run
 * in any order.
 */
#include <atlstr.h>
#include <gtest/gtest.h>
#include <map>

namespace {

TEST(CString, FormatsWithWideRules)
{
    CString s;
    s.Format(L"%s=%d [%08X] %S %%", L"error", -42, 0x8004022Bu, "narrow");
    EXPECT_STREQ(s, L"error=-42 [8004022B] narrow %");
    // Traced: "error=-42 " is 10 characters, "[8004022B] " 11, "narrow " 7 and "%" 1, giving 29.
    EXPECT_EQ(s.GetLength(), 29);
    s.AppendFormat(L" (index=%d)", 7);
    EXPECT_STREQ(s, L"error=-42 [8004022B] narrow % (index=7)");

    // Longer than any small fixed buffer.
    CString longText(L'x', 3000);
    CString formatted;
    formatted.Format(L"<%s>", longText.GetString());
    // 3000 characters plus the two angle brackets give 3002, and the two-character tail shows
    // nothing was cut off.
    EXPECT_EQ(formatted.GetLength(), 3002);
    EXPECT_EQ(formatted.Right(2), L"x>");
}

TEST(CString, ReplacesEveryOccurrenceWithoutRescanningTheReplacement)
{
    // Replace returns the number of matches; the aaa case shows each match is replaced once and
    // the inserted text is not searched again, and an empty search string replaces nothing.
    struct Case {
        const wchar_t* text;
        const wchar_t* from;
        const wchar_t* to;
        const wchar_t* expected;
        int count;
    } cases[] = {
        {L"O'Brien's", L"'", L"''", L"O''Brien''s", 2},
        {L"aaa", L"a", L"aa", L"aaaaaa", 3},
        {L"34,1,1,12", L",", L".", L"34.1.1.12", 3},
        {L"abcabc", L"bc", L"", L"aa", 2},
        {L"abc", L"x", L"y", L"abc", 0},
        {L"", L"a", L"b", L"", 0},
        {L"abc", L"", L"y", L"abc", 0},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << c.text;
        EXPECT_STREQ(s, c.expected) << c.text;
    }
    CString chars(L"a-b-c");
    EXPECT_EQ(chars.Replace(L'-', L'+'), 2);
    EXPECT_STREQ(chars, L"a+b+c");
}

TEST(CString, BufferAccessSetsTheLength)
{
    CString path;
    wchar_t* buffer = path.GetBuffer(260);
    wcscpy(buffer, L"C:\\dir\\file.dwg");
    // Without a length, ReleaseBuffer takes the length from the first null, here 15 characters.
    path.ReleaseBuffer();
    EXPECT_EQ(path.GetLength(), 15);
    EXPECT_STREQ(path, L"C:\\dir\\file.dwg");

    buffer = path.GetBuffer(0);
    // The null at index 6 cuts the text after "C:\dir", and ReleaseBuffer recounts the length from
    // it.
    buffer[6] = L'\0';
    path.ReleaseBuffer();
    EXPECT_STREQ(path, L"C:\\dir");

    CString explicitLength(L"abcdef");
    explicitLength.GetBuffer(10);
    // An explicit length wins over the buffer's contents, keeping only the first three characters.
    explicitLength.ReleaseBuffer(3);
    EXPECT_STREQ(explicitLength, L"abc");
}

TEST(CString, SubstringsAndSearchesStayInRange)
{
    CString s(L"C:\\tools.old\\Addin");
    // Indices in "C:\tools.old\Addin": the dot is at 8, the last backslash at 12, "Addin" starts
    // at 13.
    EXPECT_EQ(s.ReverseFind(L'.'), 8);
    EXPECT_EQ(s.ReverseFind(L'\\'), 12);
    EXPECT_EQ(s.ReverseFind(L'?'), -1);
    EXPECT_EQ(s.Find(L'\\'), 2);
    EXPECT_EQ(s.Find(L'\\', 3), 12);
    EXPECT_EQ(s.Find(L"old"), 9);
    EXPECT_EQ(s.Find(L"old", 10), -1);
    EXPECT_EQ(s.Find(L'x', 100), -1);
    EXPECT_STREQ(s.Left(2), L"C:");
    EXPECT_STREQ(s.Mid(13), L"Addin");
    EXPECT_STREQ(s.Mid(3, 5), L"tools");
    EXPECT_STREQ(s.Right(5), L"Addin");
    // Out-of-range arguments are clamped: counts past the end stop at the end, a negative count or
    // a start past the end gives an empty string, and Mid(16, 10) yields only the two characters
    // left.
    EXPECT_STREQ(s.Left(100), s);
    EXPECT_STREQ(s.Right(100), s);
    EXPECT_STREQ(s.Left(-1), L"");
    EXPECT_STREQ(s.Mid(100), L"");
    EXPECT_STREQ(s.Mid(16, 10), L"in");
}

TEST(CString, ComparesOrdinallyOrIgnoringCase)
{
    CString upper(L"TITLE"), lower(L"title");
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper.CompareNoCase(lower), 0);
    EXPECT_EQ(upper.CompareNoCase(L"TITLES") < 0, true);
    EXPECT_TRUE(upper < lower);  // 'T' < 't'
    EXPECT_TRUE(upper == L"TITLE");
    EXPECT_TRUE(L"TITLE" == upper);
    EXPECT_TRUE(upper != L"Title");
    EXPECT_TRUE(L"A" < upper);
    EXPECT_TRUE(upper >= L"TITLE");
    EXPECT_TRUE(CString() == L"");
    EXPECT_TRUE(CString().IsEmpty());

    // Ordered containers keyed by CString use the code-unit order.
    std::map<CString, int> keys{{L"b", 1}, {L"A", 2}, {L"a", 3}};
    auto it = keys.begin();
    EXPECT_STREQ(it++->first, L"A");
    EXPECT_STREQ(it++->first, L"a");
    EXPECT_STREQ(it->first, L"b");
}

TEST(CString, ConcatenatesAndConverts)
{
    CString app("Quarvel");  // narrow literal, widened
    EXPECT_STREQ(app, L"Quarvel");
    CString group = app + L"_" + CString(L"QuarvelAcad");
    EXPECT_STREQ(group, L"Quarvel_QuarvelAcad");
    CString prefixed = L"C:" + app + L'_';
    prefixed += L"test";
    EXPECT_STREQ(prefixed, L"C:Quarvel_test");
    // A narrow string is widened through the ANSI code page; only under code page 1252 is the
    // byte's result known here, otherwise the conversion is compared with itself.
    EXPECT_STREQ(CString("caf\xe9"), GetACP() == 1252 ? L"caf\u00e9" : CString("caf\xe9").GetString());

    CString upper(L"c:\\dir\\stra\u00dfe \u00e9t\u00e9.dwg");
    // Case conversion maps é to É and back but leaves ß unchanged in both directions.
    upper.MakeUpper();
    EXPECT_STREQ(upper, L"C:\\DIR\\STRA\u00dfE \u00c9T\u00c9.DWG");
    upper.MakeLower();
    EXPECT_STREQ(upper, L"c:\\dir\\stra\u00dfe \u00e9t\u00e9.dwg");

    CString emptied(L"x");
    emptied.Empty();
    EXPECT_TRUE(emptied.IsEmpty());
    EXPECT_EQ(emptied.GetLength(), 0);

    // The caller owns the returned BSTR and must free it with SysFreeString; its length counts
    // characters, not bytes.
    BSTR b = CString(L"ab\u00e9").AllocSysString();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_STREQ(b, L"ab\u00e9");
    SysFreeString(b);
}

TEST(CString, CopiesAreIndependent)
{
    CString a(L"one");
    // Modifying the copy leaves the original's text unchanged.
    CString b = a;
    b += L"two";
    b.SetAt(0, L'O');
    EXPECT_STREQ(a, L"one");
    EXPECT_STREQ(b, L"Onetwo");
}

} // namespace
