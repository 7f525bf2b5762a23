#pragma once
// The framework's general containers: typed lists and queues on the standard
// containers, pair lists, the procedure list, the object lists, the
// component list and the collections of items.
//
// Everything here is single-threaded; users that share a container between
// threads lock it themselves. Bounds errors raise
// EArgumentOutOfRangeException "Argument out of range"; lookups never raise
// (absent items give -1, null or the empty value).

#include "Platform.Classes.h"
#include "Platform.Collections.h"
#include "Platform.ComponentList.h"
#include "Platform.Exceptions.h"
#include "Platform.Methods.h"
#include "XCore.Classes.h"
#include "XCore.Collections.Lite.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

[[noreturn]] void RaiseUnbalancedQueue();

// A list of T on std::vector with a comparer (the type's default comparer
// when none is given) and access to items in place.
//
// GetPItem pointers and iterators are valid until the next addition or
// removal.
template <class T> class TXList {
public:
    TXList() : FComparer(DefaultComparer<T>()) {}
    explicit TXList(TXComparer<T> comparer) : FComparer(ComparerOrDefault(std::move(comparer))) {}
    virtual ~TXList() = default;
    TXList(const TXList&) = default;
    TXList(TXList&&) = default;
    TXList& operator=(const TXList&) = default;
    TXList& operator=(TXList&&) = default;

    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return FItems.empty(); }
    [[nodiscard]] const TXComparer<T>& Comparer() const noexcept { return FComparer; }

    [[nodiscard]] T GetItem(int32_t index) const { return FItems[Checked(index)]; }
    void SetItem(int32_t index, T item) { FItems[Checked(index)] = std::move(item); }
    // The item in place; the index is checked.
    [[nodiscard]] T* GetPItem(int32_t index) { return &FItems[Checked(index)]; }
    [[nodiscard]] const T* GetPItem(int32_t index) const { return &FItems[Checked(index)]; }
    [[nodiscard]] T& First() { return *GetPItem(0); }
    [[nodiscard]] T& Last() { return *GetPItem(Count() - 1); }

    // Appends; returns the new item's index.
    int32_t Add(T item) {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }
    // Inserts before index (0..Count).
    void Insert(int32_t index, T item) {
        CheckInsertIndex(index, Count());
        FItems.insert(FItems.begin() + index, std::move(item));
    }
    void Delete(int32_t index) { FItems.erase(FItems.begin() + Checked(index)); }
    // index >= 0, count >= 0, index + count <= Count; a count of 0 does nothing.
    void DeleteRange(int32_t index, int32_t count) {
        CheckItemRange(index, count, Count());
        FItems.erase(FItems.begin() + index, FItems.begin() + index + count);
    }
    void Clear() noexcept { FItems.clear(); }

    // The index of the first item equal to item by the comparer, or -1.
    [[nodiscard]] int32_t IndexOf(const T& item) const {
        if (!FComparer)
            RaiseNoComparer();
        for (int32_t i = 0; i < Count(); ++i)
            if (FComparer(FItems[static_cast<size_t>(i)], item) == 0)
                return i;
        return -1;
    }
    [[nodiscard]] bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    // Deletes the first item equal to item; returns its index, or -1.
    int32_t Remove(const T& item) {
        const int32_t index = IndexOf(item);
        if (index >= 0)
            Delete(index);
        return index;
    }
    // Orders the items by the comparer (stable).
    void Sort() {
        if (!FComparer)
            RaiseNoComparer();
        std::stable_sort(FItems.begin(), FItems.end(),
                         [this](const T& a, const T& b) { return FComparer(a, b) < 0; });
    }

    [[nodiscard]] auto begin() noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() noexcept { return FItems.end(); }
    [[nodiscard]] auto begin() const noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return FItems.end(); }

protected:
    [[nodiscard]] size_t Checked(int32_t index) const {
        CheckItemIndex(index, Count());
        return static_cast<size_t>(index);
    }

private:
    std::vector<T> FItems;
    TXComparer<T> FComparer;
};

