/*
 * Tests TXLiteList and TXLitePairs: growth and capacity, bounds errors, order under insertion and
 * deletion, and copying. Item lifetimes are checked with TTracked, shared_ptr and TWatcher items.
 * Searches use the default or a given comparer. In pairs, key lookups take the first matching key,
 * and SetValue replaces in place or appends.
 */
#include "XCore.Classes.h"
#include "XCore.Collections.Lite.h"
#include "XCore.Engine.Worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts live instances, so leaks and double destruction both show.
struct TTracked {
    static inline int Live = 0;
    std::string Text;
    TTracked() { ++Live; }
    explicit TTracked(std::string text) : Text(std::move(text)) { ++Live; }
    TTracked(const TTracked& other) : Text(other.Text) { ++Live; }
    TTracked(TTracked&& other) noexcept : Text(std::move(other.Text)) { ++Live; }
    TTracked& operator=(const TTracked&) = default;
    TTracked& operator=(TTracked&&) noexcept = default;
    ~TTracked() { --Live; }
};

class TrackedFixture : public ::testing::Test {
protected:
    // Live is shared by every test of the type; SetUp clears it and TearDown checks nothing was
    // left alive.
    void SetUp() override { TTracked::Live = 0; }
    void TearDown() override { EXPECT_EQ(TTracked::Live, 0); }
};

// Builds a list of std::string, with the default comparer, from C strings in the order given.
TXLiteList<std::string> Strings(std::initializer_list<const char*> items) {
    TXLiteList<std::string> list;
    for (const char* item : items)
        list.Add(item);
    return list;
}

// Copies the items through the list's iterators, so whole contents compare in one EXPECT.
std::vector<std::string> Items(const TXLiteList<std::string>& list) {
    return {list.begin(), list.end()};
}

// Passes only if action throws EArgumentOutOfRangeException with the standard message; FAIL
// returns from here when nothing is thrown.
template <class F> void ExpectOutOfRange(F action) {
    try {
        action();
        FAIL() << "no error raised";
    } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.Message(), "Argument out of range");
    }
}

TEST(LiteList, CapacityStartsExactThenDoubles) {
    TXLiteList<int> list;
    EXPECT_EQ(list.Capacity(), 0);
    // Capacity goes from 0 to 1, then doubles whenever an Add finds the list full: the third add
    // grows 2 to 4, the fifth 4 to 8, the ninth 8 to 16.
    const int expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        // Add returns the new item's index.
        EXPECT_EQ(list.Add(i * 10), i);
        EXPECT_EQ(list.Capacity(), expected[i]) << "after " << i + 1 << " additions";
    }
    EXPECT_EQ(list.Count(), 9);
    EXPECT_EQ(list.GetItem(8), 80);
}

TEST(LiteList, GrowthDoublesAnExplicitCapacity) {
    TXLiteList<int> list;
    list.SetCapacity(3);
    for (int i = 0; i < 4; ++i)
        list.Add(i);
    // The fourth Add found all 3 slots full and doubled them to 6.
    EXPECT_EQ(list.Capacity(), 6);
}

TEST(LiteList, BoundsErrorsRaiseArgumentOutOfRange) {
    auto list = Strings({"a", "b", "c"});
    ExpectOutOfRange([&] { list.Delete(3); });
    ExpectOutOfRange([&] { list.Delete(-1); });
    ExpectOutOfRange([&] { (void)list.GetItem(3); });
    ExpectOutOfRange([&] { list.SetItem(-1, "x"); });
    // Insert may take index Count, here 3, to append; 4 is past it.
    ExpectOutOfRange([&] { list.Insert(4, "x"); });
    ExpectOutOfRange([&] { list.SetCount(-1); });
    ExpectOutOfRange([&] { list.SetCapacity(-1); });
    struct TRange {
        int32_t Index, Count;
    };
    // DeleteRange needs a non-negative Index and Count, with Index + Count no more than the list's
    // Count: 3+1 and 1+3 both exceed 3, and index 4 fails even with zero items.
    for (TRange r : {TRange{-1, 0}, TRange{0, -1}, TRange{3, 1}, TRange{1, 3}, TRange{4, 0}})
        ExpectOutOfRange([&] { list.DeleteRange(r.Index, r.Count); });
    // The failed calls changed nothing.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(LiteList, DeleteRangeAtCountWithZeroDoesNothing) {
    auto list = Strings({"a", "b"});
    // Index equal to Count with zero items is a valid empty range.
    list.DeleteRange(2, 0);
    list.DeleteRange(0, 0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST(LiteList, DeleteAndDeleteRangeMoveTheRestDown) {
    auto list = Strings({"a", "b", "c", "d", "e", "f"});
    list.Delete(0);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c", "d", "e", "f"}));
    // Removes c and d, the two items from index 1.
    list.DeleteRange(1, 2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "e", "f"}));
    list.Delete(2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "e"}));
    // Six Adds took capacity through 1, 2, 4 to 8.
    EXPECT_EQ(list.Capacity(), 8) << "deleting never shrinks";
}

