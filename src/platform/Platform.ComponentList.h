#pragma once
// TComponentList: a list of components that keeps itself free of dangling
// pointers.
//
// The list watches every component it holds through the free-notification
// link of TComponent: when a listed component is destroyed by anyone (its
// owner form, a caller), every entry of it leaves the list before the memory
// goes. The list may also own its components (chosen at construction, fixed):
// an owning list destroys a component that leaves it through Delete, Remove
// or Clear, and all of them when it is destroyed; Extract takes a component
// out without destroying it. A non-owning list never destroys anything.
//
// The same component may be listed more than once (AddUnique avoids it); the
// watch ends when its last entry leaves. Null entries are not allowed.
// Indexes out of range raise EArgumentOutOfRangeException. Single-threaded,
// like the components themselves.

#include "Platform.Classes.h"
#include "Platform.Components.h"

#include <cstdint>
#include <memory>
#include <vector>

class TComponentList : public TObject {
    X_CLASS(TComponentList, TObject)
public:
    explicit TComponentList(bool ownsObjects = true);
    TComponentList(const TComponentList&) = delete;
    TComponentList& operator=(const TComponentList&) = delete;
    ~TComponentList() override;

    [[nodiscard]] bool OwnsObjects() const noexcept { return FOwnsObjects; }
    [[nodiscard]] int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    [[nodiscard]] TComponent* Items(int32_t index) const;
    [[nodiscard]] int32_t IndexOf(const TComponent* component) const noexcept;

    // Appends; returns the new index. Null raises EArgumentOutOfRangeException.
    int32_t Add(TComponent* component);
    // Appends unless the list already holds that very component; returns the
    // component's index either way.
    int32_t AddUnique(TComponent* component);
    // Inserts before index (0..Count).
    void Insert(int32_t index, TComponent* component);
    // Takes the entry out; an owning list then destroys the component.
    void Delete(int32_t index);
    // Deletes the first entry of component; returns its former index, or -1.
    int32_t Remove(TComponent* component);
    // Takes the first entry of component out without destroying it; null when
    // it is not listed.
    TComponent* Extract(TComponent* component);
    // Takes every entry out; an owning list destroys the components.
    void Clear();

    [[nodiscard]] auto begin() const noexcept { return FItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return FItems.end(); }

private:
    class TWatcher;
    friend class TWatcher;

    // A listed component is being destroyed: forget every entry of it.
    void ComponentDestroyed(TComponent* component) noexcept;
    // Ends the watch of component when no entry of it is left.
    void Unwatch(TComponent* component) noexcept;
    // Out of the list and the watch, then destroyed when the list owns it.
    void Release(TComponent* component);
    void CheckIndex(int32_t index, int32_t limit) const;

    std::vector<TComponent*> FItems;
    std::unique_ptr<TComponent> FWatcher;
    bool FOwnsObjects;
};