// Key/value pairs on a TXList (see TXCustomPairs).
template <class K, class V> class TXPairs : public TXCustomPairs<TXList, K, V> {
public:
    using TXCustomPairs<TXList, K, V>::TXCustomPairs;
};

// A first-in first-out queue on std::deque. Taking from an empty queue raises
// EListError "Unbalanced stack or queue operation".
template <class T> class TXQueue {
public:
    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return FItems.empty(); }
    void Enqueue(T item) { FItems.push_back(std::move(item)); }
    [[nodiscard]] T Dequeue() {
        CheckNotEmpty();
        T item = std::move(FItems.front());
        FItems.pop_front();
        return item;
    }
    [[nodiscard]] const T& Peek() const {
        CheckNotEmpty();
        return FItems.front();
    }
    void Clear() noexcept { FItems.clear(); }

    [[nodiscard]] auto begin() const noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return FItems.end(); }

private:
    void CheckNotEmpty() const {
        if (FItems.empty())
            RaiseUnbalancedQueue();
    }
    std::deque<T> FItems;
};

// A procedure, or a method together with its object. A plain procedure is
// written as a function taking the object pointer, which it ignores; its
// object is null. Calling runs Code(Object).
using TXAnyProcedure = TMethod<void()>;

// Orders procedures by code, then by object (equal when both are equal).
[[nodiscard]] int CompareAnyProcedures(const TXAnyProcedure& a, const TXAnyProcedure& b);

// A list of procedures; two entries are the same entry when both their code
// and their object are equal.
class TXAnyProcedureList : public TXList<TXAnyProcedure> {
public:
    TXAnyProcedureList() : TXList<TXAnyProcedure>(&CompareAnyProcedures) {}
};

// A list of objects, owning or not (chosen at construction and fixed).
//
// An owning list frees every object that leaves it through Delete, Remove or
// Clear, and all of them when it is destroyed; Extract takes an object out
// without freeing it. Framework objects are freed through TXObject::Free, so
// an object that refuses to go (a counted object still referenced) is no
// longer listed but stays alive with its references; Delete, Remove and Clear
// then raise the refusal (Clear after freeing all the others), the destructor
// swallows it.
//
// Lookups are by identity. Null entries are allowed and never freed.
class TXCustomObjectList : public TObject {
    X_CLASS(TXCustomObjectList, TObject)
public:
    explicit TXCustomObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
    TXCustomObjectList(const TXCustomObjectList&) = delete;
    TXCustomObjectList& operator=(const TXCustomObjectList&) = delete;
    ~TXCustomObjectList() override;

    [[nodiscard]] bool OwnsObjects() const noexcept { return FOwnsObjects; }
    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    [[nodiscard]] bool IsEmpty() const noexcept { return FItems.empty(); }
    [[nodiscard]] TObject* GetItem(int32_t index) const;

    // Creates a new item and appends it; this base creates nothing (null).
    virtual TObject* AddNew() { return nullptr; }
    // Appends; returns the new index.
    int32_t Add(TObject* item);
    // Appends unless the list already holds that very object; returns the
    // object's index either way.
    int32_t AddUnique(TObject* item);
    void Insert(int32_t index, TObject* item);
    void Delete(int32_t index);
    // Deletes the object; returns its former index, or -1.
    int32_t Remove(TObject* item);
    // Takes the object out without freeing it; null when it is not listed.
    TObject* Extract(TObject* item);
    void Clear();
    [[nodiscard]] int32_t IndexOf(const TObject* item) const noexcept;
    [[nodiscard]] bool Contains(const TObject* item) const noexcept { return IndexOf(item) >= 0; }

    [[nodiscard]] auto begin() const noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return FItems.end(); }

private:
    [[nodiscard]] size_t Checked(int32_t index) const;
    // Frees a removed object when this list owns it.
    void Release(TObject* item) const;
    // Empties the list, freeing owned objects; answers the first refusal.
    [[nodiscard]] std::exception_ptr ReleaseAll() noexcept;

    std::vector<TObject*> FItems;
    bool FOwnsObjects;
};

