// Object and integer lists: growth, duplicates, sorted search, ownership and
// the stream forms.
#include <gtest/gtest.h>

#include <string>

#include "core/lists.hpp"
#include "test_support.hpp"

using namespace vor;

namespace {

// An item that counts how many of its kind are alive, so ownership is visible.
struct Item {
    static inline int sAlive = 0;
    // Only this constructor counts. An implicit copy would lower the counter without having raised
    // it, so items are handled by pointer.
    explicit Item(int aValue = 0, std::string aKey = {}) : Value(aValue), Key(std::move(aKey)) { ++sAlive; }
    ~Item() { --sAlive; }
    int Value;
    std::string Key;
};

// Supplies the two stream hooks. An item is stored as its 4-byte Value alone, so Key does not
// survive a round trip.
class ItemList : public TcList<Item> {
protected:
    std::unique_ptr<Item> LoadObject(TStream& aStream) override {
        return std::make_unique<Item>(aStream.ReadInt32());
    }
    void SaveObject(TStream& aStream, const Item* aObject) const override {
        aStream.WriteInt32(aObject->Value);
    }
};

// The two Compare forms must give the same order; otherwise a search by key would not fit the
// order in which the objects stand.
class KeyedList : public TcSortedList<Item> {
public:
    int Compare(const Item* a, const Item* b) const override { return a->Key.compare(b->Key); }
    int Compare(const Item* a, std::string_view aKey) const override {
        return std::string_view(a->Key).compare(aKey);
    }
};

// TearDown runs after the locals of the test body are destroyed, so by then every list has
// released what it owns and the counter must be back at 0.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override { Item::sAlive = 0; }
    void TearDown() override { EXPECT_EQ(Item::sAlive, 0) << "objects leaked or freed twice"; }
};

} // namespace

TEST_F(ListTest, GrowthSteps) {
    ItemList list;
    EXPECT_EQ(list.Capacity(), 0);
    std::vector<int> seen;
    // Capacity starts at 4 and doubles up to 64, then grows by a quarter, rounded down: 80, 100,
    // 125 and 125 + 31 = 156. Item 126 forces the last step.
    for (int i = 0; i < 126; ++i) {
        int before = list.Capacity();
        list.Add(std::make_unique<Item>(i));
        if (list.Capacity() != before) seen.push_back(list.Capacity());
    }
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 16, 32, 64, 80, 100, 125, 156}));

    ItemList custom;
    custom.SetCustomDelta(10);
    EXPECT_EQ(custom.GrowMethod(), TcList_GrowMethod::lgmCustomDelta);
    for (int i = 0; i < 65; ++i)
        custom.Add(std::make_unique<Item>(i));
    // Item 65 no longer fits into 64, and the custom step of 10 gives 74.
    EXPECT_EQ(custom.Capacity(), 74);
}

TEST_F(ListTest, CapacityLimitsAndIndexErrors) {
    ItemList list;
    list.Add(std::make_unique<Item>(1));
    list.Add(std::make_unique<Item>(2));
    ExpectRaises<EcList_CapacityError>([&] { list.SetCapacity(134217728); }, "List capacity error");
    // Capacity may not fall below the number of items, which is 2 here; exactly 2 is accepted
    // below.
    ExpectRaises<EcList_CapacityError>([&] { list.SetCapacity(1); }, "List capacity error");
    list.SetCapacity(2);
    EXPECT_EQ(list.Capacity(), 2);
    for (int bad : {-1, 2})
        ExpectRaises<EcList_IndexOutOfBounds>([&] { list.GetObject(bad); }, "List index out of bounds");
    // With two items, 3 lies beyond even the place after the last one.
    ExpectRaises<EcList_IndexOutOfBounds>([&] { list.Insert(3, nullptr); }, "List index out of bounds");
    // Lives on the stack, so Kill must find that it is not in the list before freeing anything.
    Item stranger;
    ExpectRaises<EcList_ObjectNotInList>([&] { list.Kill(&stranger); }, "Object not in list");
    ExpectRaises<EcList_ObjectNotInList>([&] { list.Remove(&stranger); }, "Object not in list");
    // A stricter policy is refused once the list has items, while asking for ldAccept raises
    // nothing.
    ExpectRaises<EcList_CannotChangeDuplicatesState>([&] { list.SetDuplicates(TcList_Duplicates::ldError); },
                                                     "Cannot change duplicates state");
    list.SetDuplicates(TcList_Duplicates::ldAccept);
}

