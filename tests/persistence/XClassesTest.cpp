// The filerable object's reset, emptiness and assignment, the change
// bracket, and the sorted object list: binary-search placement, the three
// duplicate settings, copying through the class registry and emptiness.
#include "XClasses.h"
#include "Platform.ClassRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A filerable object with a key to sort by and a tag that tells equal keys
// apart.
class TSortedEntry : public TXFilerableObject {
    X_CLASS(TSortedEntry, TXFilerableObject)
public:
    // The only thing the sorting comparer looks at.
    int Key = 0;
    // Tells apart entries whose keys are equal. It is used by the equality comparer and checked
    // after copies.
    std::string Tag;

    // Key and Tag are copied only from another TSortedEntry. The base assignment runs for any
    // source and gives the result, so copies made through the registry also carry the filerable
    // state.
    bool AssignFrom(TPersistent* source) override {
        if (auto* other = dynamic_cast<TSortedEntry*>(source)) {
            Key = other->Key;
            Tag = other->Tag;
        }
        return TXFilerableObject::AssignFrom(source);
    }
};

// Returns a new raw object. Whoever ends up holding it, a list or a unique_ptr, must free it.
TSortedEntry* Entry(int key, const std::string& tag = {}) {
    auto* entry = XCreate<TSortedEntry>();
    entry->Key = key;
    entry->Tag = tag;
    return entry;
}

// Negative, zero or positive by key order. The test keys are small, so the difference stays in
// range.
int CompareKeys(TObject* const& a, TObject* const& b) {
    return static_cast<TSortedEntry*>(a)->Key - static_cast<TSortedEntry*>(b)->Key;
}

int CompareTags(TObject* const& a, TObject* const& b) {
    return static_cast<TSortedEntry*>(a)->Tag.compare(static_cast<TSortedEntry*>(b)->Tag);
}

// Reads the keys in list order and casts every element, so every element must be a TSortedEntry.
std::vector<int> Keys(const XClasses::TXObjectList& list) {
    std::vector<int> keys;
    for (TObject* item : list)
        keys.push_back(static_cast<TSortedEntry*>(item)->Key);
    return keys;
}

// --- TXFilerableObject -----------------------------------------------------

TEST(FilerableObject, ResetGivesTheStoredDefaults) {
    std::unique_ptr<TXFilerableObject> object(XCreate<TXFilerableObject>());
    object->SetLgID(7);
    object->SetXFilter("key");
    object->SetNote("note");
    object->SetStoreData(false);
    object->SetIdx(4);
    // Reset restores the stored defaults: language 0, empty key and note, storing on, and index
    // -1.
    object->Reset();
    EXPECT_EQ(object->LgID(), 0u);
    EXPECT_EQ(object->XFilter(), "");
    EXPECT_EQ(object->GetNote(), "");
    EXPECT_TRUE(object->StoreData());
    EXPECT_EQ(object->Idx(), -1);

    std::unique_ptr<TXLgObject> language(XCreate<TXLgObject>());
    // A fresh TXLgObject starts with language 9 rather than the base class's 0.
    EXPECT_EQ(language->LgID(), 9u);
}

TEST(FilerableObject, IsEmptyOnlyWithoutNoteLanguageAndKey) {
    struct TCase {
        const char* What;
        void (*Set)(TXFilerableObject&);
        bool Empty;
    };
    // Only a note, a language or a name key makes the object non-empty. An index on its own leaves
    // it empty.
    const TCase cases[] = {
        {"nothing set", [](TXFilerableObject&) {}, true},
        {"note", [](TXFilerableObject& o) { o.SetNote("n"); }, false},
        {"language", [](TXFilerableObject& o) { o.SetLgID(9); }, false},
        {"name key", [](TXFilerableObject& o) { o.SetXFilter("k"); }, false},
        {"index only", [](TXFilerableObject& o) { o.SetIdx(3); }, true},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TXFilerableObject> object(XCreate<TXFilerableObject>());
        c.Set(*object);
        EXPECT_EQ(object->IsEmpty(), c.Empty) << c.What;
    }
}

TEST(FilerableObject, AssignCopiesLanguageKeyAndNoteButNotWhereItIsStored) {
    std::unique_ptr<TXFilerableObject> source(XCreate<TXFilerableObject>());
    source->SetLgID(0x407);
    source->SetXFilter("key");
    source->SetNote("note");
    source->SetIdx(5);
    source->SetStoreData(false);
    std::unique_ptr<TXFilerableObject> target(XCreate<TXFilerableObject>());
    // Language, key and note are copied. Index and StoreData are not, so the target keeps its
    // defaults of -1 and true.
    target->Assign(source.get());
    EXPECT_EQ(target->LgID(), 0x407u);
    EXPECT_EQ(target->XFilter(), "key");
    EXPECT_EQ(target->GetNote(), "note");
    EXPECT_EQ(target->Idx(), -1);
    EXPECT_TRUE(target->StoreData());
}