// A typed object list of T (a TObject). AddNew creates a T (for managed
// objects an uncounted one, which this list, when owning, frees) and appends
// it; types that cannot be built without arguments get null, as in the base.
template <class T> class TXObjectList : public TXCustomObjectList {
    static_assert(std::is_base_of_v<TObject, T>, "object lists hold TObjects");
    X_CLASS(TXObjectList, TXCustomObjectList)
public:
    using TXCustomObjectList::TXCustomObjectList;

    [[nodiscard]] T* GetItem(int32_t index) const {
        return static_cast<T*>(TXCustomObjectList::GetItem(index));
    }
    int32_t Add(T* item) { return TXCustomObjectList::Add(item); }
    int32_t AddUnique(T* item) { return TXCustomObjectList::AddUnique(item); }
    T* AddNew() override {
        if constexpr (std::is_default_constructible_v<T>) {
            T* item = Create();
            try {
                TXCustomObjectList::Add(item);
            } catch (...) {
                delete item;
                throw;
            }
            return item;
        } else {
            return nullptr;
        }
    }

    [[nodiscard]] auto begin() const noexcept { return TItemIterator{TXCustomObjectList::begin()}; }
    [[nodiscard]] auto end() const noexcept { return TItemIterator{TXCustomObjectList::end()}; }

private:
    [[nodiscard]] static T* Create() {
        if constexpr (std::is_base_of_v<TXObject, T>)
            return XCreate<T>();
        else
            return new T();
    }

    // Walks the listed objects as T*.
    struct TItemIterator {
        std::vector<TObject*>::const_iterator It;
        T* operator*() const { return static_cast<T*>(*It); }
        TItemIterator& operator++() {
            ++It;
            return *this;
        }
        bool operator==(const TItemIterator&) const = default;
    };
};

// --- Component lists -------------------------------------------------------

// A typed list of components of class T on the platform's component list:
// listed components leave the list by themselves when they are destroyed,
// and an owning list (the default) destroys what leaves it.
template <class T> class TXComponentList : public TComponentList {
    static_assert(std::is_base_of_v<TComponent, T>, "component lists hold components");
    X_CLASS(TXComponentList, TComponentList)
public:
    using TComponentList::TComponentList;

    [[nodiscard]] T* GetItem(int32_t index) const { return static_cast<T*>(Items(index)); }
    int32_t Add(T* item) { return TComponentList::Add(item); }
    // Appends unless the list already holds that very component; returns its
    // index either way.
    int32_t AddUnique(T* item) { return TComponentList::AddUnique(item); }
};

// --- Collections -------------------------------------------------------------

// Compares two display names: ASCII letters without regard to case, every
// other character (each byte of UTF-8 text, which orders as the code points
// do) by its code; a name that is the start of the other comes first.
// Negative, zero or positive.
[[nodiscard]] int CompareDisplayNames(std::string_view a, std::string_view b) noexcept;

// Orders collection items by display name, ascending, with
// CompareDisplayNames. Usable wherever a TXComparer<T*> is wanted.
template <class T> class TXCollectionNameAscComparer {
public:
    [[nodiscard]] int Compare(const T* a, const T* b) const {
        return CompareDisplayNames(a->GetDisplayName(), b->GetDisplayName());
    }
    int operator()(T* const& a, T* const& b) const { return Compare(a, b); }
};

// The item class of T built by the framework's full construction (XCreate:
// constructor, Initialize, AfterConstruction).
template <class T> [[nodiscard]] TCollectionItemClass XItemClassOf() {
    return {ClassOf<T>(), &XNewCollectionItem<T>};
}

// How Merge treats a source item, by its display name.
enum : int {
    XMergeAddMissing = 0,       // add a copy only when no item has the name
    XMergeAddAll = 1,           // add a copy of every item (as any unlisted mode)
    XMergeRaiseOnDuplicate = 2, // a name already present raises EListError
    XMergeAssignOrAdd = 3,      // assign into the item of that name, else add a copy
    XMergeAssignExisting = 4,   // assign into the item of that name, else skip
};