TEST(LiteList, InsertKeepsOrder) {
    auto list = Strings({"b", "d"});
    list.Insert(0, "a");
    list.Insert(2, "c");
    list.Insert(4, "e");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(LiteList, AddingAnItemOfTheListItselfSurvivesGrowth) {
    // The first string is too long to be kept inside std::string itself, so its text lives on the
    // heap and a dangling reference would show.
    auto list = Strings({"a long string that does not fit in place", "b"});
    // The list is full, so the next Add must grow while its argument still points into the old
    // storage.
    ASSERT_EQ(list.Count(), list.Capacity());
    list.Add(*list.GetPItem(0));
    // After the Add the list is {long, b, long}; inserting item 1, b, at the front gives the four
    // expected.
    list.Insert(0, *list.GetPItem(1));
    EXPECT_EQ(Items(list),
              (std::vector<std::string>{"b", "a long string that does not fit in place", "b",
                                        "a long string that does not fit in place"}));
}

TEST(LiteList, SetCountGrowsWithEmptyItemsAndShrinksByDeleting) {
    auto list = Strings({"a"});
    // Growing by SetCount sets capacity to exactly 5, not a doubling, and fills with empty
    // strings.
    list.SetCount(5);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Capacity(), 5);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "", "", "", ""}));
    // Shrinking destroys the last three items but keeps the capacity.
    list.SetCount(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Capacity(), 5);
}

TEST(LiteList, SetCapacityBelowCountLowersCountAndClearEmptiesAll) {
    auto list = Strings({"a", "b", "c"});
    // A capacity below Count drops the items past it, here b and c.
    list.SetCapacity(1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Capacity(), 1);
    EXPECT_EQ(list.GetItem(0), "a");
    list.SetCapacity(10);
    EXPECT_EQ(list.Count(), 1);
    // Clear frees the storage too, so the next Add starts capacity at 1 again.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    list.Add("x");
    EXPECT_EQ(list.Capacity(), 1);
}

TEST_F(TrackedFixture, EveryItemIsFinalisedExactlyOnce) {
    {
        TXLiteList<TTracked> list;
        for (int i = 0; i < 10; ++i)
            list.Add(TTracked(std::to_string(i)));
        EXPECT_EQ(TTracked::Live, 10);
        list.Delete(0);
        // After Delete(0) the items are 1 to 9; index 8 is the last one, 9.
        list.Delete(8);
        EXPECT_EQ(TTracked::Live, 8);
        // Removes 3, 4 and 5, leaving 1, 2, 6, 7, 8.
        list.DeleteRange(2, 3);
        EXPECT_EQ(TTracked::Live, 5);
        // Adds two default items; SetCount(4) then destroys them and 8.
        list.SetCount(7);
        EXPECT_EQ(TTracked::Live, 7);
        list.SetCount(4);
        EXPECT_EQ(TTracked::Live, 4);
        // Cutting capacity to 2 keeps 1 and 2, as the Insert checks below confirm.
        list.SetCapacity(2);
        EXPECT_EQ(TTracked::Live, 2);
        list.Insert(1, TTracked("in"));
        EXPECT_EQ(TTracked::Live, 3);
        EXPECT_EQ(list.GetPItem(0)->Text, "1");
        EXPECT_EQ(list.GetPItem(1)->Text, "in");
        EXPECT_EQ(list.GetPItem(2)->Text, "2");
        // The copy holds its own three items.
        TXLiteList<TTracked> copy(list);
        EXPECT_EQ(TTracked::Live, 6);
        copy.Clear();
        EXPECT_EQ(TTracked::Live, 3);
    }
    // The fixture checks that nothing is left alive.
}

