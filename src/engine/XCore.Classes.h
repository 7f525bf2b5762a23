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
//
// TXPersistent and its descendants add the assign protocol and a Flags byte
// (see XFlag* below); TXCollectionItem and TXManagedCollectionItem follow the
// same protocol on collection items; TXComponent is the framework's
// component. XCreate builds all of them: constructor, Initialize, then
// AfterConstruction (which for the persistent classes runs Reset and clears
// the construction flag). Classes without those hooks (components) are just
// constructed.

#include "Platform.Classes.h"
#include "Platform.Collections.h"
#include "Platform.Components.h"
#include "Platform.Exceptions.h"
#include "Platform.Persistent.h"
#include "XCore.Interfaces.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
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

// Holds an object's monitor (anything with Lock and Unlock) for a scope.
template <class T> class TXLockGuard {
public:
    explicit TXLockGuard(T& object) : FObject(object) { FObject.Lock(); }
    TXLockGuard(const TXLockGuard&) = delete;
    TXLockGuard& operator=(const TXLockGuard&) = delete;
    ~TXLockGuard() { FObject.Unlock(); }

private:
    T& FObject;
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

// Flags of TXPersistent and TXCollectionItem. Constructing and destroying
// are written over the whole byte; the two assignment flags are bits.
inline constexpr uint8_t XFlagConstructing = 1;
inline constexpr uint8_t XFlagDestroying = 2;
inline constexpr uint8_t XFlagAssigning = 4; // an Assign is in progress
inline constexpr uint8_t XFlagKeepName = 8;  // the running Assign leaves the name alone

// The flag part of the assign protocol: sets XFlagAssigning (unless
// XFlagKeepName is set) and clears both assignment flags when it goes, also
// when an exception passes.
class TXAssignScope {
public:
    explicit TXAssignScope(uint8_t& flags) noexcept : FFlags(flags) {
        if ((flags & XFlagKeepName) == 0)
            flags |= XFlagAssigning;
    }
    TXAssignScope(const TXAssignScope&) = delete;
    TXAssignScope& operator=(const TXAssignScope&) = delete;
    ~TXAssignScope() { FFlags &= static_cast<uint8_t>(~(XFlagAssigning | XFlagKeepName)); }

private:
    uint8_t& FFlags;
};

// The reference count of the managed persistent classes, with the rules of
// TXManagedObject: mode 0 answers -1 and never frees, mode 1 counts plainly,
// mode 2 interlocked; the count starts at 1 and Constructed drops it by one.
class TXRefCount {
public:
    explicit TXRefCount(uint8_t mode) noexcept : FMode(mode) {}
    // The new count, or -1 in mode 0.
    int32_t AddRef() noexcept;
    // The new count, or -1 in mode 0; the caller frees the object at 0.
    int32_t Release() noexcept;
    void Constructed() noexcept;
    [[nodiscard]] uint8_t Mode() const noexcept { return FMode; }
    [[nodiscard]] int32_t Count() const noexcept { return FCount.load(); }
    // True when freeing the object now must be refused.
    [[nodiscard]] bool Referenced() const noexcept { return FMode != 0 && FCount.load() != 0; }

private:
    uint8_t FMode;
    std::atomic<int32_t> FCount{1};
};

// A persistent object with the framework's assign protocol.
//
// Construction (by XCreate): Flags = XFlagConstructing, constructor,
// Initialize, then AfterConstruction runs Reset and sets Flags to 0.
// Destruction through Free: BeforeDestruction sets Flags = XFlagDestroying.
//
// Assign(source): XFlagAssigning is set (unless XFlagKeepName is), AssignFrom
// is asked; when it answers false and there is a source, the source's
// AssignTo is the fallback; both assignment flags are cleared at the end,
// also when an exception passes. AssignInterface does the same with
// AssignFromInterface and falls back to Assign with the persistent object
// behind the interface.
class TXPersistent : public TPersistent {
    X_CLASS(TXPersistent, TPersistent)
public:
    TXPersistent() = default;
    ~TXPersistent() override { FFlags = XFlagDestroying; }

    // Creation hook: descendants create their owned parts here.
    virtual void Initialize() {}
    // Copies from source; true when the source was handled. The base copies
    // nothing and answers true.
    virtual bool AssignFrom(TPersistent* source);
    // Copies from an interface; the base answers false.
    virtual bool AssignFromInterface(IInterface* source);
    // Back to defaults; the base calls Clear.
    virtual void Reset() { Clear(); }
    // Clears the object's data; empty in the base.
    virtual void Clear() {}
    // True when no data is set; the base answers true.
    [[nodiscard]] virtual bool IsEmpty() const { return true; }
    // Serialisation hooks; empty here.
    virtual void Serialize(TStream*) {}
    virtual void Deserialize(TStream*) {}
    virtual void Lock() { FMonitor.lock(); }
    virtual void Unlock() { FMonitor.unlock(); }

    void Assign(TPersistent* source) override;
    virtual void AssignInterface(IInterface* source);

    virtual void AfterConstruction();
    virtual void BeforeDestruction();
    // BeforeDestruction, then delete; a refused object stays alive.
    void Free();
    void ConstructionFailed() noexcept { FFlags = XFlagDestroying; }

    [[nodiscard]] uint8_t Flags() const noexcept { return FFlags; }

protected:
    uint8_t FFlags = XFlagConstructing;

private:
    std::recursive_mutex FMonitor;
};

// A persistent object that interface references may hold (IXThreadable,
// IXSerializable, IXAssignable). RefMode and the count follow TXManagedObject;
// the default is mode 0 (not counted). A counted object whose references are
// alive refuses Free with EInvalidOperation "Interface Destruction Error".
class TXManagedPersistent : public TXPersistent,
                            public IXThreadable,
                            public IXSerializable,
                            public virtual IXAssignable {
    X_CLASS(TXManagedPersistent, TXPersistent)
public:
    TXManagedPersistent() : TXManagedPersistent(TXManagedObject::RefNone) {}
    explicit TXManagedPersistent(uint8_t refMode) : FRef(refMode) {}

    int32_t _AddRef() noexcept override { return FRef.AddRef(); }
    int32_t _Release() noexcept override;
    void Lock() override { TXPersistent::Lock(); }
    void Unlock() override { TXPersistent::Unlock(); }
    void Serialize(TStream* stream) override { TXPersistent::Serialize(stream); }
    void Deserialize(TStream* stream) override { TXPersistent::Deserialize(stream); }
    void Assign(TPersistent* source) override { TXPersistent::Assign(source); }
    void AssignInterface(IInterface* source) override { TXPersistent::AssignInterface(source); }

    void AfterConstruction() override;
    void BeforeDestruction() override;

    [[nodiscard]] uint8_t RefMode() const noexcept { return FRef.Mode(); }
    [[nodiscard]] int32_t RefCount() const noexcept { return FRef.Count(); }

private:
    TXRefCount FRef;
};

// A managed persistent object with a name (IXNameable). Assigning copies the
// name from a nameable source unless XFlagKeepName is set; AssignData and
// AssignDataInterface set that flag, so they copy everything but the name.
// Clear leaves the name alone.
class TXNamedPersistent : public TXManagedPersistent, public IXNameable {
    X_CLASS(TXNamedPersistent, TXManagedPersistent)
public:
    using TXManagedPersistent::TXManagedPersistent;

    [[nodiscard]] std::string GetName() override { return FName; }
    void SetName(const std::string& name) override { FName = name; }
    void AssignData(TPersistent* source) override;
    void AssignDataInterface(IInterface* source) override;

    bool AssignFrom(TPersistent* source) override;
    bool AssignFromInterface(IInterface* source) override;

    [[nodiscard]] const std::string& Name() const noexcept { return FName; }

protected:
    std::string FName;
};

// A collection item with the assign protocol of TXPersistent and a display
// name of its own.
//
// Construction (by XCreate, or by a collection made with
// XCollectionItemFactory): Flags = XFlagConstructing, the item joins the
// collection, Initialize, then AfterConstruction: SetOptions(1), Reset (which
// clears the display name) and Flags = 0. Assigning copies the display name
// from another TXCollectionItem or an IXNameable source unless XFlagKeepName
// is set.
class TXCollectionItem : public TCollectionItem {
    X_CLASS(TXCollectionItem, TCollectionItem)
public:
    explicit TXCollectionItem(TCollection* collection) : TCollectionItem(collection) {}
    ~TXCollectionItem() override { FFlags = XFlagDestroying; }

    virtual void Initialize() {}
    // The option byte; the framework sets 1 at construction and reads it nowhere.
    virtual void SetOptions(uint8_t options) { FOptions = options; }
    virtual bool AssignFrom(TPersistent* source);
    virtual bool AssignFromInterface(IInterface* source);
    virtual void Reset() { Clear(); }
    virtual void Clear() { FDisplayName.clear(); }
    [[nodiscard]] virtual bool IsEmpty() const { return true; }

    void Assign(TPersistent* source) override;
    virtual void AssignInterface(IInterface* source);

    [[nodiscard]] std::string GetDisplayName() const override { return FDisplayName; }
    void SetDisplayName(const std::string& value) override { FDisplayName = value; }

    virtual void AfterConstruction();
    virtual void BeforeDestruction() { FFlags = XFlagDestroying; }
    void Free();
    void ConstructionFailed() noexcept { FFlags = XFlagDestroying; }

    [[nodiscard]] uint8_t Flags() const noexcept { return FFlags; }
    [[nodiscard]] uint8_t Options() const noexcept { return FOptions; }

protected:
    uint8_t FFlags = XFlagConstructing;
    uint8_t FOptions = 0;
    std::string FDisplayName;
};

// A collection item that interface references may hold; its IXNameable name
// is the display name. Counting follows TXManagedObject (mode 0 by default).
class TXManagedCollectionItem : public TXCollectionItem, public IXNameable {
    X_CLASS(TXManagedCollectionItem, TXCollectionItem)
public:
    explicit TXManagedCollectionItem(TCollection* collection,
                                     uint8_t refMode = TXManagedObject::RefNone)
        : TXCollectionItem(collection), FRef(refMode) {}

    int32_t _AddRef() noexcept override { return FRef.AddRef(); }
    int32_t _Release() noexcept override;

    [[nodiscard]] std::string GetName() override { return GetDisplayName(); }
    void SetName(const std::string& name) override { SetDisplayName(name); }
    void Assign(TPersistent* source) override { TXCollectionItem::Assign(source); }
    void AssignInterface(IInterface* source) override { TXCollectionItem::AssignInterface(source); }
    void AssignData(TPersistent* source) override;
    void AssignDataInterface(IInterface* source) override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    [[nodiscard]] uint8_t RefMode() const noexcept { return FRef.Mode(); }
    [[nodiscard]] int32_t RefCount() const noexcept { return FRef.Count(); }

private:
    TXRefCount FRef;
};

// The framework's component. Assign asks AssignFrom first (for a
// TXComponent source, or none); when that answers false, a source's AssignTo
// is the fallback.
class TXComponent : public TComponent {
    X_CLASS(TXComponent, TComponent)
public:
    explicit TXComponent(TComponent* owner = nullptr) : TComponent(owner) {}

    // Copies from another framework component; the base answers true.
    virtual bool AssignFrom(TXComponent* source);
    // An extension query for descendants; the base answers 0.
    [[nodiscard]] virtual int32_t Query() { return 0; }

    void Assign(TPersistent* source) override;
};

template <class T>
concept XManaged = std::is_base_of_v<TXManagedObject, T>;

namespace XClassesDetail {
template <class T>
concept HasInitialize = requires(T* t) {
    t->Initialize();
};
template <class T>
concept HasAfterConstruction = requires(T* t) {
    t->AfterConstruction();
};
template <class T>
concept HasConstructionFailed = requires(T* t) {
    t->ConstructionFailed();
};
} // namespace XClassesDetail

// Builds a framework object: constructor, Initialize, AfterConstruction
// (each hook when the class has it).
template <class T, class... Args> [[nodiscard]] T* XCreate(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    try {
        if constexpr (XClassesDetail::HasInitialize<T>)
            object->Initialize();
        if constexpr (XClassesDetail::HasAfterConstruction<T>)
            object->AfterConstruction();
    } catch (...) {
        if constexpr (XClassesDetail::HasConstructionFailed<T>)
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

// The item factory of a collection of framework items: full construction.
template <class T> TCollectionItem* XNewCollectionItem(TCollection* collection) {
    return XCreate<T>(collection);
}

// A collection of framework items of class T.
template <class T> [[nodiscard]] TCollection* XNewCollection() {
    return new TCollection(ClassOf<T>(), &XNewCollectionItem<T>);
}
