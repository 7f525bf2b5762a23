#pragma once
// TCollection and TCollectionItem: a list of items of one class that the
// collection owns.
//
// An item belongs to at most one collection. Building an item with a
// collection appends it there; destroying an item removes it from its
// collection; SetCollection moves it. The collection's destructor (and Clear)
// destroys its items, the last one first. Every item gets an ID when it
// joins a collection, unique within that collection for its lifetime.
//
// The collection makes new items (Add, Insert) with the factory it was built
// with, so a collection of a framework item class can run that class's full
// construction. ItemClass names the class of the items for readers that
// create items by class.

#include "Platform.Persistent.h"

#include <string>
#include <vector>

class TCollection;

class TCollectionItem : public TPersistent {
    X_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    [[nodiscard]] TCollection* Collection() const noexcept { return FCollection; }
    // Leaves the current collection (if any) and joins collection (if any).
    void SetCollection(TCollection* collection);
    // The position in the collection, or -1 without one.
    [[nodiscard]] int Index() const;
    // Moves the item within its collection; out of range raises
    // EArgumentOutOfRangeException.
    void SetIndex(int index);
    [[nodiscard]] int ID() const noexcept { return FID; }

    // The text that names the item; the base answers the class name.
    [[nodiscard]] virtual std::string GetDisplayName() const;
    // The base ignores the text; items with a name of their own keep it.
    virtual void SetDisplayName(const std::string& value);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

// Makes one item of a collection, inserted into it.
using TCollectionItemFactory = TCollectionItem* (*)(TCollection* collection);

template <class T> TCollectionItem* NewCollectionItem(TCollection* collection) {
    return new T(collection);
}

class TCollection : public TPersistent {
    X_CLASS(TCollection, TPersistent)
public:
    TCollection(TClass itemClass, TCollectionItemFactory factory);
    ~TCollection() override;

    [[nodiscard]] TClass ItemClass() const noexcept { return FItemClass; }
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
    // The item at index; out of range raises EArgumentOutOfRangeException.
    [[nodiscard]] TCollectionItem* Items(int index) const;
    [[nodiscard]] int IndexOf(const TCollectionItem* item) const;
    [[nodiscard]] TCollectionItem* FindItemID(int id) const;

    // A new item at the end.
    TCollectionItem* Add();
    // A new item at index (0..Count).
    TCollectionItem* Insert(int index);
    // Destroys the item at index.
    void Delete(int index);
    // Destroys every item, the last one first.
    void Clear();

    // From another collection: Clear, then one new item per source item,
    // assigned from it. Any other source goes to TPersistent.
    void Assign(TPersistent* source) override;

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item) noexcept;
    void CheckIndex(int index, int limit) const;

    TClass FItemClass;
    TCollectionItemFactory FFactory;
    std::vector<TCollectionItem*> FItems;
    int FNextID = 0;
};

// A collection of T items made by plain construction.
template <class T> [[nodiscard]] TCollection* NewCollection() {
    return new TCollection(ClassOf<T>(), &NewCollectionItem<T>);
}
