/*
 * Keeps a collection's item vector and each item's back-pointer in step. An item joins through its
 * constructor or SetCollection, which call InsertItem to append it and give it the next ID, and it
 * leaves through its destructor or SetCollection, which call RemoveItem. Because of this, the
 * collection destroys items just by deleting them, and each deletion takes itself out of FItems.
 * Public changes end in Changed, which calls Update unless an update is in force, and Updating
 * groups several changes so that Update runs once.
 */
#include "Platform.Collections.h"

#include <iterator>

#include "Platform.Exceptions.h"

#include <algorithm>

TCollectionItem::TCollectionItem(TCollection* collection) {
    SetCollection(collection);
}

TCollectionItem::~TCollectionItem() {
    if (FCollection)
        FCollection->RemoveItem(this);
}

// Joining another collection gives the item a fresh ID from that collection's counter; the old ID
// is not kept.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == FCollection)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    return FCollection ? FCollection->IndexOf(this) : -1;
}

void TCollectionItem::SetIndex(int index) {
    if (!FCollection)
        return;
    FCollection->CheckIndex(index, FCollection->Count() - 1);
    auto& items = FCollection->FItems;
    // Example: in [A,B,C,D], moving B from 1 to 3 rotates [1,4) left to give [A,C,D,B], and moving
    // D from 3 to 1 rotates [1,4) right to give [A,D,B,C]. An index equal to the current position
    // rotates an empty range. SetIndex itself calls no Changed.
    const auto from = items.begin() + Index();
    const auto to = items.begin() + index;
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
}

std::string TCollectionItem::GetDisplayName() const {
    return std::string(ClassName());
}

void TCollectionItem::SetDisplayName(const std::string&) {}

TCollection::TCollection(TClass itemClass, TCollectionItemFactory factory)
    : FItemClass(itemClass), FFactory(factory) {}

TCollection::~TCollection() {
    DestroyItems();
}

TCollectionItem* TCollection::Items(int index) const {
    CheckIndex(index, Count() - 1);
    return FItems[static_cast<size_t>(index)];
}

int TCollection::IndexOf(const TCollectionItem* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : FItems)
        if (item->FID == id)
            return item;
    return nullptr;
}

TCollectionItem* TCollection::Add() {
    // The factory's item constructor inserts the item, so the item is already counted and has its
    // ID when Changed runs.
    TCollectionItem* item = FFactory(this);
    Changed();
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    // The index is checked against Count before any item exists. Inside Updating, Add's own
    // Changed is held back, so Update runs once, at the end.
    CheckIndex(index, Count());
    TCollectionItem* item = nullptr;
    Updating([&] {
        item = Add();
        item->SetIndex(index);
    });
    return item;
}

void TCollection::Delete(int index) {
    // Items raises on a bad index before anything is freed. The item's destructor then removes the
    // item from FItems.
    delete Items(index);
    Changed();
}

void TCollection::Clear() {
    if (FItems.empty())
        return;
    DestroyItems();
    Changed();
}

void TCollection::DestroyItems() noexcept {
    // Each delete shrinks FItems through the item's destructor, and that is what ends the loop.
    while (!FItems.empty())
        delete FItems.back();
}

void TCollection::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a collection to itself would clear the very items it copies from.
    if (other == this)
        return;
    Updating([&] {
        Clear();
        for (TCollectionItem* item : other->FItems)
            Add()->Assign(item);
    });
}

void TCollection::EndUpdate() {
    if (FUpdateCount == 0)
        return; // unbalanced: nothing to end
    --FUpdateCount;
    // Changed calls Update only when this was the outermost EndUpdate.
    Changed();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
    FItems.push_back(item);
    item->FCollection = this;
    item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* item) noexcept {
    // Items are mostly removed last first (clearing, destruction), so the
    // search runs from the end: freeing a large collection stays linear.
    const auto found = std::find(FItems.rbegin(), FItems.rend(), item);
    if (found != FItems.rend())
        FItems.erase(std::next(found).base());
    item->FCollection = nullptr;
}

void TCollection::CheckIndex(int index, int limit) const {
    // limit is inclusive: Items and SetIndex pass Count - 1, and Insert passes Count so that
    // appending is allowed.
    if (index < 0 || index > limit)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
}
