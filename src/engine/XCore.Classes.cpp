/*
 * Implements construction, reference counting and the assign protocol of the base classes. A
 * counted object's count is 1 while it is built, and AfterConstruction or TXRefCount::Constructed
 * drops it. The first interface reference therefore brings it to 1, and the last release brings it
 * to 0, which deletes the object only when it is neither being built nor torn down. Free runs
 * BeforeDestruction first, and that refuses while references remain. Assign and AssignInterface
 * wrap AssignFrom or AssignFromInterface in TXAssignScope and fall back to the source's AssignTo.
 */
#include "XCore.Classes.h"

bool TXObject::Assign(TXObject*) {
    return true;
}

void TXObject::Free() {
    BeforeDestruction();
    delete this;
}

void TXInitializableObject::AfterConstruction() {
    TXObject::AfterConstruction();
    AfterCreate();
}

int32_t TXManagedObject::_AddRef() noexcept {
    switch (FRefMode) {
    case RefCounted: {
        // Mode 1 reads and writes in two separate steps with no read-modify-write, so it gives a
        // correct count only when one thread counts; mode 2 uses fetch_add.
        const int32_t n = FRefCount.load(std::memory_order_relaxed) + 1;
        FRefCount.store(n, std::memory_order_relaxed);
        return n;
    }
    case RefInterlocked:
        return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
    default:
        // Mode 0 never counts, so references neither keep the object alive nor free it.
        return -1;
    }
}

int32_t TXManagedObject::_Release() noexcept {
    int32_t n;
    switch (FRefMode) {
    case RefCounted:
        n = FRefCount.load(std::memory_order_relaxed) - 1;
        FRefCount.store(n, std::memory_order_relaxed);
        break;
    case RefInterlocked:
        // The acq_rel ordering lets the thread that reaches 0 see the other threads' writes before
        // it deletes the object.
        n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        break;
    default:
        return -1;
    }
    // A release reaching 0 while the state is StateConstructing or StateDestroying deletes
    // nothing, which leaves XCreate or Free in charge. Example: XCreate leaves the count at 0; one
    // TIntf raises it to 1, and its release gives 0 on a live object, which is then deleted.
    if (n == 0 && FState == StateAlive) {
        // The state changes before delete, so a release reached from inside the destructor cannot
        // delete again.
        FState = StateDestroying;
        delete this;
    }
    return n;
}

void TXManagedObject::AfterConstruction() {
    TXObject::AfterConstruction();
    if (FRefMode != RefNone)
        FRefCount.fetch_sub(1, std::memory_order_acq_rel);
    FState = StateAlive;
}

void TXManagedObject::BeforeDestruction() {
    // The refusal comes before the state changes, so the object stays alive and usable.
    if (FRefMode != RefNone && FRefCount.load() != 0)
        throw EInvalidOperation("Interface Destruction Error");
    FState = StateDestroying;
    TXObject::BeforeDestruction();
}

// --- TXRefCount ---------------------------------------------------------

int32_t TXRefCount::AddRef() noexcept {
    switch (FMode) {
    case TXManagedObject::RefCounted: {
        const int32_t n = FCount.load(std::memory_order_relaxed) + 1;
        FCount.store(n, std::memory_order_relaxed);
        return n;
    }
    case TXManagedObject::RefInterlocked:
        return FCount.fetch_add(1, std::memory_order_relaxed) + 1;
    default:
        return -1;
    }
}

int32_t TXRefCount::Release() noexcept {
    switch (FMode) {
    case TXManagedObject::RefCounted: {
        const int32_t n = FCount.load(std::memory_order_relaxed) - 1;
        FCount.store(n, std::memory_order_relaxed);
        return n;
    }
    case TXManagedObject::RefInterlocked:
        return FCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    default:
        return -1;
    }
}

void TXRefCount::Constructed() noexcept {
    // Only a counted mode gives back the construction count.
    if (FMode != TXManagedObject::RefNone)
        FCount.fetch_sub(1, std::memory_order_acq_rel);
}

// --- TXPersistent ------------------------------------------------------

bool TXPersistent::AssignFrom(TPersistent*) {
    return true;
}

bool TXPersistent::AssignFromInterface(IInterface*) {
    return false;
}

void TXPersistent::Assign(TPersistent* source) {
    TXAssignScope scope(FFlags);
    // An AssignFrom that answers true ends the copy; false with a non-null source hands it to
    // source->AssignTo.
    if (!AssignFrom(source) && source)
        source->AssignTo(this);
}

void TXPersistent::AssignInterface(IInterface* source) {
    TXAssignScope scope(FFlags);
    if (AssignFromInterface(source))
        return;
    // Only an interface whose object is a TPersistent falls back to Assign; otherwise nothing is
    // copied.
    if (auto* persistent = dynamic_cast<TPersistent*>(source))
        Assign(persistent);
}

void TXPersistent::AfterConstruction() {
    // Reset runs while the flags still read constructing, and clearing them afterwards marks the
    // object finished for the _Release checks.
    Reset();
    FFlags = 0;
}

void TXPersistent::BeforeDestruction() {
    // The flag is written over the whole byte, so any pending assignment bits are dropped too.
    FFlags = XFlagDestroying;
}

