/*
 * Shared pieces of the general containers: a raiser for unbalanced stack or queue use, a total
 * order on procedure references, an object list that can own and free its objects, and name
 * lookup, copying and merging for collections. When the list owns its objects, it frees each one
 * only after the object has left the list. Collection names compare with ASCII case folding, and
 * Merge uses its mode to decide what to do with each source item.
 */
#include "XCore.Collections.h"

void RaiseUnbalancedQueue() {
    throw EListError("Unbalanced stack or queue operation");
}

// Orders by code pointer first, then by data object, so two references to one method on different
// objects are not equal.
int CompareAnyProcedures(const TXAnyProcedure& a, const TXAnyProcedure& b) {
    // Code pointers have no built-in order; std::less gives them a total one.
    using TCode = TXAnyProcedure::TCode;
    if (std::less<TCode>{}(a.Code, b.Code))
        return -1;
    if (std::less<TCode>{}(b.Code, a.Code))
        return 1;
    if (std::less<TObject*>{}(a.Data, b.Data))
        return -1;
    if (std::less<TObject*>{}(b.Data, a.Data))
        return 1;
    return 0;
}

namespace {

void FreeObject(TObject* item) {
    // Framework objects may refuse to go (BeforeDestruction raises); Free
    // then leaves them alive.
    if (auto* object = dynamic_cast<TXObject*>(item))
        object->Free();
    else
        delete item;
}

} // namespace

// A refused object stays with its references, which free it when they go.
TXCustomObjectList::~TXCustomObjectList() {
    (void)ReleaseAll();
}

// Raises EArgumentOutOfRangeException when the index is off; otherwise returns it as a size_t for
// indexing FItems.
size_t TXCustomObjectList::Checked(int32_t index) const {
    CheckItemIndex(index, Count());
    return static_cast<size_t>(index);
}

// Frees only when the list owns its objects; null entries are skipped.
void TXCustomObjectList::Release(TObject* item) const {
    if (FOwnsObjects && item)
        FreeObject(item);
}

TObject* TXCustomObjectList::GetItem(int32_t index) const {
    return FItems[Checked(index)];
}

int32_t TXCustomObjectList::Add(TObject* item) {
    FItems.push_back(item);
    return Count() - 1;
}

// Compares pointers, not contents: the same object already present returns its index instead of
// being added twice.
int32_t TXCustomObjectList::AddUnique(TObject* item) {
    const int32_t index = IndexOf(item);
    return index >= 0 ? index : Add(item);
}

void TXCustomObjectList::Insert(int32_t index, TObject* item) {
    CheckInsertIndex(index, Count());
    FItems.insert(FItems.begin() + index, item);
}

void TXCustomObjectList::Delete(int32_t index) {
    const auto at = FItems.begin() + static_cast<std::ptrdiff_t>(Checked(index));
    TObject* item = *at;
    // Out of the list first: the object's destructor may look at the list.
    FItems.erase(at);
    Release(item);
}

int32_t TXCustomObjectList::Remove(TObject* item) {
    const int32_t index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

// Takes the object out without freeing it, even when the list owns objects; returns null when
// absent.
TObject* TXCustomObjectList::Extract(TObject* item) {
    const int32_t index = IndexOf(item);
    if (index < 0)
        return nullptr;
    FItems.erase(FItems.begin() + index);
    return item;
}

// The list ends empty either way; if any object refused to be freed, the first refusal is rethrown
// after the rest were released.
void TXCustomObjectList::Clear() {
    if (std::exception_ptr refused = ReleaseAll())
        std::rethrow_exception(refused);
}

std::exception_ptr TXCustomObjectList::ReleaseAll() noexcept {
    // The list is empty before any destructor runs.
    std::vector<TObject*> items = std::move(FItems);
    // A moved-from vector is only valid, not guaranteed empty, so it is cleared explicitly.
    FItems.clear();
    std::exception_ptr refused;
    for (TObject* item : items)
        try {
            Release(item);
        } catch (...) {
            if (!refused)
                refused = std::current_exception();
        }
    return refused;
}

int32_t TXCustomObjectList::IndexOf(const TObject* item) const noexcept {
    const auto at = std::find(FItems.begin(), FItems.end(), item);
    return at == FItems.end() ? -1 : static_cast<int32_t>(at - FItems.begin());
}

// --- Collections -------------------------------------------------------------

namespace {

[[nodiscard]] unsigned char FoldAscii(char c) noexcept {
    const auto code = static_cast<unsigned char>(c);
    return code >= 'a' && code <= 'z' ? static_cast<unsigned char>(code - 'a' + 'A') : code;
}

} // namespace

// Folds only a-z and returns the difference of the first differing folded bytes: "abc" against
// "ABD" gives 'C' - 'D' = -1. When one name is a prefix of the other, the shorter name sorts
// first.
int CompareDisplayNames(std::string_view a, std::string_view b) noexcept {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int difference = FoldAscii(a[i]) - FoldAscii(b[i]);
        if (difference != 0)
            return difference;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void RaiseWrongItemClass() {
    throw EInvalidOperation("Collection item of a wrong class");
}

int32_t TXCustomCollection::IndexOfName(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareDisplayNames(Items(i)->GetDisplayName(), name) == 0)
            return i;
    return -1;
}

TCollectionItem* TXCustomCollection::FindByName(std::string_view name) const {
    const int32_t index = IndexOfName(name);
    return index >= 0 ? Items(index) : nullptr;
}

// If Assign raises, the new item is deleted again and the exception passes on.
TCollectionItem* TXCustomCollection::AddCopy(TCollectionItem* source) {
    TCollectionItem* item = Add();
    try {
        item->Assign(source);
    } catch (...) {
        delete item;
        throw;
    }
    return item;
}

void TXCustomCollection::AppendAll(const TCollection* source) {
    if (!source)
        return;
    const int count = source->Count();
    // The count is read before the loop, so appending a collection to itself copies only its
    // original items.
    Updating([&] {
        for (int i = 0; i < count; ++i)
            AddCopy(source->Items(i));
    });
}

void TXCustomCollection::Merge(const TCollection* source, int mode) {
    if (!source)
        return;
    const int count = source->Count();
    Updating([&] {
        for (int i = 0; i < count; ++i)
            MergeItem(source->Items(i), mode);
    });
}

// Looks up names in the current collection, so items merged earlier in the same call count as
// existing.
void TXCustomCollection::MergeItem(TCollectionItem* item, int mode) {
    const std::string name = item->GetDisplayName();
    TCollectionItem* existing = FindByName(name);
    switch (mode) {
    case XMergeAddMissing:
        if (!existing)
            AddCopy(item);
        break;
    case XMergeRaiseOnDuplicate:
        // Items merged before the duplicate stay; the rest of the source is skipped.
        if (existing)
            throw EListError("Duplicate: " + name);
        AddCopy(item);
        break;
    case XMergeAssignOrAdd:
        if (existing)
            existing->Assign(item);
        else
            AddCopy(item);
        break;
    case XMergeAssignExisting:
        if (existing)
            existing->Assign(item);
        break;
    // Any other mode adds a copy without checking names.
    default:
        AddCopy(item);
        break;
    }
}
