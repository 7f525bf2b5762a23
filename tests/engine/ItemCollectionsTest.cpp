// Collections of items: lookup by name, appending, merging, the item class a
// collection builds, the name comparer and the typed component list.
#include "Platform.TypInfo.h"
#include "XCore.Collections.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// AssignFrom copies Value from another TValueItem and throws EConvertError when that source has
// FailAssign set, so tests can make one copy fail partway. It then lets the base class copy the
// rest, which the merge cases show includes the display name.
class TValueItem : public TXCollectionItem {
    X_CLASS(TValueItem, TXCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(int32_t, Value, Value)
    X_PUBLISHED_END
public:
    using TXCollectionItem::TXCollectionItem;
    bool AssignFrom(TPersistent* source) override {
        if (auto* item = dynamic_cast<TValueItem*>(source)) {
            if (item->FailAssign)
                throw EConvertError("refused");
            Value = item->Value;
        }
        return TXCollectionItem::AssignFrom(source);
    }
    int32_t Value = 0;
    bool FailAssign = false;
};

// Serves only as a descendant of TValueItem for the item-class tests; TUnrelatedItem is an item
// class that is not one.
class TDerivedItem : public TValueItem {
    X_CLASS(TDerivedItem, TValueItem)
public:
    using TValueItem::TValueItem;
};

class TUnrelatedItem : public TXCollectionItem {
    X_CLASS(TUnrelatedItem, TXCollectionItem)
public:
    using TXCollectionItem::TXCollectionItem;
};

using TValues = TXCollection<TValueItem>;

// Name and value pair; the defaulted == and the << below let gtest compare and print whole vectors
// of them.
struct TEntry {
    std::string Name;
    int32_t Value;
    friend bool operator==(const TEntry&, const TEntry&) = default;
};

std::ostream& operator<<(std::ostream& out, const TEntry& entry) {
    return out << entry.Name << ':' << entry.Value;
}

// Appends one item per entry, in the order given.
void Fill(TValues& values, const std::vector<TEntry>& entries) {
    for (const TEntry& entry : entries) {
        TValueItem* item = values.Add();
        item->SetDisplayName(entry.Name);
        item->Value = entry.Value;
    }
}

// Takes a snapshot of each item's display name and Value, in index order.
std::vector<TEntry> Entries(const TValues& values) {
    std::vector<TEntry> result;
    for (int i = 0; i < values.Count(); ++i)
        result.push_back({values.Items(i)->GetDisplayName(), values.Items(i)->Value});
    return result;
}

class ItemCollection : public ::testing::Test {
protected:
    // Neither collection has an owner; unique_ptr frees both at the end of each test.
    std::unique_ptr<TValues> Target{XCreate<TValues>(nullptr)};
    std::unique_ptr<TValues> Source{XCreate<TValues>(nullptr)};
};

TEST_F(ItemCollection, IndexOfNameIgnoresAsciiCaseOnly) {
    // The names include an empty one, one that starts with non-ASCII bytes, and a second "alpha"
    // that differs from the first only in case.
    Fill(*Target, {{"Alpha", 1}, {"", 2}, {"\xC3\xA4pfel", 3}, {"alpha", 4}});
    EXPECT_EQ(Target->IndexOfName("ALPHA"), 0) << "the first match wins";
    EXPECT_EQ(Target->IndexOfName(""), 1) << "two empty names are equal";
    EXPECT_EQ(Target->IndexOfName("\xC3\xA4PFEL"), 2);
    EXPECT_EQ(Target->IndexOfName("\xC3\x84pfel"), -1) << "non-ASCII letters keep their case";
    EXPECT_EQ(Target->IndexOfName("Alph"), -1);
    EXPECT_EQ(Target->FindByName("alpha"), Target->Items(0));
    EXPECT_EQ(Target->FindByName("beta"), nullptr);
}

struct TMergeCase {
    int Mode;
    std::vector<TEntry> Expected;
};

std::ostream& operator<<(std::ostream& out, const TMergeCase& c) {
    return out << "mode " << c.Mode;
}

class MergeModes : public ItemCollection, public ::testing::WithParamInterface<TMergeCase> {};

TEST_P(MergeModes, MergeBySourceNames) {
    Fill(*Target, {{"abc", 1}, {"Keep", 2}});
    Fill(*Source, {{"ABC", 10}, {"new", 20}});
    // "ABC" in the source matches "abc" in the target when case is ignored; "new" matches nothing.
    Target->Merge(Source.get(), GetParam().Mode);
    EXPECT_EQ(Entries(*Target), GetParam().Expected);
    EXPECT_EQ(Entries(*Source), (std::vector<TEntry>{{"ABC", 10}, {"new", 20}}))
        << "the source is left alone";
}

// By its expected list, mode 7 acts as XMergeAddAll. XMergeAssignExisting updates the matched item
// and drops "new".
INSTANTIATE_TEST_SUITE_P(Collections, MergeModes,
                         ::testing::Values(
                             // "ABC" finds "abc": mode 0 adds only the missing name.
                             TMergeCase{XMergeAddMissing, {{"abc", 1}, {"Keep", 2}, {"new", 20}}},
                             TMergeCase{XMergeAddAll,
                                        {{"abc", 1}, {"Keep", 2}, {"ABC", 10}, {"new", 20}}},
                             TMergeCase{7, {{"abc", 1}, {"Keep", 2}, {"ABC", 10}, {"new", 20}}},
                             // Assigning copies the display name as well.
                             TMergeCase{XMergeAssignOrAdd, {{"ABC", 10}, {"Keep", 2}, {"new", 20}}},
                             TMergeCase{XMergeAssignExisting, {{"ABC", 10}, {"Keep", 2}}}));

// The raise comes on "ABC", the second source item: "new", appended before it, stays, and "late"
// is never reached.
TEST_F(ItemCollection, MergeRaisesOnDuplicateAndKeepsWhatItAdded) {
    Fill(*Target, {{"abc", 1}});
    Fill(*Source, {{"new", 20}, {"ABC", 10}, {"late", 30}});
    try {
        Target->Merge(Source.get(), XMergeRaiseOnDuplicate);
        FAIL() << "no error raised";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "Duplicate: ABC");
    }
    EXPECT_EQ(Entries(*Target), (std::vector<TEntry>{{"abc", 1}, {"new", 20}}));
}