TEST(LiteList, SharedItemsAreReleasedWhenTheyLeave) {
    auto shared = std::make_shared<int>(7);
    TXLiteList<std::shared_ptr<int>> list;
    for (int i = 0; i < 5; ++i)
        list.Add(shared);
    // Five list entries plus the local pointer.
    EXPECT_EQ(shared.use_count(), 6);
    list.Delete(4);
    EXPECT_EQ(shared.use_count(), 5);
    // Only the two removed entries drop their share.
    list.DeleteRange(0, 2);
    EXPECT_EQ(shared.use_count(), 3);
    list.Clear();
    EXPECT_EQ(shared.use_count(), 1);
}

// An item whose destructor looks at the list it leaves.
struct TWatcher {
    TXLiteList<TWatcher>* Owner = nullptr;
    int* CountSeen = nullptr;
    TWatcher() = default;
    TWatcher(TXLiteList<TWatcher>* owner, int* seen) : Owner(owner), CountSeen(seen) {}
    // Moves null out the source, so only the watcher stored in the list reports when destroyed.
    TWatcher(TWatcher&& o) noexcept
        : Owner(std::exchange(o.Owner, nullptr)), CountSeen(std::exchange(o.CountSeen, nullptr)) {}
    TWatcher& operator=(TWatcher&& o) noexcept {
        Owner = std::exchange(o.Owner, nullptr);
        CountSeen = std::exchange(o.CountSeen, nullptr);
        return *this;
    }
    // Stores the owner's Count at the moment of destruction.
    ~TWatcher() {
        if (CountSeen)
            *CountSeen = Owner->Count();
    }
};

TEST(LiteList, RemovedItemDiesAfterTheListIsConsistent) {
    int seen = -1;
    TXLiteList<TWatcher> list;
    list.Add(TWatcher());
    list.Add(TWatcher(&list, &seen));
    list.Add(TWatcher());
    list.Delete(1);
    // The watcher saw Count 2, so Delete lowers the count before it destroys the item.
    EXPECT_EQ(seen, 2);
    list.Add(TWatcher(&list, &seen));
    // The list is {w, w, watcher}; the watcher saw Count 1, the count after the whole range had
    // gone.
    list.DeleteRange(1, 2);
    EXPECT_EQ(seen, 1);
}

TEST(LiteList, IndexOfUsesTheComparer) {
    auto list = Strings({"Alpha", "beta", "alpha"});
    // The default comparer is case-sensitive, so only the third item matches.
    EXPECT_EQ(list.IndexOf("alpha"), 2);
    EXPECT_EQ(list.IndexOf("gamma"), -1);

    // IndexOf and Remove treat 0 from the comparer as a match and any other value as a miss.
    TXLiteList<std::string> folded([](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
                       std::equal(a.begin(), a.end(), b.begin(),
                                  [](char x, char y) { return std::tolower(x) == std::tolower(y); })
                   ? 0
                   : 1;
    });
    for (const char* s : {"Alpha", "beta", "alpha"})
        folded.Add(s);
    EXPECT_EQ(folded.IndexOf("ALPHA"), 0);
    // Remove answers the index it removed from.
    EXPECT_EQ(folded.Remove("BETA"), 1);
    EXPECT_EQ(folded.Count(), 2);
}

TEST(LiteList, InterfaceReferencesCompareByIdentity) {
    TXManagedObject a, b; // uncounted: references never free them
    TXLiteList<TIntf<IXThreadable>> list;
    list.Add(TIntf<IXThreadable>(&a));
    list.Add(TIntf<IXThreadable>(&b));
    // TIntf items match by the object they point to.
    EXPECT_EQ(list.IndexOf(TIntf<IXThreadable>(&b)), 1);
    // A null reference matches none of them.
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(LiteList, ItemsWithoutComparisonCanBeListedButNotSearched) {
    TXLiteList<TXErrorData> list;
    list.Add(TXErrorData::Build(5, 0, "five"));
    EXPECT_EQ(list.GetItem(0).Message, "five");
    EXPECT_FALSE(list.Comparer());
    // TXErrorData has no comparer, so searching throws EInvalidOperation instead of comparing.
    EXPECT_THROW((void)list.IndexOf(TXErrorData{}), EInvalidOperation);
}

TEST(LiteList, CopiesAreIndependent) {
    auto list = Strings({"a", "b"});
    // The copy has its own storage, so changes to it leave the original alone.
    TXLiteList<std::string> copy = list;
    copy.SetItem(0, "z");
    copy.Add("c");
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Items(copy), (std::vector<std::string>{"z", "b", "c"}));
    EXPECT_EQ(copy.IndexOf("c"), 2) << "the copy keeps a comparer";
}