// The framework's collection: the platform's owned collection with lookup by
// display name, appending and merging.
//
// Names compare as CompareDisplayNames does (two empty names are equal);
// lookups never raise. Copies are made by adding an item of the collection's
// item class and assigning the source item to it; an assignment that raises
// takes its new item out again, so no half-copied item stays behind.
//
// Construction: the constructor builds the collection completely; the
// virtual hook Initialize runs after it when the collection is built with
// XCreate (the framework's rule for hooks at construction). Ownership: the
// collection owns its items, never its owner or a source collection.
class TXCustomCollection : public TOwnedCollection {
    X_CLASS(TXCustomCollection, TOwnedCollection)
public:
    TXCustomCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TOwnedCollection(owner, itemClass) {}

    // Construction hook for descendants; empty here.
    virtual void Initialize() {}

    // The index of the first item with that display name, or -1.
    [[nodiscard]] int32_t IndexOfName(std::string_view name) const;
    // The first item with that display name, or null.
    [[nodiscard]] TCollectionItem* FindByName(std::string_view name) const;
    // A copy of every source item, in order, appended. The source's count is
    // taken first, so appending a collection to itself doubles it once.
    void AppendAll(const TCollection* source);
    // Merges the source's items in order by display name, as mode says (the
    // XMerge constants; any other value adds every item). With
    // XMergeRaiseOnDuplicate the first name already present raises EListError
    // "Duplicate: <name>" and the merge stops there, keeping what it added.
    // A null source merges nothing.
    void Merge(const TCollection* source, int mode);

protected:
    // A new item assigned from source; taken out again when Assign raises.
    TCollectionItem* AddCopy(TCollectionItem* source);

private:
    void MergeItem(TCollectionItem* item, int mode);
};

// Raises EInvalidOperation for an item that is not of its collection's class.
[[noreturn]] void RaiseWrongItemClass();

// A collection of items of class T (a TCollectionItem descendant).
//
// Created with an owner, and optionally an item class: that class is used
// when it descends from T, otherwise T (an unrelated class is ignored, never
// an error). The typed accessors check the class of what they hand out, so
// an item of another class moved in with SetCollection raises
// EInvalidOperation instead of being misread.
template <class T> class TXCollection : public TXCustomCollection {
    static_assert(std::is_base_of_v<TCollectionItem, T>, "collections hold collection items");
    X_CLASS(TXCollection, TXCustomCollection)
public:
    explicit TXCollection(TPersistent* owner = nullptr)
        : TXCustomCollection(owner, XItemClassOf<T>()) {}
    TXCollection(TPersistent* owner, TCollectionItemClass itemClass)
        : TXCustomCollection(owner, ResolveItemClass(itemClass)) {}

    // itemClass when it is complete and descends from T, else T's.
    [[nodiscard]] static TCollectionItemClass ResolveItemClass(TCollectionItemClass itemClass) {
        if (itemClass.Class && itemClass.Factory && itemClass.Class->InheritsFrom(ClassOf<T>()))
            return itemClass;
        return XItemClassOf<T>();
    }

    T* Add() { return Made(TXCustomCollection::Add()); }
    T* Insert(int index) { return Made(TXCustomCollection::Insert(index)); }
    [[nodiscard]] T* Items(int index) const { return Typed(TXCustomCollection::Items(index)); }
    [[nodiscard]] T* FindByName(std::string_view name) const {
        TCollectionItem* item = TXCustomCollection::FindByName(name);
        return item ? Typed(item) : nullptr;
    }

private:
    // A new item whose factory did not build a T (a factory that lies about
    // its class) is destroyed rather than handed out.
    T* Made(TCollectionItem* item) {
        if (auto* typed = dynamic_cast<T*>(item))
            return typed;
        delete item;
        RaiseWrongItemClass();
    }
    [[nodiscard]] static T* Typed(TCollectionItem* item) {
        if (auto* typed = dynamic_cast<T*>(item))
            return typed;
        RaiseWrongItemClass();
    }
};
