#include "XCore.Classes.h"

bool TXObject::Assign(TXObject*) { return true; }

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
        const int32_t n = FRefCount.load(std::memory_order_relaxed) + 1;
        FRefCount.store(n, std::memory_order_relaxed);
        return n;
    }
    case RefInterlocked:
        return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
    default:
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
        n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        break;
    default:
        return -1;
    }
    if (n == 0 && FState == StateAlive) {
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
    if (FRefMode != RefNone && FRefCount.load() != 0)
        throw EInvalidOperation("Interface Destruction Error");
    FState = StateDestroying;
    TXObject::BeforeDestruction();
}
