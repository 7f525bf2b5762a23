#pragma once
// Light containers: a growable array of its own (TXLiteList) and a list of
// key/value pairs on top of it (TXLitePairs), with the pieces that the
// general containers (XCore.Collections) share with them: comparers, bounds
// checks and the pair list over either kind of list (TXCustomPairs).
//
// They exist for code that must not depend on more than the language: the
// observer lists of the observables and the thread error table. Nothing here
// locks; a container shared between threads is locked by its user.
//
// Comparers: a comparer answers negative, zero or positive for a pair of
// items. A list created without one takes the type's default comparer
// (DefaultComparer<T>): the three-way comparison of the type when it has one,
// the identity of the object for interface references, equality (0, else 1)
// for types that only know ==, and none at all for types that cannot be
// compared. Searching with no comparer raises EInvalidOperation; everything
// else works without one.

#include "Platform.Exceptions.h"
#include "Platform.Interfaces.h"

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// A key and a value, in that order.
template <class K, class V> struct TXPair {
    K Key{};
    V Value{};
};

template <class T> using TXComparer = std::function<int(const T&, const T&)>;

// Raisers shared by the containers (out of line, so the templates stay small).
[[noreturn]] void RaiseArgumentOutOfRange();
[[noreturn]] void RaiseOutOfMemory();
[[noreturn]] void RaiseNoComparer();

// The bounds checks of the containers: each raises
// EArgumentOutOfRangeException "Argument out of range" when the index is
// off. Sums are taken in 64 bits, so no index or count wraps around.

// index names one of count items (0..count-1).
inline void CheckItemIndex(int32_t index, int32_t count) {
    if (index < 0 || index >= count)
        RaiseArgumentOutOfRange();
}
// index is a place to insert at among count items (0..count).
inline void CheckInsertIndex(int32_t index, int32_t count) {
    if (index < 0 || index > count)
        RaiseArgumentOutOfRange();
}
// index and length name a run of count items: index >= 0, length >= 0,
// index + length <= count.
inline void CheckItemRange(int32_t index, int32_t length, int32_t count) {
    if (index < 0 || length < 0 || int64_t{index} + length > count)
        RaiseArgumentOutOfRange();
}

namespace XCollectionsDetail {

template <class T> struct IsIntf : std::false_type {};
template <class T> struct IsIntf<TIntf<T>> : std::true_type {};

template <class Ordering> [[nodiscard]] int SignOf(Ordering order) noexcept {
    if (order < 0)
        return -1;
    if (order == 0)
        return 0;
    return 1; // greater, or unordered (NaN): never "equal"
}

} // namespace XCollectionsDetail

// The type's default comparer, or an empty comparer when T cannot be compared.
template <class T> [[nodiscard]] TXComparer<T> DefaultComparer() {
    if constexpr (XCollectionsDetail::IsIntf<T>::value) {
        return [](const T& a, const T& b) {
            return XCollectionsDetail::SignOf(std::compare_three_way{}(a.Get(), b.Get()));
        };
    } else if constexpr (std::three_way_comparable<T>) {
        return [](const T& a, const T& b) { return XCollectionsDetail::SignOf(a <=> b); };
    } else if constexpr (std::equality_comparable<T>) {
        return [](const T& a, const T& b) { return a == b ? 0 : 1; };
    } else {
        return {};
    }
}

// comparer itself, or the type's default comparer when it is empty.
template <class T> [[nodiscard]] TXComparer<T> ComparerOrDefault(TXComparer<T> comparer) {
    return comparer ? std::move(comparer) : DefaultComparer<T>();
}

// A growable array of T.
//
// Contract: slots 0..Count-1 hold live items; the slots from Count up to
// Capacity are raw memory (an item that leaves the list is destroyed and its
// slot holds nothing). Capacity only grows through additions (0 becomes
// exactly the needed count, anything else doubles; a capacity with bit 30 set
// cannot double: EOutOfMemory) and only shrinks through SetCapacity or Clear.
// Bounds errors raise EArgumentOutOfRangeException "Argument out of range".
//
// A removed item is destroyed after the list is consistent again, so an
// item's destructor may look at the list. Items must move without throwing.
// GetPItem pointers and iterators are valid until the next change of Count or
// Capacity.
template <class T> class TXLiteList {
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                  "items of a light list must move without throwing");