TEST_F(ItemCollection, MergeWithoutDuplicatesAddsEverything) {
    Fill(*Source, {{"a", 1}, {"b", 2}});
    Target->Merge(Source.get(), XMergeRaiseOnDuplicate);
    EXPECT_EQ(Entries(*Target), Entries(*Source));
    // A null source adds nothing.
    Target->Merge(nullptr, XMergeAddAll);
    EXPECT_EQ(Target->Count(), 2);
}

TEST_F(ItemCollection, AppendAllCopiesInOrderAndDoublesItselfOnce) {
    Fill(*Target, {{"x", 0}});
    Fill(*Source, {{"a", 1}, {"A", 2}});
    Target->AppendAll(Source.get());
    EXPECT_EQ(Entries(*Target), (std::vector<TEntry>{{"x", 0}, {"a", 1}, {"A", 2}}));
    // Appending the collection to itself copies only the three items present at the call, giving
    // 6.
    Target->AppendAll(Target.get());
    EXPECT_EQ(Target->Count(), 6);
    EXPECT_NE(Target->Items(3), Target->Items(0)) << "copies, not the same items";
    // Item 5 is the copy of item 2, ("A", 2).
    EXPECT_EQ(Target->Items(5)->Value, 2);
}

// The second source item refuses assignment. AppendAll keeps the first copy and leaves no item for
// the failed one. Merge then finds "a" already present and fails again on "b", so the target is
// unchanged.
TEST_F(ItemCollection, FailedCopyLeavesNoHalfItem) {
    Fill(*Source, {{"a", 1}, {"b", 2}, {"c", 3}});
    Source->Items(1)->FailAssign = true;
    EXPECT_THROW(Target->AppendAll(Source.get()), EConvertError);
    EXPECT_EQ(Entries(*Target), (std::vector<TEntry>{{"a", 1}}));
    EXPECT_THROW(Target->Merge(Source.get(), XMergeAddMissing), EConvertError);
    EXPECT_EQ(Entries(*Target), (std::vector<TEntry>{{"a", 1}}));
}

