#include "XCore.Collections.h"

void RaiseUnbalancedQueue() {
    throw EListError("Unbalanced stack or queue operation");
}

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

size_t TXCustomObjectList::Checked(int32_t index) const {
    if (index < 0 || index >= Count())
        RaiseArgumentOutOfRange();
    return static_cast<size_t>(index);
}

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

int32_t TXCustomObjectList::AddUnique(TObject* item) {
    const int32_t index = IndexOf(item);
    return index >= 0 ? index : Add(item);
}

void TXCustomObjectList::Insert(int32_t index, TObject* item) {
    if (index < 0 || index > Count())
        RaiseArgumentOutOfRange();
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

TObject* TXCustomObjectList::Extract(TObject* item) {
    const int32_t index = IndexOf(item);
    if (index < 0)
        return nullptr;
    FItems.erase(FItems.begin() + index);
    return item;
}

void TXCustomObjectList::Clear() {
    if (std::exception_ptr refused = ReleaseAll())
        std::rethrow_exception(refused);
}

std::exception_ptr TXCustomObjectList::ReleaseAll() noexcept {
    // The list is empty before any destructor runs.
    std::vector<TObject*> items = std::move(FItems);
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