public:
    TXLiteList() : FComparer(DefaultComparer<T>()) {}
    explicit TXLiteList(TXComparer<T> comparer)
        : FComparer(ComparerOrDefault(std::move(comparer))) {}
    TXLiteList(const TXLiteList& other) : FComparer(other.FComparer) { CopyFrom(other); }
    // The source keeps its comparer and is left empty.
    TXLiteList(TXLiteList&& other)
        : FItems(std::exchange(other.FItems, nullptr)), FCount(std::exchange(other.FCount, 0)),
          FCapacity(std::exchange(other.FCapacity, 0)), FComparer(other.FComparer) {}
    TXLiteList& operator=(TXLiteList other) noexcept {
        Swap(other);
        return *this;
    }
    ~TXLiteList() { Clear(); }

    void Swap(TXLiteList& other) noexcept {
        std::swap(FItems, other.FItems);
        std::swap(FCount, other.FCount);
        std::swap(FCapacity, other.FCapacity);
        std::swap(FComparer, other.FComparer);
    }

    [[nodiscard]] int32_t Count() const noexcept { return FCount; }
    [[nodiscard]] int32_t Capacity() const noexcept { return FCapacity; }
    [[nodiscard]] bool IsEmpty() const noexcept { return FCount == 0; }
    [[nodiscard]] const TXComparer<T>& Comparer() const noexcept { return FComparer; }

    // Below 0 raises; above the capacity raises the capacity to exactly the
    // new count; new items are default-built; lowering deletes the items beyond.
    void SetCount(int32_t value);
    // Below Count lowers Count first; below 0 raises.
    void SetCapacity(int32_t value);

    // A copy of the item; the index is checked.
    [[nodiscard]] T GetItem(int32_t index) const {
        CheckIndex(index);
        return FItems[index];
    }
    void SetItem(int32_t index, T item) {
        CheckIndex(index);
        FItems[index] = std::move(item);
    }
    // The item in place; the index is NOT checked.
    [[nodiscard]] T* GetPItem(int32_t index) noexcept { return FItems + index; }
    [[nodiscard]] const T* GetPItem(int32_t index) const noexcept { return FItems + index; }

    // Appends; returns the new item's index. The item may be one of this list.
    int32_t Add(T item);
    // Inserts before index (0..Count).
    void Insert(int32_t index, T item);
    void Delete(int32_t index);
    // index >= 0, count >= 0, index + count <= Count; a count of 0 does nothing.
    void DeleteRange(int32_t index, int32_t count);
    // Count := 0 and Capacity := 0.
    void Clear() noexcept;

    // The index of the first item equal to item by the comparer, or -1.
    [[nodiscard]] int32_t IndexOf(const T& item) const;
    [[nodiscard]] bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    // Deletes the first item equal to item; returns its index, or -1.
    int32_t Remove(const T& item);

    [[nodiscard]] T* begin() noexcept { return FItems; }
    [[nodiscard]] T* end() noexcept { return FItems + FCount; }
    [[nodiscard]] const T* begin() const noexcept { return FItems; }
    [[nodiscard]] const T* end() const noexcept { return FItems + FCount; }

private:
    void CheckIndex(int32_t index) const { CheckItemIndex(index, FCount); }
    void Grow(int64_t needed);
    void Reallocate(int32_t capacity);
    void CopyFrom(const TXLiteList& other);
    [[nodiscard]] static T* Allocate(int32_t capacity);
    static void Deallocate(T* items, int32_t capacity) noexcept {
        if (items)
            std::allocator<T>().deallocate(items, static_cast<size_t>(capacity));
    }

    T* FItems = nullptr;
    int32_t FCount = 0;
    int32_t FCapacity = 0;
    TXComparer<T> FComparer;
};

// Key/value pairs in insertion order on a list of TXPair (TList is TXLiteList
// or TXList, and brings its own rules for storage and bounds). Lookups are
// linear from the first pair and use the key comparer; pairs compare by key,
// then by value. Either comparer left empty is the type's default.
template <template <class> class TList, class K, class V>
class TXCustomPairs : public TList<TXPair<K, V>> {
    using Base = TList<TXPair<K, V>>;

public:
    using TPair = TXPair<K, V>;