TEST_F(ListTest, PopTopRemoveAndKill) {
    ItemList list;
    EXPECT_EQ(list.Pop(), nullptr);
    EXPECT_EQ(list.Top(), nullptr);
    for (int i = 0; i < 4; ++i)
        list.Add(std::make_unique<Item>(i));
    // Pop hands ownership to the caller, so the result needs an owner here.
    std::unique_ptr<Item> last(list.Pop());
    EXPECT_EQ(last->Value, 3);
    EXPECT_EQ(list.Top()->Value, 2);
    Item* first = list[0];
    EXPECT_EQ(list.Remove(first), 0);
    std::unique_ptr<Item> owned(first); // handed back, not freed
    // Still four: the popped one, the removed one and two in the list.
    EXPECT_EQ(Item::sAlive, 4);
    // The list now holds 1 and 2. Kill returns the index and, unlike Remove, frees the object.
    EXPECT_EQ(list.Kill(list[1]), 1);
    EXPECT_EQ(Item::sAlive, 3);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->Value, 1);

    ItemList shared; // AddList shares references; only one list may own them
    shared.AddList(list);
    // Adding a list to itself appends the items it had at the start, so one becomes two and the
    // loop ends.
    shared.AddList(shared);
    EXPECT_EQ(shared.Count(), 2);
    EXPECT_EQ(shared[1], list[0]);
    // Lets go without freeing; otherwise the same item would be freed by both lists.
    shared.RemoveAll();
}

TEST_F(ListTest, DuplicatesPolicyOfUnsortedList) {
    // Duplicates are judged by address here, so b is accepted next to a despite the equal value.
    Item a(1), b(1); // equal content, different objects
    for (auto policy : {TcList_Duplicates::ldIgnore, TcList_Duplicates::ldError}) {
        ItemList list;
        list.SetDuplicates(policy);
        list.Add(&a);
        list.Add(&b);
        if (policy == TcList_Duplicates::ldIgnore) {
            // Ignoring a duplicate returns the index of the entry already there.
            EXPECT_EQ(list.Add(&a), 0);
        } else {
            ExpectRaises<EcList_AttemptToInsertDuplicateObject>([&] { list.Add(&a); },
                                                                "Attempt to insert duplicate object");
        }
        EXPECT_EQ(list.Count(), 2);
        // The items are on the stack, so the list must drop them before its destructor would free
        // them.
        list.RemoveAll();
    }
}

TEST_F(ListTest, SortedListSearchAndDuplicates) {
    KeyedList list;
    for (const char* k : {"m", "c", "x", "a"})
        list.Add(std::make_unique<Item>(0, k));
    std::string order;
    for (Item* i : list)
        order += i->Key;
    EXPECT_EQ(order, "acmx");
    EXPECT_EQ(list.PosOf("m"), 2);
    EXPECT_EQ(list.PosOf("b"), -1);
    EXPECT_EQ(list.Find("x")->Key, "x");
    EXPECT_EQ(list.Find("zz"), nullptr);
    int32_t pos;
    EXPECT_FALSE(list.Search("d", pos));
    // For a missing key the position is where it would be inserted: "d" belongs between "c" at 1
    // and "m" at 2.
    EXPECT_EQ(pos, 2);

    // ldAccept: an equal key goes before the existing run; Search finds the first.
    auto* second = new Item(2, "c");
    list.Add(second);
    EXPECT_EQ(list[1], second);
    EXPECT_TRUE(list.Search("c", pos));
    EXPECT_EQ(pos, 1);
    // The order is now a, new c, old c, m, x. Searching by key gives 1, but searching by object
    // has to pass the equal neighbour and give 2.
    EXPECT_EQ(list.PosOf(list[2]), 2); // this very object within the run

    for (auto policy : {TcList_Duplicates::ldIgnore, TcList_Duplicates::ldError}) {
        KeyedList strict;
        strict.SetDuplicates(policy);
        strict.Add(std::make_unique<Item>(0, "k"));
        // A sorted list raises under both policies, even ldIgnore. The refused item must still be
        // freed, which TearDown checks.
        ExpectRaises<EcList_AttemptToInsertDuplicateObject>(
            [&] { strict.Add(std::make_unique<Item>(1, "k")); }, "Attempt to insert duplicate object");
        EXPECT_EQ(strict.Count(), 1);
    }
}

