/*
 * Keeps a component list's entries and the free-notification links of a private TWatcher in step.
 * Insert links the watcher to the component. Every way out (Delete, Extract, Clear, destruction)
 * first erases the entry and then calls Unwatch, which drops the link only when no entry of that
 * component is left. When a watched component is destroyed elsewhere, it tells the watcher, whose
 * Notification calls ComponentDestroyed to erase every entry of it.
 */
#include "Platform.ComponentList.h"

#include "Platform.Exceptions.h"

#include <algorithm>

// The list's private component: it holds the free-notification links to the
// listed components and hears of their destruction.
class TComponentList::TWatcher : public TComponent {
    X_CLASS(TWatcher, TComponent)
public:
    explicit TWatcher(TComponentList& list) : FList(list) {}

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // The inherited call unlinks the component from the watcher. The entries are then erased,
        // but the component is not deleted here, even by an owning list.
        if (operation == TOperation::opRemove && component)
            FList.ComponentDestroyed(component);
    }

private:
    TComponentList& FList;
};

TComponentList::TComponentList(bool ownsObjects)
    : FWatcher(std::make_unique<TWatcher>(*this)), FOwnsObjects(ownsObjects) {}

TComponentList::~TComponentList() {
    // Back to front, and one entry at a time: destroying a component may
    // destroy others that are listed, which then leave the list themselves.
    while (!FItems.empty()) {
        // The entry is popped before Unwatch, so IndexOf sees only the entries that remain. While
        // another entry is left, the watch stays, and deleting the component erases those entries
        // through ComponentDestroyed.
        TComponent* component = FItems.back();
        FItems.pop_back();
        Unwatch(component);
        if (FOwnsObjects)
            delete component;
    }
    FWatcher.reset();
}

void TComponentList::CheckIndex(int32_t index, int32_t limit) const {
    if (index < 0 || index > limit)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
}

TComponent* TComponentList::Items(int32_t index) const {
    CheckIndex(index, Count() - 1);
    return FItems[static_cast<size_t>(index)];
}

int32_t TComponentList::IndexOf(const TComponent* component) const noexcept {
    const auto at = std::find(FItems.begin(), FItems.end(), component);
    return at == FItems.end() ? -1 : static_cast<int32_t>(at - FItems.begin());
}

int32_t TComponentList::Add(TComponent* component) {
    Insert(Count(), component);
    // Inserting at Count appends, so the new entry's index is Count - 1.
    return Count() - 1;
}

int32_t TComponentList::AddUnique(TComponent* component) {
    const int32_t index = IndexOf(component);
    return index >= 0 ? index : Add(component);
}

void TComponentList::Insert(int32_t index, TComponent* component) {
    CheckIndex(index, Count());
    if (!component)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    FItems.insert(FItems.begin() + index, component);
    // FreeNotification adds no second link for a component listed again, so one link covers all of
    // its entries.
    FWatcher->FreeNotification(component);
}

void TComponentList::Delete(int32_t index) {
    CheckIndex(index, Count() - 1);
    TComponent* component = FItems[static_cast<size_t>(index)];
    // The entry is erased before Release, so that Unwatch counts only the entries left.
    FItems.erase(FItems.begin() + index);
    Release(component);
}

int32_t TComponentList::Remove(TComponent* component) {
    const int32_t index = IndexOf(component);
    if (index >= 0)
        Delete(index);
    return index;
}

TComponent* TComponentList::Extract(TComponent* component) {
    const int32_t index = IndexOf(component);
    if (index < 0)
        return nullptr;
    // Unwatch runs after the erase for the same reason. The component survives even in an owning
    // list and goes back to the caller.
    FItems.erase(FItems.begin() + index);
    Unwatch(component);
    return component;
}

void TComponentList::Clear() {
    while (!FItems.empty()) {
        TComponent* component = FItems.back();
        FItems.pop_back();
        Release(component);
    }
}

void TComponentList::Release(TComponent* component) {
    Unwatch(component);
    // When the component is listed again the watch stays, so destroying it
    // here takes its other entries out as well.
    if (FOwnsObjects)
        delete component;
}

void TComponentList::Unwatch(TComponent* component) noexcept {
    if (IndexOf(component) < 0)
        FWatcher->RemoveFreeNotification(component);
}

void TComponentList::ComponentDestroyed(TComponent* component) noexcept {
    // Removes every entry of the component, not only the first, so that no copy of the pointer is
    // left in the list.
    FItems.erase(std::remove(FItems.begin(), FItems.end(), component), FItems.end());
}
