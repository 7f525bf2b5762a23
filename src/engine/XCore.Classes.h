#pragma once
// The framework's base objects.
//
// TXObject: a plain object with an initialisation hook and a re-entrant
// monitor. Construction is "allocate, then Initialize": since C++ does not
// dispatch virtual calls from a constructor, framework objects are made with
// XCreate<T>(...), which runs the constructor, then the virtual Initialize of
// the most derived class, then AfterConstruction. If any of them throws, the
// object is destroyed and the exception continues.
//
// TXManagedObject: an object that interface references may hold. RefMode 0
// is not counted (references never free it; its owner does), 1 counts with
// plain increments, 2 with interlocked ones. The count starts at 1 while the
// object is built and drops by one once construction completes, so a counted
// object starts its life at 0 and dies when the last TIntf lets go. Freeing a
// counted object that references still hold is refused with EInvalidOperation
// "Interface Destruction Error", and the object stays.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"
#include "XCore.Interfaces.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

class TXObject : public TObject {
    X_CLASS(TXObject, TObject)
public:
    // Creation hook: descendants create their owned parts here.
    virtual void Initialize() {}
    // Runs once Initialize is done (the end of construction).
    virtual void AfterConstruction() {}
    // Runs before the object is freed through Free; may refuse by raising.
    virtual void BeforeDestruction() {}
    // Copies from another object; the base copies nothing and answers true.
    virtual bool Assign(TXObject* source);
    virtual void Lock() { FMonitor.lock(); }
    virtual void Unlock() { FMonitor.unlock(); }

    // BeforeDestruction, then delete. Use it for objects whose destruction
    // may be refused; a refused object stays alive and the error continues.
    void Free();

private:
    std::recursive_mutex FMonitor;
};

// An object with an after-construction hook of its own.
class TXInitializableObject : public TXObject {
    X_CLASS(TXInitializableObject, TXObject)
public:
    virtual void AfterCreate() {}
    void AfterConstruction() override;
};

class TXManagedObject : public TXObject, public IXThreadable {
    X_CLASS(TXManagedObject, TXObject)
public:
    enum : uint8_t { StateAlive = 0, StateConstructing = 1, StateDestroying = 2 };
    enum : uint8_t { RefNone = 0, RefCounted = 1, RefInterlocked = 2 };

    TXManagedObject() : TXManagedObject(RefNone) {}
    explicit TXManagedObject(uint8_t refMode) : FRefMode(refMode) {}

    int32_t _AddRef() noexcept override;
    int32_t _Release() noexcept override;
    void Lock() override { TXObject::Lock(); }
    void Unlock() override { TXObject::Unlock(); }

    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Marks a failed construction (XCreate does this before it destroys).
    void ConstructionFailed() noexcept { FState = StateDestroying; }

    [[nodiscard]] uint8_t State() const noexcept { return FState; }
    [[nodiscard]] uint8_t RefMode() const noexcept { return FRefMode; }
    [[nodiscard]] int32_t RefCount() const noexcept { return FRefCount.load(); }

private:
    uint8_t FState = StateConstructing;
    uint8_t FRefMode;
    std::atomic<int32_t> FRefCount{1};
};

template <class T> concept XManaged = std::is_base_of_v<TXManagedObject, T>;

// Builds a framework object: constructor, Initialize, AfterConstruction.
template <class T, class... Args> [[nodiscard]] T* XCreate(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    try {
        object->Initialize();
        object->AfterConstruction();
    } catch (...) {
        if constexpr (XManaged<T>)
            object->ConstructionFailed();
        delete object;
        throw;
    }
    return object;
}

// Builds a counted object and hands out its first reference as interface I.
template <class I, class T, class... Args> [[nodiscard]] TIntf<I> XCreateIntf(Args&&... args) {
    return TIntf<I>(static_cast<I*>(XCreate<T>(std::forward<Args>(args)...)));
}