TEST_F(ListTest, KillMarked) {
    ItemList list;
    for (int i = 0; i < 6; ++i)
        list.Add(std::make_unique<Item>(i));
    TcIntegerList wrong;
    wrong.Add(1);
    // The pattern needs one mark per item. One mark for six items is refused before anything is
    // freed.
    ExpectRaises<EcList_IndexOutOfBounds>([&] { list.KillMarked(wrong); }, "List index out of bounds");
    EXPECT_EQ(Item::sAlive, 6);

    TcIntegerList pattern;
    // A non-zero mark removes the item at that index: 0, 2 and 3 go, while 1, 4 and 5 close up in
    // their old order.
    for (int m : {1, 0, 1, 1, 0, 0})
        pattern.Add(m);
    int capacity = list.Capacity();
    list.KillMarked(pattern);
    EXPECT_EQ(Item::sAlive, 3);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Value, 1);
    EXPECT_EQ(list[1]->Value, 4);
    EXPECT_EQ(list[2]->Value, 5);
    EXPECT_EQ(list.Capacity(), capacity);

    ItemList empty;
    empty.KillMarked(TcIntegerList());
}

TEST_F(ListTest, StreamLayoutRoundTrip) {
    ItemList list;
    list.Add(std::make_unique<Item>(7));
    list.Add(std::make_unique<Item>(-2));
    TMemoryStream s;
    list.SaveToStream(s);
    // The header is count (2), capacity (4) and one byte for the duplicates policy, 9 bytes in
    // all. The items follow, -2 as FE FF FF FF.
    EXPECT_EQ(Hex(s.ToString()), "02 00 00 00 04 00 00 00 00 07 00 00 00 FE FF FF FF");

    s.SetPosition(0);
    ItemList back;
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0]->Value, 7);
    EXPECT_EQ(back[1]->Value, -2);
    // The stored capacity of 4 is not taken over; the loaded list has room for just its two items.
    EXPECT_EQ(back.Capacity(), 2);
    EXPECT_EQ(back.CustomDelta(), 100);

    // Duplicates policy travels in the header.
    ItemList strict;
    strict.SetDuplicates(TcList_Duplicates::ldError);
    TMemoryStream s2;
    strict.SaveToStream(s2);
    EXPECT_EQ(Hex(s2.ToString()), "00 00 00 00 00 00 00 00 02");
    s2.SetPosition(0);
    // The list still holds two items from the first load, which have to be freed when it is loaded
    // again.
    back.LoadFromStream(s2);
    EXPECT_EQ(back.Duplicates(), TcList_Duplicates::ldError);
}

TEST_F(ListTest, ShortStreamFreesWhatWasLoaded) {
    ItemList list;
    for (int i = 0; i < 3; ++i)
        list.Add(std::make_unique<Item>(i));
    TMemoryStream full;
    list.SaveToStream(full);
    const std::string bytes = full.ToString();
    // The 21 bytes are cut before the count, inside it, before the policy byte, inside the first
    // item and inside the last. In the last case two items are already loaded and must be freed
    // again.
    for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(12), bytes.size() - 1}) {
        const std::string part = bytes.substr(0, cut);
        TBytesStream s(part);
        ItemList back;
        EXPECT_THROW(back.LoadFromStream(s), Exception) << cut;
        EXPECT_EQ(back.Count(), 0);
        EXPECT_LE(s.Position(), static_cast<int64_t>(cut));
    }
    EXPECT_EQ(Item::sAlive, 3);
    // One item announced, with 7 as the policy byte, which is refused. The explicit length keeps
    // the zero bytes in the string.
    const std::string header("\x01\x00\x00\x00\x00\x00\x00\x00\x07", 9);
    TBytesStream badHeader(header);
    ItemList back;
    EXPECT_THROW(back.LoadFromStream(badHeader), EReadError);
}