TEST(LitePairs, LookupsFindTheFirstPairOfAKey) {
    TXLitePairs<std::string, int> pairs;
    pairs.Add("a", 1);
    pairs.Add("b", 2);
    pairs.Add("a", 3);
    // Duplicate keys are allowed; key lookups stop at the first pair with that key.
    EXPECT_EQ(pairs.IndexOfKey("a"), 0);
    EXPECT_EQ(pairs.IndexOfKey("b"), 1);
    EXPECT_EQ(pairs.IndexOfKey("c"), -1);
    EXPECT_EQ(pairs.GetValue("a"), 1);
    EXPECT_EQ(pairs.GetValue("c"), 0) << "absent keys give the empty value";
    EXPECT_EQ(pairs.FindValue("c"), nullptr);

    // Remove by key takes out the first pair, index 0, leaving the pair a=3 to be found.
    EXPECT_TRUE(pairs.Remove("a"));
    EXPECT_EQ(pairs.GetValue("a"), 3) << "only the first pair went";
    EXPECT_FALSE(pairs.Remove("c"));
    EXPECT_EQ(pairs.Count(), 2);
}

TEST(LitePairs, SetValueReplacesInPlaceOrAppends) {
    TXLitePairs<int, std::string> pairs;
    pairs.SetValue(10, "ten");
    pairs.SetValue(20, "twenty");
    pairs.SetValue(30, "thirty");
    // An existing key keeps its index, 1, and only its value changes.
    pairs.SetValue(20, "XX");
    ASSERT_EQ(pairs.Count(), 3);
    EXPECT_EQ(pairs.GetPItem(1)->Key, 20);
    EXPECT_EQ(pairs.GetPItem(1)->Value, "XX");
    pairs.SetValue(5, "five");
    // A new key is appended, not placed in order: 5 lands after 30.
    EXPECT_EQ(pairs.IndexOfKey(5), 3);
}

TEST(LitePairs, PairsCompareByKeyThenValueWithTheGivenComparers) {
    auto caseless = [](const std::string& a, const std::string& b) {
        std::string x = a, y = b;
        for (char& c : x)
            c = static_cast<char>(std::tolower(c));
        for (char& c : y)
            c = static_cast<char>(std::tolower(c));
        return x.compare(y);
    };
    // The comparer given applies to keys; values use the default comparison.
    TXLitePairs<std::string, int> pairs(caseless);
    pairs.Add("Key", 1);
    pairs.Add("key", 2);
    EXPECT_EQ(pairs.IndexOfKey("KEY"), 0);
    // Both keys equal KEY without case, so the value decides: 2 matches the second pair and 3
    // matches none.
    EXPECT_EQ(pairs.IndexOf({"KEY", 2}), 1);
    EXPECT_EQ(pairs.IndexOf({"KEY", 3}), -1);
    TXLitePairs<std::string, int> copy = pairs;
    EXPECT_EQ(copy.IndexOfKey("kEy"), 0) << "a copy keeps the comparers";
}

TEST(LitePairs, ValuesWithoutComparisonStillWorkByKey) {
    TXLitePairs<uint32_t, TXErrorData> table;
    table.Add(7, TXErrorData::Build(1, 2, "x"));
    table.SetValue(9, TXErrorData::Build(3, 0, {}));
    EXPECT_EQ(table.FindValue(7)->SubCode, 2);
    EXPECT_EQ(table.GetValue(9).Code, 3);
    EXPECT_EQ(table.GetValue(8).Code, 0);
    // Key operations need only the key comparer; IndexOf compares whole pairs and throws, because
    // the value type has no comparison.
    EXPECT_THROW((void)table.IndexOf({7, {}}), EInvalidOperation);
}

} // namespace