TEST(FilerableObject, AssignToOrFallbackLetsTheTargetAssign) {
    std::unique_ptr<TXFilerableObject> source(XCreate<TXFilerableObject>());
    source->SetNote("carried");
    std::unique_ptr<TXFilerableObject> target(XCreate<TXFilerableObject>());
    EXPECT_TRUE(source->AssignToOrFallback(target.get()));
    EXPECT_EQ(target->GetNote(), "carried");
    // With a null target there is nothing to assign to, so the call returns false.
    EXPECT_FALSE(source->AssignToOrFallback(nullptr));
}

// --- TXChangeablePersistent ------------------------------------------------

class TCountingChangeable : public TXChangeablePersistent {
    X_CLASS(TCountingChangeable, TXChangeablePersistent)
public:
    // Count how often the change hooks run, so the tests can see how nested EnterChange and
    // LeaveChange calls are bracketed.
    int Begins = 0;
    int Ends = 0;
    // When set, AssignFrom throws, which lets the test check that the change bracket closes on an
    // exception.
    bool Refuse = false;

    bool AssignFrom(TPersistent* source) override {
        if (Refuse)
            throw EConvertError("refused");
        return TXChangeablePersistent::AssignFrom(source);
    }

protected:
    void BeginChange() override { ++Begins; }
    void EndChange() override { ++Ends; }
};

// Only the first EnterChange calls BeginChange, and EndChange runs only when the count returns to
// zero. A third LeaveChange at zero is ignored, so the count stays at 0 instead of going negative.
TEST(ChangeablePersistent, NestedChangesBeginAndEndOnce) {
    std::unique_ptr<TCountingChangeable> object(XCreate<TCountingChangeable>());
    object->EnterChange();
    object->EnterChange();
    object->LeaveChange();
    EXPECT_EQ(object->Ends, 0);
    object->LeaveChange();
    object->LeaveChange(); // unbalanced: ignored
    EXPECT_EQ(object->Begins, 1);
    EXPECT_EQ(object->Ends, 1);
    EXPECT_EQ(object->ChangeCount(), 0);
}

TEST(ChangeablePersistent, AssignIsOneChangeAlsoWhenItRaises) {
    std::unique_ptr<TCountingChangeable> object(XCreate<TCountingChangeable>());
    std::unique_ptr<TCountingChangeable> source(XCreate<TCountingChangeable>());
    object->Assign(source.get());
    EXPECT_EQ(object->Begins, 1);
    EXPECT_EQ(object->Ends, 1);

    object->Refuse = true;
    // The exception reaches the caller, but EndChange has still run (Ends goes from 1 to 2) and
    // the change count is back to zero.
    EXPECT_THROW(object->Assign(source.get()), EConvertError);
    EXPECT_EQ(object->Ends, 2);
    EXPECT_EQ(object->ChangeCount(), 0);
}

// --- XClasses::TXObjectList ------------------------------------------------

class SortedObjectList : public ::testing::Test {
protected:
    // Every test of this fixture uses a sorted list ordered by key.
    void SetUp() override {
        List.SetSorted(true);
        List.OnCompare = &CompareKeys;
    }
    XClasses::TXObjectList List;
};

