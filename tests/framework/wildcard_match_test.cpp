#include "framework/WildcardMatch.h"
#include <gtest/gtest.h>

namespace {

struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    bool matches;
};

TEST(WildcardMatch, MatchesStarsAtTheEndsOnlyIgnoringCase)
{
    const Case cases[] = {
        // A lone star matches everything, the empty text too.
        {L"", L"*", true},
        {L"anything", L"*", true},
        {L"*", L"*", true},
        // The empty pattern matches only the empty text.
        {L"", L"", true},
        {L"a", L"", false},
        // No star: whole text, case ignored.
        {L"TITLE", L"title", true},
        {L"TITLE1", L"title", false},
        // Letters then a star: begins with.
        {L"DRAWING_NO", L"drawing*", true},
        {L"drawing", L"drawing*", true},
        {L"draw", L"drawing*", false},
        {L"ab", L"abc*", false},
        {L"xdrawing", L"drawing*", false},
        // A star then letters: ends with.
        {L"SHEET_NO", L"*_no", true},
        {L"_no", L"*_no", true},
        {L"no", L"*_no", false},
        {L"_NOX", L"*_no", false},
        // A star on both sides: contains.
        {L"abc", L"*b*", true},
        {L"ABC", L"*b*", true},
        {L"b", L"*b*", true},
        {L"ac", L"*b*", false},
        // A star inside is an ordinary character.
        {L"a*b", L"a*b", true},
        {L"A*B", L"a*b", true},
        {L"aXb", L"a*b", false},
        {L"ab", L"a*b", false},
        // Doubled stars at an end: one literal star.
        {L"*", L"**", true},
        {L"", L"**", false},
        {L"**", L"**", false},
        {L"x", L"**", false},
        {L"abc*", L"abc**", true},
        {L"ABC*", L"abc**", true},
        {L"abcd", L"abc**", false},
        {L"*abc", L"**abc", true},
        {L"xabc", L"**abc", false},
        // A star at one end and one inside.
        {L"xa*b", L"*a*b", true},
        {L"xaxb", L"*a*b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.matches) << "text \"" << testing::PrintToString(c.text)
                                                               << "\" pattern " << testing::PrintToString(c.pattern);
}

TEST(WildcardMatch, LeavesItsArgumentsUnchanged)
{
    wchar_t text[] = L"abc";
    wchar_t pattern[] = L"*B*";
    EXPECT_TRUE(WildcardMatch(text, pattern));
    EXPECT_STREQ(text, L"abc");
    EXPECT_STREQ(pattern, L"*B*");
}

} // namespace