    explicit TXCustomPairs(TXComparer<K> keyComparer = {}, TXComparer<V> valueComparer = {})
        : TXCustomPairs(ComparerOrDefault(std::move(keyComparer)),
                        ComparerOrDefault(std::move(valueComparer)), 0) {}

    [[nodiscard]] const TXComparer<K>& KeyComparer() const noexcept { return FKeyComparer; }
    [[nodiscard]] const TXComparer<V>& ValueComparer() const noexcept { return FValueComparer; }

    // The index of the first pair with that key, or -1.
    [[nodiscard]] int32_t IndexOfKey(const K& key) const;
    [[nodiscard]] bool ContainsKey(const K& key) const { return IndexOfKey(key) >= 0; }
    // The value of the first pair with that key, or V's empty value.
    [[nodiscard]] V GetValue(const K& key) const {
        const V* value = FindValue(key);
        return value ? *value : V{};
    }
    // The value of the first pair with that key in place, or null.
    [[nodiscard]] V* FindValue(const K& key) {
        const int32_t index = IndexOfKey(key);
        return index >= 0 ? &this->GetPItem(index)->Value : nullptr;
    }
    [[nodiscard]] const V* FindValue(const K& key) const {
        const int32_t index = IndexOfKey(key);
        return index >= 0 ? &this->GetPItem(index)->Value : nullptr;
    }
    // Replaces the value of the first pair with that key (the pair keeps its
    // place), or appends a new pair.
    void SetValue(const K& key, V value);
    using Base::Add;
    // Appends without looking for the key; returns the index.
    int32_t Add(K key, V value) { return Base::Add(TPair{std::move(key), std::move(value)}); }
    // Deletes the first pair with that key; false when there is none.
    bool Remove(const K& key);

private:
    TXCustomPairs(TXComparer<K> keys, TXComparer<V> values, int)
        : Base(MakePairComparer(keys, values)), FKeyComparer(std::move(keys)),
          FValueComparer(std::move(values)) {}
    [[nodiscard]] static TXComparer<TPair> MakePairComparer(const TXComparer<K>& keys,
                                                            const TXComparer<V>& values);

    TXComparer<K> FKeyComparer;
    TXComparer<V> FValueComparer;
};

// Key/value pairs on a light list.
template <class K, class V> class TXLitePairs : public TXCustomPairs<TXLiteList, K, V> {
public:
    using TXCustomPairs<TXLiteList, K, V>::TXCustomPairs;
};

// ---------------------------------------------------------------------------
// TXLiteList