TEST(IntegerList, SortedAddFindAndRemove) {
    TcIntegerList list;
    for (int v : {5, -3, 9, 5})
        list.Add(v);
    // Sorting rearranges the existing values and keeps the double 5.
    list.SetSorted(true);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{-3, 5, 5, 9}));
    list.SetIgnoreDuplicates(true);
    // 9 is already there, so its index comes back and nothing is added.
    EXPECT_EQ(list.Add(9), 3);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Add(0), 1);
    int32_t index;
    EXPECT_FALSE(list.Find(7, index));
    // The list is now -3, 0, 5, 5, 9, so 7 would go in at 4, before the 9.
    EXPECT_EQ(index, 4);
    EXPECT_EQ(list.IndexOf(-3), 0);
    list.Remove(-3);
    ExpectRaises<EcList_ObjectNotInList>([&] { list.Remove(42); }, "Object not in list");
    EXPECT_THROW(list.Values(10), EListError);
    // Sorting goes off first, because 100 at index 0 would break the order.
    list.SetSorted(false);
    list.Insert(0, 100);
    EXPECT_EQ(list[0], 100);
}

TEST(IntegerList, StreamRoundTripAndShortInput) {
    TcIntegerList list;
    for (int v : {1, -1, 0x01020304})
        list.Add(v);
    TMemoryStream s;
    list.SaveToStream(s);
    EXPECT_EQ(Hex(s.ToString()), "03 00 00 00 01 00 00 00 FF FF FF FF 04 03 02 01");
    s.SetPosition(0);
    // This form returns a new list, while LoadFromStreamP below fills an existing one.
    TcIntegerList back = TcIntegerList::LoadFromStream(s);
    EXPECT_TRUE(back.EqualTo(list));

    const std::string bytes = s.ToString();
    for (size_t cut : {size_t(2), size_t(4), bytes.size() - 1}) {
        const std::string part = bytes.substr(0, cut);
        TBytesStream shortStream(part);
        EXPECT_THROW(back.LoadFromStreamP(shortStream), EReadError) << cut;
        // At most the 4-byte count has been read: missing values are noticed before the first one
        // is taken.
        EXPECT_LE(shortStream.Position(), 4);
    }
    // A count far beyond the bytes that follow is refused without allocating.
    const std::string hugeCount("\xFF\xFF\xFF\x7F", 4);
    TBytesStream huge(hugeCount);
    EXPECT_THROW(back.LoadFromStreamP(huge), EReadError);
}

TEST(ObjectLists, LockListAndObjectList) {
    TcLockList<std::string> locked;
    locked.Add(std::make_unique<std::string>("a"));
    locked.Add(std::make_unique<std::string>("b"));
    {
        // The returned object keeps the list locked until the block ends. Count locks again on the
        // same thread, so a lock that is not re-entrant would hang here.
        auto items = locked.LockList();
        EXPECT_EQ(locked.Count(), 2); // re-entrant
        EXPECT_EQ(*(*items)[1], "b");
    }
    locked.FreeItems();
    EXPECT_EQ(locked.Count(), 0);

    TcObjectList<std::string> objects;
    std::string* a = objects.Add(std::make_unique<std::string>("a"));
    objects.Add(std::make_unique<std::string>("b"));
    // Ownership passes to the returned vector in list order; the pointer check below shows that
    // the objects are moved out, not copied.
    auto taken = objects.RemoveAll();
    EXPECT_EQ(objects.Count(), 0);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].get(), a);
}
