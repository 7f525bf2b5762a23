// Collections of items: ownership, order, identifiers and assignment.
#include "Platform.Collections.h"
#include "Platform.Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Counts its destructions in Freed and uses Text as its display name; Assign copies Text from
// another TNote and hands any other source to the base class.
class TNote : public TCollectionItem {
    X_CLASS(TNote, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    ~TNote() override { ++Freed; }
    std::string GetDisplayName() const override { return Text; }
    void SetDisplayName(const std::string& value) override { Text = value; }
    void Assign(TPersistent* source) override {
        if (auto* note = dynamic_cast<TNote*>(source)) {
            Text = note->Text;
            return;
        }
        TCollectionItem::Assign(source);
    }
    std::string Text;
    static inline int Freed = 0;
};

// Joins the display names in index order, so a string such as "bca" reads off the current order.
std::string Texts(const TCollection& c) {
    std::string s;
    for (int i = 0; i < c.Count(); ++i)
        s += c.Items(i)->GetDisplayName();
    return s;
}

TEST(PlatformCollection, OwnsItsItemsAndItemsLeaveWhenFreed) {
    TNote::Freed = 0;
    {
        std::unique_ptr<TCollection> notes(NewCollection<TNote>());
        EXPECT_EQ(notes->ItemClass(), ClassOf<TNote>());
        TCollectionItem* a = notes->Add();
        notes->Add();
        notes->Add();
        EXPECT_EQ(a->Collection(), notes.get());
        // Deleting an item directly takes it out of its collection: Count drops from 3 to 2.
        delete a;
        EXPECT_EQ(notes->Count(), 2);
        notes->Delete(0);
        EXPECT_EQ(notes->Count(), 1);
        // With one item left, index 1 is out of range.
        EXPECT_THROW(notes->Delete(1), EArgumentOutOfRangeException);
    }
    // All three notes were freed: one by delete, one by Delete(0) and the last by the collection's
    // destruction.
    EXPECT_EQ(TNote::Freed, 3);
}

TEST(PlatformCollection, IndexOrderAndIdentifiers) {
    std::unique_ptr<TCollection> notes(NewCollection<TNote>());
    for (const char* t : {"a", "b", "c"})
        notes->Add()->SetDisplayName(t);
    // Moving "a" from index 0 to 2 shifts b and c down, giving "bca"; the next move restores
    // "abc".
    notes->Items(0)->SetIndex(2);
    EXPECT_EQ(Texts(*notes), "bca");
    notes->Items(2)->SetIndex(0);
    EXPECT_EQ(Texts(*notes), "abc");
    // With three items, the highest index is 2.
    EXPECT_THROW(notes->Items(0)->SetIndex(3), EArgumentOutOfRangeException);

    TCollectionItem* inserted = notes->Insert(1);
    inserted->SetDisplayName("x");
    EXPECT_EQ(Texts(*notes), "axbc");
    EXPECT_EQ(inserted->Index(), 1);
    // a, b and c took IDs 0 to 2, so the inserted item gets 3 although it sits at index 1.
    EXPECT_EQ(inserted->ID(), 3) << "identifiers count up and are never reused";
    EXPECT_EQ(notes->FindItemID(3), inserted);
    EXPECT_EQ(notes->FindItemID(9), nullptr);
}

TEST(PlatformCollection, ItemMovesBetweenCollections) {
    std::unique_ptr<TCollection> first(NewCollection<TNote>());
    std::unique_ptr<TCollection> second(NewCollection<TNote>());
    TCollectionItem* item = first->Add();
    // SetCollection moves the item, so it leaves the first collection and joins the second.
    item->SetCollection(second.get());
    EXPECT_EQ(first->Count(), 0);
    EXPECT_EQ(second->Count(), 1);
    EXPECT_EQ(item->Collection(), second.get());
    item->SetCollection(nullptr);
    EXPECT_EQ(item->Index(), -1);
    // With no collection the item has index -1 and nothing owns it, so the test frees it itself.
    delete item;
}

TEST(PlatformCollection, AssignReplacesTheItemsWithCopies) {
    std::unique_ptr<TCollection> source(NewCollection<TNote>());
    std::unique_ptr<TCollection> target(NewCollection<TNote>());
    source->Add()->SetDisplayName("p");
    source->Add()->SetDisplayName("q");
    target->Add()->SetDisplayName("old");
    // Assign drops "old" and fills the target with copies of p and q.
    target->Assign(source.get());
    EXPECT_EQ(Texts(*target), "pq");
    // Assigning a collection to itself leaves its items intact.
    target->Assign(target.get());
    EXPECT_EQ(Texts(*target), "pq");

    TNote loose(nullptr);
    // A single item is not a collection, so assigning it throws EConvertError.
    EXPECT_THROW(target->Assign(&loose), EConvertError);
}

TEST(PlatformCollection, PlainItemIsNamedByItsClass) {
    std::unique_ptr<TCollection> items(NewCollection<TCollectionItem>());
    TCollectionItem* item = items->Add();
    item->SetDisplayName("ignored");
    // The base item ignores SetDisplayName and reports its class name.
    EXPECT_EQ(item->GetDisplayName(), "TCollectionItem");
}

} // namespace