void TXPersistent::Free() {
    BeforeDestruction();
    delete this;
}

// --- TXManagedPersistent -------------------------------------------------

int32_t TXManagedPersistent::_Release() noexcept {
    const int32_t n = FRef.Release();
    // Only a finished object dies by its count; while it is built or torn
    // down the count may touch 0 without meaning anything.
    if (n == 0 && (FFlags & (XFlagConstructing | XFlagDestroying)) == 0) {
        FFlags = XFlagDestroying;
        delete this;
    }
    return n;
}

void TXManagedPersistent::AfterConstruction() {
    TXPersistent::AfterConstruction();
    // The base runs first so Reset happens, then the count drops.
    FRef.Constructed();
}

void TXManagedPersistent::BeforeDestruction() {
    if (FRef.Referenced())
        throw EInvalidOperation("Interface Destruction Error");
    TXPersistent::BeforeDestruction();
}

// --- TXNamedPersistent ---------------------------------------------------

void TXNamedPersistent::AssignData(TPersistent* source) {
    // The flag is set before Assign, so TXAssignScope leaves XFlagAssigning unset and clears
    // XFlagKeepName at its end; the name is kept for this call only.
    FFlags |= XFlagKeepName;
    Assign(source);
}

void TXNamedPersistent::AssignDataInterface(IInterface* source) {
    FFlags |= XFlagKeepName;
    AssignInterface(source);
}

bool TXNamedPersistent::AssignFrom(TPersistent* source) {
    // The name is taken first, then the base answers true, so a named object never falls back to
    // the source's AssignTo.
    if ((FFlags & XFlagKeepName) == 0)
        if (auto* nameable = dynamic_cast<IXNameable*>(source))
            FName = nameable->GetName();
    return TXManagedPersistent::AssignFrom(source);
}

bool TXNamedPersistent::AssignFromInterface(IInterface* source) {
    auto* nameable = dynamic_cast<IXNameable*>(source);
    if (!nameable)
        return false;
    if ((FFlags & XFlagKeepName) == 0)
        FName = nameable->GetName();
    return true;
}

// --- TXCollectionItem ----------------------------------------------------

bool TXCollectionItem::AssignFrom(TPersistent* source) {
    // With XFlagKeepName set nothing is copied here, and true ends the assign.
    if ((FFlags & XFlagKeepName) != 0)
        return true;
    // A TXCollectionItem source is read directly; a managed item is also nameable, but this branch
    // takes it first.
    if (auto* item = dynamic_cast<TXCollectionItem*>(source))
        FDisplayName = item->FDisplayName;
    else if (auto* nameable = dynamic_cast<IXNameable*>(source))
        FDisplayName = nameable->GetName();
    return true;
}

bool TXCollectionItem::AssignFromInterface(IInterface* source) {
    auto* nameable = dynamic_cast<IXNameable*>(source);
    if (!nameable)
        return false;
    if ((FFlags & XFlagKeepName) == 0)
        FDisplayName = nameable->GetName();
    return true;
}

void TXCollectionItem::Assign(TPersistent* source) {
    TXAssignScope scope(FFlags);
    if (!AssignFrom(source) && source)
        source->AssignTo(this);
}

void TXCollectionItem::AssignInterface(IInterface* source) {
    TXAssignScope scope(FFlags);
    if (AssignFromInterface(source))
        return;
    if (auto* persistent = dynamic_cast<TPersistent*>(source))
        Assign(persistent);
}

void TXCollectionItem::AfterConstruction() {
    // Options are set first, Reset then clears the display name, and Flags = 0 ends construction.
    SetOptions(1);
    Reset();
    FFlags = 0;
}

void TXCollectionItem::Free() {
    BeforeDestruction();
    delete this;
}

// --- TXManagedCollectionItem ---------------------------------------------

int32_t TXManagedCollectionItem::_Release() noexcept {
    const int32_t n = FRef.Release();
    // This is the rule of TXManagedPersistent: a count of 0 reached during construction or
    // destruction deletes nothing.
    if (n == 0 && (FFlags & (XFlagConstructing | XFlagDestroying)) == 0) {
        FFlags = XFlagDestroying;
        delete this;
    }
    return n;
}

void TXManagedCollectionItem::AssignData(TPersistent* source) {
    FFlags |= XFlagKeepName;
    Assign(source);
}

void TXManagedCollectionItem::AssignDataInterface(IInterface* source) {
    FFlags |= XFlagKeepName;
    AssignInterface(source);
}

void TXManagedCollectionItem::AfterConstruction() {
    TXCollectionItem::AfterConstruction();
    // The count drops only once the item is finished.
    FRef.Constructed();
}

void TXManagedCollectionItem::BeforeDestruction() {
    if (FRef.Referenced())
        throw EInvalidOperation("Interface Destruction Error");
    TXCollectionItem::BeforeDestruction();
}

// --- TXComponent ---------------------------------------------------------

bool TXComponent::AssignFrom(TXComponent*) {
    return true;
}

void TXComponent::Assign(TPersistent* source) {
    auto* component = dynamic_cast<TXComponent*>(source);
    // A foreign source goes straight to its own AssignTo.
    if ((component || !source) && AssignFrom(component))
        return;
    if (source)
        source->AssignTo(this);
}