// A given item class is used only when it is T or descends from T; an unrelated or empty class
// falls back to TValueItem.
TEST(ItemCollectionClass, GivenClassIsUsedOnlyWhenItDescendsFromT) {
    TXComponent owner;
    std::unique_ptr<TValues> plain(XCreate<TValues>(&owner));
    std::unique_ptr<TValues> derived(XCreate<TValues>(&owner, XItemClassOf<TDerivedItem>()));
    std::unique_ptr<TValues> unrelated(XCreate<TValues>(&owner, XItemClassOf<TUnrelatedItem>()));
    std::unique_ptr<TValues> empty(XCreate<TValues>(&owner, TCollectionItemClass{}));

    EXPECT_EQ(plain->Owner(), &owner);
    EXPECT_EQ(derived->ItemClass(), ClassOf<TDerivedItem>());
    EXPECT_EQ(derived->Add()->ClassType(), ClassOf<TDerivedItem>());
    for (TValues* values : {plain.get(), unrelated.get(), empty.get()}) {
        EXPECT_EQ(values->ItemClass(), ClassOf<TValueItem>());
        EXPECT_EQ(values->Add()->ClassType(), ClassOf<TValueItem>());
    }
}

TEST(ItemCollectionClass, ItemsAreBuiltCompletely) {
    std::unique_ptr<TValues> values(XCreate<TValues>(nullptr));
    TValueItem* item = values->Insert(0);
    // A Flags value of 0 shows that construction has finished.
    EXPECT_EQ(item->Flags(), 0) << "construction finished";
    EXPECT_EQ(item->Options(), 1);
    EXPECT_EQ(item->Collection(), values.get());
}

// SetCollection moves an item that is not a TValueItem into values. The typed Items and FindByName
// throw EInvalidOperation, while IndexOfName still works at the base level.
TEST(ItemCollectionClass, ForeignItemIsRefusedByTheTypedAccessors) {
    std::unique_ptr<TValues> values(XCreate<TValues>(nullptr));
    std::unique_ptr<TCollection> others(XNewCollection<TUnrelatedItem>());
    TCollectionItem* foreign = others->Add();
    foreign->SetCollection(values.get());
    EXPECT_THROW((void)values->Items(0), EInvalidOperation);
    EXPECT_EQ(values->IndexOfName(foreign->GetDisplayName()), 0) << "untyped lookups still work";
    EXPECT_THROW((void)values->FindByName(foreign->GetDisplayName()), EInvalidOperation);
}

class TCountingValues : public TValues {
    X_CLASS(TCountingValues, TValues)
public:
    using TValues::TValues;
    int Updates = 0;

protected:
    // Counts Update calls. Each AppendAll or Merge call gives one, however many items it adds.
    void Update(TCollectionItem*) override { ++Updates; }
};

TEST(ItemCollectionClass, MergeAndAppendTellOneUpdateEach) {
    std::unique_ptr<TCountingValues> target(XCreate<TCountingValues>(nullptr));
    std::unique_ptr<TValues> source(XCreate<TValues>(nullptr));
    Fill(*source, {{"a", 1}, {"b", 2}, {"c", 3}});
    target->AppendAll(source.get());
    EXPECT_EQ(target->Updates, 1);
    target->Merge(source.get(), XMergeAddAll);
    EXPECT_EQ(target->Updates, 2);
    EXPECT_EQ(target->Count(), 6);
}

// --- Name comparer -----------------------------------------------------------

struct TCompareCase {
    const char* A;
    const char* B;
    int Sign;
};

std::ostream& operator<<(std::ostream& out, const TCompareCase& c) {
    return out << '"' << c.A << "\" vs \"" << c.B << '"';
}

class NameComparer : public ::testing::TestWithParam<TCompareCase> {};

