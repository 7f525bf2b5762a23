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
//
// BeginUpdate/EndUpdate nest; the virtual Update runs after each change made
// outside them (Add, Insert, Delete, Clear, Assign) and once when the last
// EndUpdate ends. TOwnedCollection adds the object the collection belongs to.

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

// An item class as collections and readers name it: the class, and the
// factory that builds items of exactly that class. A TClass alone cannot
// build anything, so "create with an item class" passes both.
struct TCollectionItemClass {
    TClass Class = nullptr;
    TCollectionItemFactory Factory = nullptr;
};

// The item class of T, built by plain construction.
template <class T> [[nodiscard]] TCollectionItemClass CollectionItemClassOf() {
    return {ClassOf<T>(), &NewCollectionItem<T>};
}

class TCollection : public TPersistent {
    X_CLASS(TCollection, TPersistent)
public:
    TCollection(TClass itemClass, TCollectionItemFactory factory);
    ~TCollection() override;

    [[nodiscard]] TClass ItemClass() const noexcept { return FItemClass; }
    [[nodiscard]] TCollectionItemFactory ItemFactory() const noexcept { return FFactory; }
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

    // Nested: Update runs once, when the last EndUpdate ends.
    void BeginUpdate() noexcept { ++FUpdateCount; }
    void EndUpdate();
    [[nodiscard]] int UpdateCount() const noexcept { return FUpdateCount; }

protected:
    // Told after a change when no update is in progress; item is null (the
    // collection as a whole). The base does nothing.
    virtual void Update(TCollectionItem* item);
    // Runs Update unless an update is in progress.
    void Changed();
    // Runs change between BeginUpdate and EndUpdate. When change raises, the
    // update count is restored without Update and the exception continues.
    template <class F> void Updating(F&& change) {
        BeginUpdate();
        try {
            change();
        } catch (...) {
            --FUpdateCount;
            throw;
        }
        EndUpdate();
    }

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item) noexcept;
    // Destroys every item, the last one first, without telling Update (the
    // destructor's part of Clear).
    void DestroyItems() noexcept;
    void CheckIndex(int index, int limit) const;

    TClass FItemClass;
    TCollectionItemFactory FFactory;
    std::vector<TCollectionItem*> FItems;
    int FNextID = 0;
    int FUpdateCount = 0;
};

// A collection that belongs to an object (a form, a settings object). The
// owner is only named, never owned or freed; it must outlive the collection
// or be told to free it.
class TOwnedCollection : public TCollection {
    X_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TCollection(itemClass.Class, itemClass.Factory), FOwner(owner) {}

    [[nodiscard]] TPersistent* Owner() const noexcept { return FOwner; }

private:
    TPersistent* FOwner;
};

// A collection of T items made by plain construction.
template <class T> [[nodiscard]] TCollection* NewCollection() {
    return new TCollection(ClassOf<T>(), &NewCollectionItem<T>);
}
