// The owned collection and the update bracket of collections.
#include "Platform.Collections.h"
#include "Platform.Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Assign returns at once when the source is another TItem; any other source goes to the base
// class, which in the last test raises EConvertError for a plain TCollectionItem.
class TItem : public TCollectionItem {
    X_CLASS(TItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    void Assign(TPersistent* source) override {
        if (dynamic_cast<TItem*>(source))
            return;
        TCollectionItem::Assign(source);
    }
};

// Counts the Update notifications and expects each one with a null item, meaning the whole
// collection changed.
class TCounted : public TOwnedCollection {
    X_CLASS(TCounted, TOwnedCollection)
public:
    explicit TCounted(TPersistent* owner)
        : TOwnedCollection(owner, CollectionItemClassOf<TItem>()) {}
    int Updates = 0;

protected:
    void Update(TCollectionItem* item) override {
        EXPECT_EQ(item, nullptr);
        ++Updates;
    }
};

TEST(OwnedCollection, NamesItsOwnerAndItemClass) {
    TPersistent owner;
    TCounted items(&owner);
    EXPECT_EQ(items.Owner(), &owner);
    EXPECT_EQ(items.ItemClass(), ClassOf<TItem>());
    EXPECT_EQ(items.ItemFactory(), &NewCollectionItem<TItem>);
    EXPECT_EQ(items.Add()->ClassType(), ClassOf<TItem>());
}

// Add, Insert, Delete and a non-empty Clear notify once each, 4 in all; clearing an already empty
// collection adds none.
TEST(OwnedCollection, EachChangeIsToldOutsideAnUpdate) {
    TCounted items(nullptr);
    items.Add();
    items.Insert(0);
    items.Delete(1);
    items.Clear();
    EXPECT_EQ(items.Updates, 4);
    items.Clear();
    EXPECT_EQ(items.Updates, 4) << "clearing an empty collection changes nothing";
}

// The inner EndUpdate stays silent; only the outermost one notifies, once for both Adds. Assign
// into the copy adds two items yet counts as a single change.
TEST(OwnedCollection, NestedUpdatesAreToldOnceAtTheEnd) {
    TCounted items(nullptr);
    items.BeginUpdate();
    items.BeginUpdate();
    items.Add();
    items.Add();
    items.EndUpdate();
    EXPECT_EQ(items.Updates, 0);
    items.EndUpdate();
    EXPECT_EQ(items.Updates, 1);
    EXPECT_EQ(items.UpdateCount(), 0);
    items.EndUpdate();
    EXPECT_EQ(items.UpdateCount(), 0) << "an unbalanced EndUpdate is ignored";

    TCounted copy(nullptr);
    copy.Assign(&items);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Updates, 1) << "Assign is one change";
}

// Even when Assign throws, the update count returns to 0, so later changes are still notified.
TEST(OwnedCollection, FailedAssignEndsTheUpdate) {
    TCounted items(nullptr);
    items.Add();
    std::unique_ptr<TCollection> others(NewCollection<TCollectionItem>());
    others->Add();
    EXPECT_THROW(items.Assign(others.get()), EConvertError);
    EXPECT_EQ(items.UpdateCount(), 0);
}

} // namespace
