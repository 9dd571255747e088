/*
 * Tests the framework's container and holder templates: Lst as a first-in, first-out list walked
 * through POSITION values, CMap as a map that walks keys in order of first addition, and ArxPtr
 * and DelPtr as holders that close or delete what they hold. Tracked counts its live instances in
 * static fields shared by every test here, so each test must leave the count at zero for the next.
 * It can also be told to throw on a chosen copy, which lets the tests check that a failed addition
 * leaves a container as it was and leaks nothing.
 */
#include "framework/Containers.h"
#include <atlstr.h>
#include <comsupport.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(Lst, RemovesHeadFirstInInsertionOrder)
{
    Lst<_bstr_t> lines;
    EXPECT_TRUE(lines.IsEmpty());
    lines.AddTail(_bstr_t(L"A"));
    lines.AddTail(_bstr_t(L"B"));
    lines.AddTail(_bstr_t(L"A"));  // duplicates allowed
    EXPECT_EQ(lines.GetCount(), 3);

    std::vector<std::wstring> walked;
    // GetNext returns the element at pos and moves pos on, setting it to nullptr after the tail,
    // so the loop ends without a separate count.
    for (POSITION pos = lines.GetHeadPosition(); pos != nullptr;)
        walked.push_back(static_cast<const wchar_t*>(lines.GetNext(pos)));
    EXPECT_EQ(walked, (std::vector<std::wstring>{L"A", L"B", L"A"}));

    EXPECT_STREQ(static_cast<const wchar_t*>(lines.RemoveHead()), L"A");
    EXPECT_STREQ(static_cast<const wchar_t*>(lines.RemoveHead()), L"B");
    EXPECT_EQ(lines.GetCount(), 1);
    // With one element left, the head and the tail are the same node.
    EXPECT_EQ(lines.GetHeadPosition(), lines.GetTailPosition());
    EXPECT_STREQ(static_cast<const wchar_t*>(lines.RemoveHead()), L"A");
    EXPECT_TRUE(lines.IsEmpty());
    EXPECT_EQ(lines.GetHeadPosition(), nullptr);
    EXPECT_EQ(lines.GetTailPosition(), nullptr);
    EXPECT_EQ(lines.GetCount(), 0);
    // Removing from an empty list throws std::logic_error.
    EXPECT_THROW(lines.RemoveHead(), std::logic_error);

    // The list works again after being emptied.
    lines.AddTail(_bstr_t(L"C"));
    // GetNext takes pos by reference, so head is advanced past the only element to nullptr.
    POSITION head = lines.GetHeadPosition();
    EXPECT_STREQ(static_cast<const wchar_t*>(lines.GetNext(head)), L"C");
    EXPECT_EQ(head, nullptr);
}

// A value that counts its live copies and can be told to fail a later copy.
struct Tracked {
    static int live;
    static int copiesBeforeFailure;  // -1: never fail
    int id;
    explicit Tracked(int id) : id(id) { ++live; }
    // copiesBeforeFailure counts down on each successful copy and throws when it reaches zero. For
    // example, with 1 the first copy succeeds and leaves 0, and the next copy throws. The throw
    // resets the counter to -1 so that only one copy fails. live is raised only after the checks,
    // so a copy that throws is never counted, and its destructor never runs.
    Tracked(const Tracked& other) : id(other.id)
    {
        if (copiesBeforeFailure == 0) {
            copiesBeforeFailure = -1;
            throw std::bad_alloc();
        }
        if (copiesBeforeFailure > 0)
            --copiesBeforeFailure;
        ++live;
    }
    // Assignment copies id only, so it neither counts nor fails.
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
    // Orders by id alone, so two copies with the same id compare equal.
    bool operator<(const Tracked& other) const { return id < other.id; }
};
int Tracked::live = 0;
int Tracked::copiesBeforeFailure = -1;