TEST_P(NameComparer, ComparesAsciiLettersWithoutCase) {
    const TCompareCase& c = GetParam();
    const int result = CompareDisplayNames(c.A, c.B);
    // Only the sign matters: (r > 0) - (r < 0) reduces any result to -1, 0 or 1.
    EXPECT_EQ((result > 0) - (result < 0), c.Sign) << '"' << c.A << "\" vs \"" << c.B << '"';
}

// A name that is a prefix of another sorts first, as "ab" before "AbC", and the empty name sorts
// before any other.
INSTANTIATE_TEST_SUITE_P(Collections, NameComparer,
                         ::testing::Values(TCompareCase{"abc", "ABC", 0}, TCompareCase{"", "", 0},
                                           TCompareCase{"a", "B", -1}, TCompareCase{"b", "A", 1},
                                           TCompareCase{"ab", "AbC", -1}, TCompareCase{"", "a", -1},
                                           // letters fold to capitals: '_' (0x5F) > 'A'
                                           TCompareCase{"_", "a", 1}, TCompareCase{"1", "a", -1},
                                           // other characters keep their case and code
                                           TCompareCase{"\xC3\xA9", "\xC3\x89", 1},
                                           TCompareCase{"z", "\xC3\xA9", -1}));

TEST(NameComparer, SortsItemsAscending) {
    std::unique_ptr<TValues> values(XCreate<TValues>(nullptr));
    Fill(*values, {{"delta", 0}, {"Bravo", 0}, {"alpha", 0}, {"Charlie", 0}});
    // The list sorts with the name comparer, so case does not change the order.
    TXList<TValueItem*> list(TXCollectionNameAscComparer<TValueItem>{});
    for (int i = 0; i < values->Count(); ++i)
        list.Add(values->Items(i));
    list.Sort();
    std::vector<std::string> names;
    for (TValueItem* item : list)
        names.push_back(item->GetDisplayName());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));
}

// --- Publishing --------------------------------------------------------------

class TSettingsWithList : public TXPersistent {
    X_CLASS(TSettingsWithList, TXPersistent)
    X_PUBLISHED_BEGIN
    X_PROPERTY_READ(TValues*, Entries, GetEntries)
    X_PUBLISHED_END
public:
    // The settings object passes itself as the collection's owner and holds the collection in a
    // unique_ptr.
    TSettingsWithList() : FEntries(XCreate<TValues>(this)) {}
    [[nodiscard]] TValues* GetEntries() const { return FEntries.get(); }

private:
    std::unique_ptr<TValues> FEntries;
};

// Entries is published as a class-typed property whose class descends from TCollection, and
// GetObjectProp returns that same collection.
TEST(ItemCollectionClass, CollectionIsPublishedAsAnObject) {
    std::unique_ptr<TSettingsWithList> settings(XCreate<TSettingsWithList>());
    const TPropInfo* prop = GetPropInfo(settings.get(), "Entries");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Kind, TTypeKind::tkClass);
    EXPECT_TRUE(prop->ClassType->InheritsFrom(ClassOf<TCollection>()));
    TObject* object = GetObjectProp(settings.get(), prop);
    auto* collection = dynamic_cast<TCollection*>(object);
    ASSERT_EQ(collection, settings->GetEntries());
    // What a writer walks: the items, their display names and properties.
    settings->GetEntries()->Add()->Value = 42;
    TCollectionItem* item = collection->Items(0);
    // GetOrdProp reads the published Value of the item by name.
    EXPECT_EQ(GetOrdProp(item, "Value"), 42);
}

// --- Component lists -----------------------------------------------------------

TEST(ComponentList, TypedListAddsUniqueAndForgetsDestroyedComponents) {
    TXComponentList<TXComponent> list(false);
    auto first = std::make_unique<TXComponent>();
    auto second = std::make_unique<TXComponent>();
    EXPECT_EQ(list.AddUnique(first.get()), 0);
    EXPECT_EQ(list.AddUnique(second.get()), 1);
    // Adding a component that is already present returns its existing index and adds no second
    // entry.
    EXPECT_EQ(list.AddUnique(first.get()), 0);
    EXPECT_EQ(list.Count(), 2);
    // Destroying a component drops it from the list, so the count falls to 1 and second moves to
    // index 0.
    first.reset();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0), second.get());
}

} // namespace
