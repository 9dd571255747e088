// The list of xrefs opened for editing: order, cursor moves, the two searches
// and removal in the middle of a search, as the add-in's loops use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflows/XrefList.h"

namespace {

const unsigned long long kDocA = 0x00007FF612340010ull;
const unsigned long long kDocB = 0x00007FF612340020ull;
// Same low 32 bits as kDocA: a value cut to 32 bits would match it.
const unsigned long long kDocAHigh = 0x00017FF612340010ull;

// Converts a CString to std::wstring so that gtest can compare and print the result next to wide
// literals.
std::wstring W(const CString& text) { return std::wstring(text); }

// Paths of the entries from the head on, walking with First/Next.
std::vector<std::wstring> Paths(XrefList& list)
{
    std::vector<std::wstring> paths;
    // First puts the cursor on the head and answers false on an empty list; Next answers false
    // once it moves past the last entry, which ends the walk.
    for (bool on = list.First(); on; on = list.Next())
        paths.push_back(W(list.CurrentPath()));
    return paths;
}

// Paths of every entry a search by value finds, in order.
std::vector<std::wstring> FoundByValue(XrefList& list, unsigned long long value)
{
    std::vector<std::wstring> paths;
    // FindNext goes on with the search that FindFirstByValue began, so the loop ends at the first
    // false.
    for (bool found = list.FindFirstByValue(value); found; found = list.FindNext())
        paths.push_back(W(list.CurrentPath()));
    return paths;
}

using Strings = std::vector<std::wstring>;

// On an empty list every cursor and search call answers false, and the current accessors give an
// empty string and zero instead of failing.
TEST(XrefListTest, EmptyListHasNoCursorAndNoSearch)
{
    XrefList list;
    EXPECT_FALSE(list.FindNext());
    EXPECT_FALSE(list.Next());
    EXPECT_FALSE(list.Previous());
    EXPECT_FALSE(list.RemoveCurrent());
    EXPECT_FALSE(list.First());
    EXPECT_FALSE(list.FindFirstByName(L"C:\\X.DWG"));
    EXPECT_FALSE(list.FindFirstByValue(0));
    EXPECT_EQ(L"", W(list.CurrentName()));
    EXPECT_EQ(L"", W(list.CurrentPath()));
    EXPECT_EQ(0u, list.CurrentValue());
}

TEST(XrefListTest, NewestEntryComesFirstAndCursorWalksBothWays)
{
    XrefList list;
    list.AddEntry(L"C:\\DWG\\A.DWG", L"A", kDocA);
    list.AddEntry(L"C:\\DWG\\B.DWG", L"B", kDocB);
    // AddEntry puts each new entry at the head, so B, added last, is walked first. CurrentName
    // gives AddEntry's first argument and CurrentPath its second.
    EXPECT_EQ((Strings{L"B", L"A"}), Paths(list));

    ASSERT_TRUE(list.First());
    EXPECT_EQ(L"C:\\DWG\\B.DWG", W(list.CurrentName()));
    EXPECT_EQ(kDocB, list.CurrentValue());
    ASSERT_TRUE(list.Next());
    EXPECT_EQ(kDocA, list.CurrentValue());
    ASSERT_TRUE(list.Previous());
    EXPECT_EQ(L"B", W(list.CurrentPath()));
    // Before the head: no cursor, so Previous and Next stay there.
    EXPECT_FALSE(list.Previous());
    EXPECT_FALSE(list.Next());
    EXPECT_EQ(L"", W(list.CurrentName()));
    EXPECT_EQ(0u, list.CurrentValue());
}

TEST(XrefListTest, SearchByNameIgnoresCaseAndEndsForGood)
{
    XrefList list;
    list.AddEntry(L"c:\\dwg\\x.dwg", L"X", kDocA);
    list.AddEntry(L"C:\\DWG\\Y.DWG", L"Y", kDocA);

    // The name matches although the stored name is in lower case, and CurrentName still gives the
    // stored casing.
    ASSERT_TRUE(list.FindFirstByName(L"C:\\DWG\\X.DWG"));
    EXPECT_EQ(L"X", W(list.CurrentPath()));
    EXPECT_EQ(L"c:\\dwg\\x.dwg", W(list.CurrentName()));
    // Y, the head, was passed over before X was found, and nothing follows X, so the search ends.
    EXPECT_FALSE(list.FindNext());
    EXPECT_EQ(L"", W(list.CurrentPath()));
    // The search is over: FindNext does not start again from the head.
    EXPECT_FALSE(list.FindNext());
    EXPECT_EQ(L"", W(list.CurrentPath()));

    // A shorter prefix of a stored name does not match, so the whole name is compared.
    EXPECT_FALSE(list.FindFirstByName(L"C:\\DWG\\X.DW"));
}

TEST(XrefListTest, SearchByValueFindsOnlyTheIdenticalFullValue)
{
    XrefList list;
    list.AddEntry(L"C:\\A1.DWG", L"a1", kDocA);
    list.AddEntry(L"C:\\B1.DWG", L"b1", kDocB);
    list.AddEntry(L"C:\\H.DWG", L"high", kDocAHigh);
    list.AddEntry(L"C:\\A2.DWG", L"a2", kDocA);

    // kDocAHigh shares kDocA's low 32 bits but is not found, so the full 64-bit value is compared.
    // a2 comes before a1 because newer entries sit nearer the head.
    EXPECT_EQ((Strings{L"a2", L"a1"}), FoundByValue(list, kDocA));
    EXPECT_EQ((Strings{L"high"}), FoundByValue(list, kDocAHigh));
    EXPECT_EQ((Strings{L"b1"}), FoundByValue(list, kDocB));
    EXPECT_EQ(Strings{}, FoundByValue(list, 0));
}

TEST(XrefListTest, SameNameAndValueMayBeListedTwice)
{
    XrefList list;
    list.AddEntry(L"C:\\X.DWG", L"first", kDocA);
    list.AddEntry(L"C:\\X.DWG", L"second", kDocA);
    // AddEntry does not merge duplicates: both entries stay, and both searches find them newest
    // first.
    EXPECT_EQ((Strings{L"second", L"first"}), FoundByValue(list, kDocA));
    ASSERT_TRUE(list.FindFirstByName(L"c:\\x.dwg"));
    EXPECT_EQ(L"second", W(list.CurrentPath()));
    ASSERT_TRUE(list.FindNext());
    EXPECT_EQ(L"first", W(list.CurrentPath()));
}

TEST(XrefListTest, AddingDuringSearchKeepsCursorAndSearch)
{
    XrefList list;
    list.AddEntry(L"C:\\A1.DWG", L"a1", kDocA);
    list.AddEntry(L"C:\\A2.DWG", L"a2", kDocA);
    ASSERT_TRUE(list.FindFirstByValue(kDocA));
    list.AddEntry(L"C:\\A3.DWG", L"a3", kDocA);   // in front: behind the cursor
    EXPECT_EQ(L"a2", W(list.CurrentPath()));
    // The search goes on from a2 to a1. a3 sits in front of the cursor, so it is never visited by
    // this search.
    ASSERT_TRUE(list.FindNext());
    EXPECT_EQ(L"a1", W(list.CurrentPath()));
    EXPECT_FALSE(list.FindNext());
}

TEST(XrefListTest, RemovingTheHeadDuringSearchGoesOnAtTheNewHead)
{
    XrefList list;
    list.AddEntry(L"C:\\A.DWG", L"a", kDocA);
    list.AddEntry(L"C:\\B.DWG", L"b", kDocB);
    list.AddEntry(L"C:\\A2.DWG", L"a2", kDocA);

    ASSERT_TRUE(list.FindFirstByValue(kDocA));
    EXPECT_EQ(L"a2", W(list.CurrentPath()));
    // The list here is a2, b, a. Removing a2, the head, leaves the cursor before b. FindNext then
    // steps to b, skips it for its other value, and finds a.
    ASSERT_TRUE(list.RemoveCurrent());
    // The cursor stands before the new head.
    EXPECT_EQ(L"", W(list.CurrentPath()));
    EXPECT_EQ(0u, list.CurrentValue());
    ASSERT_TRUE(list.FindNext());
    EXPECT_EQ(L"a", W(list.CurrentPath()));
    EXPECT_EQ((Strings{L"b", L"a"}), Paths(list));
}

TEST(XrefListTest, RemovingTheOnlyEntryLeavesAnEmptyList)
{
    XrefList list;
    list.AddEntry(L"C:\\A.DWG", L"a", kDocA);
    ASSERT_TRUE(list.FindFirstByName(L"C:\\A.DWG"));
    ASSERT_TRUE(list.RemoveCurrent());
    // Once the only entry is gone there is no cursor, so a second removal answers false.
    EXPECT_FALSE(list.RemoveCurrent());
    EXPECT_FALSE(list.FindNext());
    EXPECT_FALSE(list.First());
    EXPECT_FALSE(list.FindFirstByValue(kDocA));
}

TEST(XrefListTest, ForgettingADocumentRemovesAllItsEntriesAndNoOther)
{
    XrefList list;
    list.AddEntry(L"C:\\1.DWG", L"a1", kDocA);
    list.AddEntry(L"C:\\2.DWG", L"b1", kDocB);
    list.AddEntry(L"C:\\3.DWG", L"a2", kDocA);
    list.AddEntry(L"C:\\4.DWG", L"a3", kDocA);
    list.AddEntry(L"C:\\5.DWG", L"b2", kDocB);
    list.AddEntry(L"C:\\6.DWG", L"a4", kDocA);

    // The list is a4, b2, a3, a2, b1, a1. This loop therefore removes the head and two neighbours
    // in a row, and FindNext must resume after each removal without skipping an entry.
    for (bool found = list.FindFirstByValue(kDocA); found; found = list.FindNext())
        ASSERT_TRUE(list.RemoveCurrent());

    EXPECT_EQ((Strings{L"b2", L"b1"}), Paths(list));
    // The links both ways are intact after the removals.
    ASSERT_TRUE(list.First());
    ASSERT_TRUE(list.Next());
    ASSERT_TRUE(list.Previous());
    EXPECT_EQ(L"b2", W(list.CurrentPath()));
}

TEST(XrefListTest, ReloadLoopRemovesOnlyTheEntriesItTakes)
{
    XrefList list;
    list.AddEntry(L"C:\\CLOSED1.DWG", L"c1", kDocA);
    list.AddEntry(L"C:\\OPEN.DWG", L"o", kDocA);
    list.AddEntry(L"C:\\CLOSED2.DWG", L"c2", kDocA);
    list.AddEntry(L"C:\\OTHER.DWG", L"x", kDocB);

    Strings reloaded;
    // The list is x, c2, o, c1. The search visits c2, o, c1 in that order, and o is left in place
    // by the continue.
    for (bool found = list.FindFirstByValue(kDocA); found; found = list.FindNext()) {
        // std::wstring::find compares case-sensitively, so the test relies on the names being in
        // upper case.
        if (W(list.CurrentName()).find(L"CLOSED") == std::wstring::npos)
            continue;
        reloaded.push_back(W(list.CurrentPath()));
        ASSERT_TRUE(list.RemoveCurrent());
    }
    EXPECT_EQ((Strings{L"c2", L"c1"}), reloaded);
    // Only the entries the loop removed are gone. x, of another value, and o, which was skipped,
    // remain in their order.
    EXPECT_EQ((Strings{L"x", L"o"}), Paths(list));
}

} // namespace