TEST(Lst, DestroysHeldValuesAndStaysUnchangedWhenAnAdditionFails)
{
    {
        Lst<Tracked> list;
        Tracked one(1), two(2);
        list.AddTail(one);
        list.AddTail(two);
        // The count is 4 because one and two are each counted once and the list holds a copy of
        // each.
        EXPECT_EQ(Tracked::live, 4);
        // Tracked(3) is built by the explicit constructor without copying, so the copy that fails
        // is the one AddTail makes.
        Tracked::copiesBeforeFailure = 0;  // the copy into the new node
        EXPECT_THROW(list.AddTail(Tracked(3)), std::bad_alloc);
        EXPECT_EQ(list.GetCount(), 2);
        POSITION pos = list.GetTailPosition();
        EXPECT_EQ(list.GetNext(pos).id, 2);
        EXPECT_EQ(pos, nullptr);
    }
    // Leaving the scope destroys the list's two copies, one, two and the temporary, bringing the
    // count back to 0.
    EXPECT_EQ(Tracked::live, 0);
}

// Collects the pairs in the order GetNextAssoc yields them. GetNextAssoc fills key and value and
// advances pos to nullptr after the last entry. K and V must be default-constructible.
template <class K, class V>
std::vector<std::pair<K, V>> Walk(const CMap<K, K, V, V>& map)
{
    std::vector<std::pair<K, V>> items;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        K key;
        V value;
        map.GetNextAssoc(pos, key, value);
        items.emplace_back(key, value);
    }
    return items;
}

TEST(CMap, WalksInOrderOfFirstAdditionAndFindsEveryKey)
{
    CMap<int, int, int, int> ints;
    ints.SetAt(2, 20);
    ints.SetAt(0, 0);
    ints.SetAt(1, 10);
    // The order 2, 0, 1 is the order of addition, not the order of the keys.
    EXPECT_EQ(Walk(ints), (std::vector<std::pair<int, int>>{{2, 20}, {0, 0}, {1, 10}}));
    for (int key : {0, 1, 2}) {
        // Lookup returns a pointer to the stored element, with key and value fields, or nullptr
        // when the key is absent.
        ASSERT_NE(ints.Lookup(key), nullptr) << key;
        EXPECT_EQ(ints.Lookup(key)->key, key);
        EXPECT_EQ(ints.Lookup(key)->value, key * 10);
    }
    EXPECT_EQ(ints.Lookup(3), nullptr);
    EXPECT_EQ(ints.Lookup(-1), nullptr);

    // Setting a key again replaces the value in place.
    ints.SetAt(2, 99);
    EXPECT_EQ(ints.GetCount(), 3);
    EXPECT_EQ(Walk(ints).front(), (std::pair<int, int>{2, 99}));

    // After RemoveAll the map is empty but still usable, as the following SetAt shows.
    ints.RemoveAll();
    EXPECT_EQ(ints.GetCount(), 0);
    EXPECT_EQ(ints.GetStartPosition(), nullptr);
    EXPECT_EQ(ints.Lookup(0), nullptr);
    ints.SetAt(5, 50);
    EXPECT_EQ(Walk(ints), (std::vector<std::pair<int, int>>{{5, 50}}));
}

TEST(CMap, StringKeysAreCaseSensitive)
{
    CMap<CString, CString, int, int> names;
    names.SetAt(L"b", 1);
    names.SetAt(L"A", 2);
    names.SetAt(L"a", 3);
    auto items = Walk(names);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_STREQ(items[0].first, L"b");
    EXPECT_STREQ(items[1].first, L"A");
    EXPECT_STREQ(items[2].first, L"a");
    // The lookup of "B" fails even though "b" is present, so lookups compare case-sensitively.
    EXPECT_EQ(names.Lookup(L"B"), nullptr);
    ASSERT_NE(names.Lookup(L"A"), nullptr);
    EXPECT_EQ(names.Lookup(L"A")->value, 2);
    EXPECT_EQ(names.Lookup(L"a")->value, 3);
}

