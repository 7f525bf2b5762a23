/*
 * Runs the ownership tree and the free-notification links between components. An owner keeps its
 * children in FComponents and deletes them in its destructor, and each child keeps FOwner so that
 * it can leave its owner. Free-notification links are held on both sides in FFreeNotifies, so
 * whichever linked component is destroyed first can unlink itself and tell the other. Insertions
 * and removals go out through the virtual Notification, which the base passes on to every child.
 */
#include "Platform.Components.h"

#include "Platform.Exceptions.h"

#include <algorithm>
#include <cctype>

namespace {

void EraseFrom(std::vector<TComponent*>& list, TComponent* component) noexcept {
    list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

[[nodiscard]] bool SameText(std::string_view a, std::string_view b) {
    // std::equal given both ends also requires equal lengths. Case is folded byte by byte with
    // std::tolower.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

// If the owner passes the notice on, the new child receives it while still inside TComponent's
// constructor, so only TComponent::Notification can run for it.
TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    FDestroying = true;
    // Watchers hear of this component first, then its children are destroyed, and last it leaves
    // its owner, whose Notification passes opRemove on to the remaining siblings.
    RemoveFreeNotifications();
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    return FComponents[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!FOwner)
        return -1;
    const auto& list = FOwner->FComponents;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    // An empty name never matches, so unnamed components cannot be found by name.
    if (name.empty())
        return nullptr;
    for (TComponent* component : FComponents)
        if (SameText(component->FName, name))
            return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // A component already owned here is left alone: it is neither moved to the end nor reported
    // twice.
    if (!component || component->FOwner == this)
        return;
    // Leaving the old owner first sends opRemove through that owner's tree.
    if (component->FOwner)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->FOwner != this)
        return;
    // Notification runs before the erase, so the component, still listed, hears of its own removal
    // together with its siblings.
    Notification(component, TOperation::opRemove);
    EraseFrom(FComponents, component);
    component->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    // Components of one owner hear of each other through the owner.
    if (FOwner && component->FOwner == FOwner)
        return;
    // Links are held on both sides and never doubled, so a single Unlink removes both.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
        FFreeNotifies.push_back(component);
    if (std::find(component->FFreeNotifies.begin(), component->FFreeNotifies.end(), this) ==
        component->FFreeNotifies.end())
        component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component)
        Unlink(component);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // A removed component is dropped from this component's links, so no pointer to it stays
    // behind.
    if (operation == TOperation::opRemove && component)
        Unlink(component);
    // Walk from the end and re-check the bound: a component told here may
    // remove or destroy its siblings.
    for (size_t i = FComponents.size(); i-- > 0;) {
        if (i >= FComponents.size())
            continue;
        FComponents[i]->Notification(component, operation);
    }
}

void TComponent::Unlink(TComponent* component) noexcept {
    EraseFrom(FFreeNotifies, component);
    EraseFrom(component->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotifications() {
    // Unlink before telling, so the watcher's Notification (which may not
    // call the inherited one) cannot make this loop run forever.
    while (!FFreeNotifies.empty()) {
        TComponent* watcher = FFreeNotifies.back();
        Unlink(watcher);
        watcher->Notification(this, TOperation::opRemove);
    }
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* component = FComponents.back();
        // RemoveComponent clears the child's FOwner first, so the child's destructor does not call
        // back into this owner, and the siblings get opRemove before the delete.
        RemoveComponent(component);
        delete component;
    }
}
