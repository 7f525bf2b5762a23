#pragma once
// TComponent: a named persistent object that can own other components and
// be told when components it cares about are destroyed.
//
// Ownership: a component built with an owner is inserted into the owner's
// Components list; the owner's destructor destroys its components, the last
// one first. Destroying an owned component removes it from its owner first.
// InsertComponent moves a component to a new owner; RemoveComponent gives it
// up without destroying it.
//
// Free notification: a->FreeNotification(b) links a and b both ways; when
// either is destroyed, the other's Notification(dying, opRemove) runs and the
// link is gone. Components of the same owner need no link: the owner passes
// every Notification on to all its components (insertions and removals of
// its own components among them), recursively.
//
// Destruction order: derived destructors run first, so watchers are told
// while the dying component is only a TComponent; they may compare the
// pointer but must not call into the derived part. Notification must not
// raise: it runs from destructors.

#include "Platform.Persistent.h"

#include <string>
#include <string_view>
#include <vector>

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    X_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    [[nodiscard]] TComponent* Owner() const noexcept { return FOwner; }
    [[nodiscard]] const std::string& Name() const noexcept { return FName; }
    virtual void SetName(const std::string& name) { FName = name; }

    [[nodiscard]] int ComponentCount() const noexcept {
        return static_cast<int>(FComponents.size());
    }
    // The owned component at index; out of range raises EArgumentOutOfRangeException.
    [[nodiscard]] TComponent* Components(int index) const;
    // This component's index in its owner's list, or -1 without an owner.
    [[nodiscard]] int ComponentIndex() const;
    // The owned component with that name (ASCII case ignored), or null.
    [[nodiscard]] TComponent* FindComponent(std::string_view name) const;
    // True from the start of the destructor.
    [[nodiscard]] bool Destroying() const noexcept { return FDestroying; }

    // Takes ownership of component (from its previous owner, if any).
    void InsertComponent(TComponent* component);
    // Gives up ownership of component without destroying it.
    void RemoveComponent(TComponent* component);

    // Asks to be told (component->Notification) when this one is destroyed,
    // and tells this one when component is destroyed.
    void FreeNotification(TComponent* component);
    // Drops the link that FreeNotification made.
    void RemoveFreeNotification(TComponent* component);

protected:
    // Runs when component was inserted into or removed from an owner, or
    // when a linked component is destroyed. The base drops a free-notification
    // link to a removed component and passes the call on to the owned
    // components. Overrides call the inherited operation.
    virtual void Notification(TComponent* component, TOperation operation);

private:
    void Unlink(TComponent* component) noexcept;
    void RemoveFreeNotifications();
    void DestroyComponents();

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    bool FDestroying = false;
};