// The map stores bare pointers. Replacing a value, RemoveAll and destroying the map leave the
// pointed-to objects alone, so the count stays at the two locals.
TEST(CMap, NeverDeletesItsValues)
{
    Tracked first(1), second(2);
    {
        CMap<int, int, Tracked*, Tracked*> map;
        map.SetAt(0, &first);
        map.SetAt(0, &second);  // the old value is not deleted
        map.SetAt(1, &first);
        map.RemoveAll();
        map.SetAt(2, &second);
    }
    EXPECT_EQ(Tracked::live, 2);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(second.id, 2);
}

TEST(CMap, StaysUnchangedWhenAnAdditionFails)
{
    Tracked value(7);
    {
        CMap<Tracked, Tracked, int, int> map;
        map.SetAt(Tracked(1), 10);
        // The argument's copy succeeds; then the element's key copy fails, or
        // the index entry's.
        for (int copies : {1, 2}) {
            // Each throw resets copiesBeforeFailure to -1, so the later SetAt(value, 30) copies
            // without failing.
            Tracked::copiesBeforeFailure = copies;
            EXPECT_THROW(map.SetAt(value, 20), std::bad_alloc) << copies;
            EXPECT_EQ(map.GetCount(), 1);
            EXPECT_EQ(map.Lookup(value), nullptr);
            ASSERT_NE(map.Lookup(Tracked(1)), nullptr);
        }
        map.SetAt(value, 30);
        EXPECT_EQ(map.GetCount(), 2);
    }
    // Only value remains; every key the map held, including any left by a failed addition, has
    // been destroyed.
    EXPECT_EQ(Tracked::live, 1);
}

// A stand-in for an opened database object: records its closes.
struct FakeObject {
    // Shared record of close calls, in the order they happen.
    std::vector<int>* closed;
    int id;
    int close()
    {
        closed->push_back(id);
        return 0;
    }
};

// Fills an out parameter as an open call does.
void OpenInto(FakeObject** out, FakeObject* object)
{
    *out = object;
}

TEST(ArxPtr, ClosesWhatItHoldsWhenRefilledAndWhenDestroyed)
{
    std::vector<int> closed;
    FakeObject a{&closed, 1}, b{&closed, 2};
    {
        // ArxPtr calls close on what it holds when its address is taken for a new open and when it
        // is destroyed.
        ArxPtr<FakeObject> holder;
        OpenInto(&holder, &a);
        EXPECT_EQ(static_cast<FakeObject*>(holder), &a);
        EXPECT_EQ(holder->id, 1);
        EXPECT_TRUE(closed.empty());
        // Taking the address for the next open closes the first object first.
        FakeObject** slot = &holder;
        EXPECT_EQ(closed, (std::vector<int>{1}));
        EXPECT_EQ(*slot, nullptr);
        *slot = &b;
    }
    EXPECT_EQ(closed, (std::vector<int>{1, 2}));

    { ArxPtr<FakeObject> empty; }
    { ArxPtr<FakeObject> taken(&a); }
    EXPECT_EQ(closed, (std::vector<int>{1, 2, 1}));
}

struct ThrowingClose {
    // A close that throws, to check that the holder's destructor swallows the exception.
    int close() { throw std::runtime_error("close failed"); }
};

TEST(ArxPtr, LetsNoExceptionOutOfTheDestructor)
{
    ThrowingClose object;
    EXPECT_NO_THROW({ ArxPtr<ThrowingClose> holder(&object); });
}

TEST(DelPtr, DeletesWhatItOwnsWhenRefilledAndWhenDestroyed)
{
    {
        // DelPtr deletes its object, which drops Tracked::live, both when its address is taken and
        // when it is destroyed.
        DelPtr<Tracked> owner(new Tracked(1));
        EXPECT_EQ(Tracked::live, 1);
        Tracked** slot = &owner;
        EXPECT_EQ(Tracked::live, 0);
        *slot = new Tracked(2);
        EXPECT_EQ(owner->id, 2);
    }
    EXPECT_EQ(Tracked::live, 0);
}

} // namespace