TEST_F(SortedObjectList, PlacesByBinarySearch) {
    // The ten keys are added in scrambled order and must come out ascending.
    for (int key : {5, 1, 9, 3, 7, 2, 8, 0, 6, 4})
        List.Add(Entry(key, std::to_string(key)));
    EXPECT_EQ(Keys(List), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

struct TDuplicateCase {
    XClasses::TXDuplicates Setting;
    int32_t Answer;     // -1: raises
    int32_t CountAfter; // elements held afterwards
    bool NewAtIndexTwo; // the new element sits after the equal one
};

class SortedObjectListDuplicates : public SortedObjectList,
                                   public ::testing::WithParamInterface<TDuplicateCase> {};

// The list holds keys 1, 2 and 3, and the duplicate repeats key 2. Under Ignore, Add returns 1,
// the index of the equal element, and nothing is added. Under Accept, the new element lands at
// index 2, after the equal one. Under Error, EListError is raised and the count stays 3.
TEST_P(SortedObjectListDuplicates, FollowTheSetting) {
    List.SetDuplicates(GetParam().Setting);
    List.Add(Entry(1, "a"));
    List.Add(Entry(2, "b"));
    List.Add(Entry(3, "c"));
    std::unique_ptr<TSortedEntry> duplicate(Entry(2, "b"));
    if (GetParam().Answer < 0) {
        EXPECT_THROW(List.Add(duplicate.get()), EListError);
    } else {
        EXPECT_EQ(List.Add(duplicate.get()), GetParam().Answer);
    }
    EXPECT_EQ(List.Count(), GetParam().CountAfter);
    if (GetParam().NewAtIndexTwo) {
        EXPECT_EQ(List.GetItem(2), duplicate.get());
        // Released only when the list holds the element, so it is not freed a second time.
        duplicate.release(); // the list owns it now
    } else {
        EXPECT_FALSE(List.Contains(duplicate.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SortedObjectListDuplicates,
                         ::testing::Values(
                             // 0: the index of the element already there, nothing added
                             TDuplicateCase{XClasses::TXDuplicates::Ignore, 1, 3, false},
                             // 1: added after the equal element
                             TDuplicateCase{XClasses::TXDuplicates::Accept, 2, 4, true},
                             // 2: the list error "Duplicate"
                             TDuplicateCase{XClasses::TXDuplicates::Error, -1, 3, false}));

// With an equality comparer set, entries that sort equal are still different elements unless their
// tags match.
TEST_F(SortedObjectList, TheEqualityComparerDecidesWhatIsADuplicate) {
    List.OnSame = &CompareTags;
    List.Add(Entry(1, "a"));
    // The same key but another tag: ordered equal, yet not the same element.
    EXPECT_EQ(List.Add(Entry(1, "b")), 1);
    std::unique_ptr<TSortedEntry> same(Entry(1, "a"));
    // Same key and same tag counts as a duplicate. Under the list's default setting, Add gives
    // back index 0, the existing element, and adds nothing, so the unique_ptr still frees it.
    EXPECT_EQ(List.Add(same.get()), 0);
    EXPECT_EQ(List.Count(), 2);
}

TEST_F(SortedObjectList, RaisesWithoutAnOrder) {
    List.OnCompare = nullptr;
    std::unique_ptr<TSortedEntry> entry(Entry(1));
    // A sorted list with no comparer cannot place the element. The list does not take it, so the
    // unique_ptr frees it.
    EXPECT_THROW(List.Add(entry.get()), EInvalidOperation);
}

class ObjectListCopies : public ::testing::Test {
protected:
    void SetUp() override {
        // Copying creates new elements by class through the registry, so TSortedEntry must be
        // registered here. TearDown removes it again, which leaves AnUnregisteredClassRaises
        // without it.
        RegisterClass(ClassOf<TSortedEntry>(),
                      []() -> TObject* { return XCreate<TSortedEntry>(); });
    }
    void TearDown() override { UnRegisterClass(ClassOf<TSortedEntry>()); }
};

TEST_F(ObjectListCopies, CopyFromMakesIndependentCopiesAndTakesTheLanguage) {
    XClasses::TXObjectList source;
    source.Add(Entry(1, "one"));
    source.Add(Entry(2, "two"));
    source.Language()->SetLgID(0x407);
    XClasses::TXObjectList target;
    target.Add(Entry(99));
    // CopyFrom replaces the target's single entry (key 99) with new copies of the two source
    // elements and takes the source's language ID.
    target.CopyFrom(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_NE(target.GetItem(0), source.GetItem(0));
    EXPECT_EQ(static_cast<TSortedEntry*>(target.GetItem(1))->Tag, "two");
    EXPECT_EQ(target.Language()->LgID(), 0x407u);

    target.CopyFrom(target); // from itself: unchanged
    EXPECT_EQ(target.Count(), 2);
    // Copying from itself appends one copy of each of the two existing elements, giving 4. It does
    // not keep copying the elements it has just added.
    target.AssignItems(target); // appends a copy of each once
    EXPECT_EQ(target.Count(), 4);
}

TEST(ObjectListCopy, AnUnregisteredClassRaises) {
    XClasses::TXObjectList source;
    source.Add(Entry(1));
    XClasses::TXObjectList target;
    // Without the class registered, no copy can be made. The exception leaves the target with no
    // partial elements.
    EXPECT_THROW(target.AssignItems(source), EClassNotFound);
    EXPECT_EQ(target.Count(), 0);
}

TEST(ObjectListEmptiness, CountsOnlyEmptyFilerableObjects) {
    XClasses::TXObjectList list;
    EXPECT_TRUE(list.IsEmpty());
    list.Add(Entry(1));
    // Key is not part of IsEmpty, so an entry with only a key still counts as empty. Setting a
    // note changes that.
    EXPECT_TRUE(list.IsEmpty()); // the key is no stored state
    static_cast<TSortedEntry*>(list.GetItem(0))->SetNote("n");
    EXPECT_FALSE(list.IsEmpty());
    XClasses::TXObjectList other;
    other.Add(XCreate<TXChangeablePersistent>());
    // An element that is not a filerable object makes the list count as not empty.
    EXPECT_FALSE(other.IsEmpty());
}

} // namespace