template <class T> T* TXLiteList<T>::Allocate(int32_t capacity) {
    if (capacity == 0)
        return nullptr;
    try {
        return std::allocator<T>().allocate(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
    }
}

template <class T> void TXLiteList<T>::Reallocate(int32_t capacity) {
    T* items = Allocate(capacity);
    std::uninitialized_move(FItems, FItems + FCount, items);
    std::destroy(FItems, FItems + FCount);
    Deallocate(FItems, FCapacity);
    FItems = items;
    FCapacity = capacity;
}

template <class T> void TXLiteList<T>::Grow(int64_t needed) {
    int64_t capacity = FCapacity;
    if (capacity == 0)
        capacity = needed;
    while (capacity < needed) {
        if (capacity & (int64_t{1} << 30))
            RaiseOutOfMemory();
        capacity *= 2;
    }
    if (capacity > INT32_MAX)
        RaiseOutOfMemory();
    Reallocate(static_cast<int32_t>(capacity));
}

template <class T> void TXLiteList<T>::CopyFrom(const TXLiteList& other) {
    T* items = Allocate(other.FCount);
    try {
        std::uninitialized_copy(other.FItems, other.FItems + other.FCount, items);
    } catch (...) {
        Deallocate(items, other.FCount);
        throw;
    }
    FItems = items;
    FCount = FCapacity = other.FCount;
}

template <class T> void TXLiteList<T>::SetCount(int32_t value) {
    if (value < 0)
        RaiseArgumentOutOfRange();
    if (value < FCount) {
        DeleteRange(value, FCount - value);
        return;
    }
    if (value > FCapacity)
        Reallocate(value);
    for (; FCount < value; ++FCount)
        std::construct_at(FItems + FCount);
}

template <class T> void TXLiteList<T>::SetCapacity(int32_t value) {
    if (value < 0)
        RaiseArgumentOutOfRange();
    if (value < FCount)
        DeleteRange(value, FCount - value);
    if (value != FCapacity)
        Reallocate(value);
}

template <class T> int32_t TXLiteList<T>::Add(T item) {
    // The item is already a copy of its own, so growing cannot invalidate it.
    if (FCount == FCapacity)
        Grow(int64_t{FCount} + 1);
    std::construct_at(FItems + FCount, std::move(item));
    return FCount++;
}

template <class T> void TXLiteList<T>::Insert(int32_t index, T item) {
    CheckInsertIndex(index, FCount);
    if (FCount == FCapacity)
        Grow(int64_t{FCount} + 1);
    if (index == FCount) {
        std::construct_at(FItems + FCount, std::move(item));
    } else {
        std::construct_at(FItems + FCount, std::move(FItems[FCount - 1]));
        std::move_backward(FItems + index, FItems + FCount - 1, FItems + FCount);
        FItems[index] = std::move(item);
    }
    ++FCount;
}

template <class T> void TXLiteList<T>::Delete(int32_t index) {
    CheckIndex(index);
    T removed = std::move(FItems[index]);
    std::move(FItems + index + 1, FItems + FCount, FItems + index);
    --FCount;
    std::destroy_at(FItems + FCount); // the freed last slot holds nothing
    // removed dies here, with the list already consistent.
}

template <class T> void TXLiteList<T>::DeleteRange(int32_t index, int32_t count) {
    CheckItemRange(index, count, FCount);
    if (count == 0)
        return;
    std::vector<T> removed;
    removed.reserve(static_cast<size_t>(count));
    std::move(FItems + index, FItems + index + count, std::back_inserter(removed));
    std::move(FItems + index + count, FItems + FCount, FItems + index);
    const int32_t oldCount = FCount;
    FCount -= count;
    std::destroy(FItems + FCount, FItems + oldCount);
}

template <class T> void TXLiteList<T>::Clear() noexcept {
    T* items = std::exchange(FItems, nullptr);
    const int32_t count = std::exchange(FCount, 0);
    const int32_t capacity = std::exchange(FCapacity, 0);
    std::destroy(items, items + count);
    Deallocate(items, capacity);
}

template <class T> int32_t TXLiteList<T>::IndexOf(const T& item) const {
    if (!FComparer)
        RaiseNoComparer();
    for (int32_t i = 0; i < FCount; ++i)
        if (FComparer(FItems[i], item) == 0)
            return i;
    return -1;
}

template <class T> int32_t TXLiteList<T>::Remove(const T& item) {
    const int32_t index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

// ---------------------------------------------------------------------------
// TXCustomPairs

template <template <class> class TList, class K, class V>
TXComparer<TXPair<K, V>> TXCustomPairs<TList, K, V>::MakePairComparer(const TXComparer<K>& keys,
                                                                      const TXComparer<V>& values) {
    // Captures copies: a copied list must not point back at its source.
    return [keys, values](const TPair& a, const TPair& b) {
        if (!keys || !values)
            RaiseNoComparer();
        const int byKey = keys(a.Key, b.Key);
        return byKey != 0 ? byKey : values(a.Value, b.Value);
    };
}

template <template <class> class TList, class K, class V>
int32_t TXCustomPairs<TList, K, V>::IndexOfKey(const K& key) const {
    if (!FKeyComparer)
        RaiseNoComparer();
    for (int32_t i = 0; i < this->Count(); ++i)
        if (FKeyComparer(this->GetPItem(i)->Key, key) == 0)
            return i;
    return -1;
}

template <template <class> class TList, class K, class V>
void TXCustomPairs<TList, K, V>::SetValue(const K& key, V value) {
    if (V* existing = FindValue(key))
        *existing = std::move(value);
    else
        Add(key, std::move(value));
}

template <template <class> class TList, class K, class V>
bool TXCustomPairs<TList, K, V>::Remove(const K& key) {
    const int32_t index = IndexOfKey(key);
    if (index < 0)
        return false;
    this->Delete(index);
    return true;
}
