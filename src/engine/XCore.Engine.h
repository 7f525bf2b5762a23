#pragma once
// Observables: objects that announce changes to observers subscribed by
// aspect class.
//
// An observer entry (TXObserverData) names an aspect class, a handler method,
// optionally a keeper (for kept attachments) and a name filter. A delivery
// calls, in attachment order, every entry whose aspect class is the class of
// the notification's aspect, or an ancestor of it when the entry's name
// filter is empty or equals the notification's name. The filter is consulted
// only for descendant classes: an entry for exactly the aspect's class
// matches whatever the name. The root class (AttachAll) matches every aspect.
//
// Locking: every observer list is its own re-entrant monitor, held for the
// whole of a delivery. Another thread that attaches or detaches waits until
// the delivery has ended; handlers run with the lock held, so a handler that
// waits for another thread that needs the same list deadlocks. Deliveries
// nest on one thread.
//
// Removal during a delivery marks the entry (its class becomes
// TXDeletedObserverAspect, which matches nothing) instead of moving the array
// under the running loop; the outermost delivery purges the marks when it
// ends (also when a handler raised). Entries added during a delivery are
// first called by the next one (the loop reads the count once).
//
// Kept attachments: AttachKept returns a counted TXObserverKeeper; the entry
// refers to it without counting. Releasing the last reference to the keeper
// removes the entry. Freeing the observable first calls Disconnect on every
// keeper (last entry first), which runs the keeper's OnDisconnect with the
// observable's GetObject and forgets the observable, so a later release of
// the keeper touches nothing. An entry with a keeper that is removed any
// other way makes its keeper forget the observable too.

#include "Platform.Components.h"
#include "Platform.Windows.h"
#include "XCore.Classes.h"
#include "XCore.Collections.Lite.h"
#include "XCore.Collections.h"
#include "XCore.Engine.Interfaces.h"
#include "XCore.Engine.Notifications.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The aspect class of entries removed during a delivery. No aspect of this
// class is ever sent.
class TXDeletedObserverAspect : public TXCustomAspect {
    X_CLASS(TXDeletedObserverAspect, TXCustomAspect)
};

// One observer entry.
struct TXObserverData {
    TClass AspectClass = nullptr;
    TXNotificationHandler Handler;
    // Not counted: the observer holds the keeper, and the keeper's end
    // removes the entry.
    IXObserverKeeper* Keeper = nullptr;
    std::string NameFilter;

    friend bool operator==(const TXObserverData&, const TXObserverData&) = default;
};

// Two entries are the same entry when all four fields are equal (0), else 1.
struct TXObserverDataComparer {
    [[nodiscard]] int operator()(const TXObserverData& a, const TXObserverData& b) const {
        return a == b ? 0 : 1;
    }
};

// The token of a kept attachment. Counted with interlocked operations; holds
// its observable without counting.
//
// Ends in one of two ways: its last reference goes (the destructor detaches
// the entry from the observable, if still connected), or the observable goes
// first (Disconnect: OnDisconnect with the observable's object, then the
// observable is forgotten). Releasing the keeper on one thread while its
// observable is freed on another is not supported: the observable's owner
// must stop other threads from using it before freeing it.
class TXObserverKeeper : public TXManagedObject, public IXObserverKeeper {
    X_CLASS(TXObserverKeeper, TXManagedObject)
public:
    TXObserverKeeper(IXObservable* observable, TXDisconnectEvent onDisconnect)
        : TXManagedObject(RefInterlocked), FObservable(observable), FOnDisconnect(onDisconnect) {}
    ~TXObserverKeeper() override;

    void Disconnect() override;
    // Drops the observable without a callback (the entry was removed).
    void Forget() noexcept { FObservable.store(nullptr); }
    [[nodiscard]] IXObservable* Observable() const noexcept { return FObservable.load(); }

private:
    std::atomic<IXObservable*> FObservable;
    TXDisconnectEvent FOnDisconnect;
};

// The observer entries of one observable, in attachment order, with the
// delivery state. Every operation holds the list's own monitor.
class TXObserverDataList : public TXObject {
    X_CLASS(TXObserverDataList, TXObject)
public:
    TXObserverDataList() = default;
    ~TXObserverDataList() override;

    [[nodiscard]] int32_t Count();
    // A copy of the entry at index (checked: EArgumentOutOfRangeException).
    [[nodiscard]] TXObserverData Item(int32_t index);
    // The index of the live entry with that aspect class and handler, or -1.
    [[nodiscard]] int32_t IndexOf(TClass aspectClass, const TXNotificationHandler& handler);

    // Appends data unless an entry with the same aspect class and handler
    // exists; answers whether it was added.
    bool Add(TXObserverData data);
    // The first entry with that aspect class and handler.
    void Remove(TClass aspectClass, const TXNotificationHandler& handler);
    void RemoveHandler(const TXNotificationHandler& handler);
    // Every entry whose handler runs on object.
    void RemoveHandlerObject(const TObject* object);
    void RemoveKeeper(const IXObserverKeeper* keeper);

    // Calls the matching handlers with notification, under the lock.
    void Deliver(IXNotification* notification);
    // Removes the marked entries (the outermost delivery does this itself).
    void Purge();
    // Disconnect on every entry's keeper, last entry first.
    void DisconnectKeepers();

    [[nodiscard]] int32_t Depth();
    [[nodiscard]] bool HasDeleted();

private:
    class TDeliveryScope;
    template <class Pred> void RemoveWhere(Pred matches, bool firstOnly);
    static void EndEntry(TXObserverData& entry) noexcept;

    TXLiteList<TXObserverData> FItems{TXObserverDataComparer{}};
    int32_t FDepth = 0;
    bool FHasDeleted = false;
};

// The standard observable. Not counted unless built with a counting mode;
// its owner frees it. Send and Post go through the engine when it has one,
// else they deliver at once (Notify).
//
// Destruction (Free or delete): the engine drops this observable's queued
// messages (SetEngine(nil)), every kept observer is disconnected, last entry
// first, then the list goes. A descendant that answers another GetObject
// calls DisconnectObservers in its own destructor, so that keepers still hear
// of the right object.
//
// An engine is its own engine: it calls SetEngine with its own IXEngine once
// it is built; the observable then holds it without counting and never asks
// it to drop messages.
class TXObservable : public TXManagedObject, public virtual IXObservable {
    X_CLASS(TXObservable, TXManagedObject)
public:
    TXObservable() : TXObservable(nullptr) {}
    explicit TXObservable(IXEngine* engine, uint8_t refMode = RefNone);
    ~TXObservable() override;

    void Attach(const std::string& nameFilter, TClass aspectClass,
                TXNotificationHandler handler) override;
    void Attach(TClass aspectClass, TXNotificationHandler handler) override;
    void AttachAll(TXNotificationHandler handler) override;
    void AttachKept(const std::string& nameFilter, TClass aspectClass,
                    TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                    TXNotificationHandler handler) override;
    void AttachKept(TClass aspectClass, TIntf<IXObserverKeeper>& keeper,
                    TXDisconnectEvent onDisconnect, TXNotificationHandler handler) override;
    void AttachKeptAll(TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                       TXNotificationHandler handler) override;
    void Detach(TClass aspectClass, TXNotificationHandler handler) override;
    void DetachHandler(TXNotificationHandler handler) override;
    void DetachComponent(TComponent* component) override;
    void DetachObserver(IInterface* observer) override;
    void DetachKeeper(IXObserverKeeper* keeper) override;
    void Notify(IXNotification* notification) override;
    void Send(IXNotification* notification) override;
    void Post(IXNotification* notification) override;
    [[nodiscard]] TObject* GetObject() override { return this; }

    // Changes the engine; the old one (unless it is this object) drops the
    // messages queued for this observable.
    virtual void SetEngine(IXEngine* engine);
    [[nodiscard]] IXEngine* GetEngine() const noexcept { return FEngine; }
    // Forgets the engine without calling it: for an engine that is being
    // destroyed (its queue is gone, and so may be its interface).
    void AbandonEngine() noexcept;
    [[nodiscard]] TXObserverDataList& Observers() noexcept { return FObservers; }

    void BeforeDestruction() override;

protected:
    // The destruction steps (engine, keepers); runs once.
    void DisconnectObservers() noexcept;

private:
    TXObserverDataList FObservers;
    IXEngine* FEngine = nullptr;
    // A foreign engine is held counted; the own engine is not (it would be
    // the object holding itself).
    bool FEngineCounted = false;
    bool FDisconnected = false;
};

// An observable that stands for a component (not owned): GetObject answers
// the component.
class TXContainedObservable : public TXObservable {
    X_CLASS(TXContainedObservable, TXObservable)
public:
    TXContainedObservable(IXEngine* engine, TComponent* component)
        : TXObservable(engine), FComponent(component) {}
    ~TXContainedObservable() override { DisconnectObservers(); }

    [[nodiscard]] TObject* GetObject() override;
    [[nodiscard]] TComponent* Component() const noexcept { return FComponent; }

private:
    TComponent* FComponent;
};

// A mixin for an object that stands in for another observable: every
// IXObservable operation, GetObject included, goes unchanged to
// ForwardTarget(), so the target alone decides what observers and keepers
// see. The mixin holds nothing; the class that derives from it keeps the
// target alive whenever an operation can be called, and supplies the
// reference counting of IInterface.
class TXObservableForwarder : public virtual IXObservable {
public:
    void Attach(const std::string& nameFilter, TClass aspectClass,
                TXNotificationHandler handler) override {
        ForwardTarget().Attach(nameFilter, aspectClass, handler);
    }
    void Attach(TClass aspectClass, TXNotificationHandler handler) override {
        ForwardTarget().Attach(aspectClass, handler);
    }
    void AttachAll(TXNotificationHandler handler) override { ForwardTarget().AttachAll(handler); }
    void AttachKept(const std::string& nameFilter, TClass aspectClass,
                    TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                    TXNotificationHandler handler) override {
        ForwardTarget().AttachKept(nameFilter, aspectClass, keeper, onDisconnect, handler);
    }
    void AttachKept(TClass aspectClass, TIntf<IXObserverKeeper>& keeper,
                    TXDisconnectEvent onDisconnect, TXNotificationHandler handler) override {
        ForwardTarget().AttachKept(aspectClass, keeper, onDisconnect, handler);
    }
    void AttachKeptAll(TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                       TXNotificationHandler handler) override {
        ForwardTarget().AttachKeptAll(keeper, onDisconnect, handler);
    }
    void Detach(TClass aspectClass, TXNotificationHandler handler) override {
        ForwardTarget().Detach(aspectClass, handler);
    }
    void DetachHandler(TXNotificationHandler handler) override {
        ForwardTarget().DetachHandler(handler);
    }
    void DetachComponent(TComponent* component) override {
        ForwardTarget().DetachComponent(component);
    }
    void DetachObserver(IInterface* observer) override { ForwardTarget().DetachObserver(observer); }
    void DetachKeeper(IXObserverKeeper* keeper) override { ForwardTarget().DetachKeeper(keeper); }
    void Notify(IXNotification* notification) override { ForwardTarget().Notify(notification); }
    void Send(IXNotification* notification) override { ForwardTarget().Send(notification); }
    void Post(IXNotification* notification) override { ForwardTarget().Post(notification); }
    [[nodiscard]] TObject* GetObject() override { return ForwardTarget().GetObject(); }

protected:
    // The observable that does the work.
    [[nodiscard]] virtual IXObservable& ForwardTarget() = 0;
};

// --- Gears and engines -----------------------------------------------------
//
// An engine is the framework's message pump: an observable with a FIFO queue
// of (sender, message) pairs and, for TXEngine, a hidden window on the thread
// that built it. Any thread may queue. Send delivers the whole queue at once
// on the calling thread (messages that others posted before it first, then
// its own); Post appends and posts the wake-up message XEngineWakeMessage to
// the hidden window, so the queue is delivered later, in order, on the
// window's thread. The window procedure first removes every further wake-up
// message of its window (one drain per burst) and then drains.
//
// Delivery: a notification goes to its sender's IXObservable::Notify, a
// command message to its sender's IXGearable::HandleMessage; a message whose
// sender lacks that interface is dropped. The queue's lock is held only to
// append, take one pair or filter, never while a message is delivered, so
// observers may post and send again (a drain also delivers what they queue).
// An exception from an observer leaves the drain; the rest stays queued for
// the next Post or Send. Freeing an observable (or changing its engine)
// removes its queued pairs, so a freed sender is never called.
//
// Threads: delivery and the destruction of senders belong to the engine's
// thread (the main thread). Other threads only Post; a Send from another
// thread would deliver the main thread's queue on that thread.

// The private wake-up message of an engine's window (WM_APP + 200).
inline constexpr uint32_t XEngineWakeMessage = WM_APP + 200;

// The hidden window of an engine.
class IXHandle : public virtual IInterface {
public:
    [[nodiscard]] virtual HWND GetHandle() = 0;
};

// An observable part of an engine (IXGear). Not counted unless built with a
// counting mode; its owner frees it. Name and Enabled are plain values that
// the gear itself never reads.
class TXCustomGear : public TXObservable, public virtual IXGear {
    X_CLASS(TXCustomGear, TXObservable)
public:
    explicit TXCustomGear(IXEngine* engine = nullptr, uint8_t refMode = RefNone)
        : TXObservable(engine, refMode) {}

    void ProcessMessage(IXCommandMessage* message) override { HandleMessage(message); }
    // Runs the command when it answers enabled.
    void HandleMessage(IXCommandMessage* message) override;
    // Through the engine with this gear as sender; without an engine the
    // message is delivered at once, as the engine would deliver it.
    void PostToEngine(IXMessage* message) override;
    void SendToEngine(IXMessage* message) override;

    void Startup() override {}
    void Shutdown() override {}
    bool QueryGearInterface(const TGUID& key, TIntf<IInterface>& service) override;
    [[nodiscard]] std::string GetName() override { return FName; }
    void SetName(const std::string& name) { FName = name; }
    [[nodiscard]] bool GetEnabled() override { return FEnabled; }
    void SetEnabled(bool value) override;

protected:
    // Delivers one message with this gear as sender (the engine's rule).
    void DeliverHere(IXMessage* message);

private:
    std::string FName;
    bool FEnabled = false;
};

// The class concrete gears derive from.
class TXGear : public TXCustomGear {
    X_CLASS(TXGear, TXCustomGear)
public:
    using TXCustomGear::TXCustomGear;
};

// The FIFO of (sender, message) pairs. The sender is not owned; the message
// is held counted until it is delivered or dropped. Every operation holds
// the object's own monitor; messages are released outside it.
class TXMessageQueue : public TXObject {
    X_CLASS(TXMessageQueue, TXObject)
public:
    using TItem = TXPair<TObject*, TIntf<IXMessage>>;

    ~TXMessageQueue() override;

    void Push(TObject* sender, IXMessage* message);
    // Takes the first pair; false when the queue is empty.
    [[nodiscard]] bool Pop(TItem& item);
    // Drops every pair of sender, keeping the order of the others; answers
    // how many were dropped.
    int32_t RemoveSender(TObject* sender);
    [[nodiscard]] int32_t Count();
    void Clear();

private:
    TXQueue<TItem> FItems;
};

// An engine without a window: Post only queues (the pair waits for the next
// Send). It is its own engine, so what it announces about itself goes through
// its own queue. Gears are held counted in GetGears; none is registered by
// the framework itself.
class TXCustomEngine : public TXCustomGear, public virtual IXEngine {
    X_CLASS(TXCustomEngine, TXCustomGear)
public:
    TXCustomEngine() = default;
    ~TXCustomEngine() override;

    // The observable's Send and Post stay usable beside the engine's.
    using TXObservable::Post;
    using TXObservable::Send;

    // Becomes its own engine; creates the queue and the gear list.
    void Initialize() override;

    void RemoveMessages(TObject* sender) override;
    void Send(TObject* sender, IXMessage* message) override;
    void Post(TObject* sender, IXMessage* message) override;
    [[nodiscard]] TIntf<IXGear> FindGear(const std::string& name) override;
    bool FindGearService(const std::string& name, TIntf<IXGearService>& service) override;
    [[nodiscard]] TXGearList& GetGears() override { return *FGears; }
    // The gear's own (empty) step, then every gear's, in list order.
    void Startup() override;
    void Shutdown() override;

    // The hidden window, or 0 when there is none.
    [[nodiscard]] virtual HWND GetWindowHandle();
    // The window procedure: the wake-up message drains the queue, anything
    // else goes to the default window procedure.
    virtual void WndProc(TMessage& message);

    // Delivers queued pairs on the calling thread until the queue is empty.
    void Drain();
    [[nodiscard]] TXMessageQueue& Queue() noexcept { return *FQueue; }

protected:
    virtual void DeliverMessage(TObject* sender, IXMessage* message);
    // Removes the further wake-up messages of this engine's window.
    void RemoveWakeUps();

    TIntf<IXHandle> FWindowHandle;

private:
    std::unique_ptr<TXMessageQueue> FQueue;
    std::unique_ptr<TXGearList> FGears;
};

// Owns a hidden window whose procedure is a given method (IXHandle). Not
// counted; the window lives exactly as long as the object.
class TXHandleManager : public TXManagedObject, public IXHandle {
    X_CLASS(TXHandleManager, TXManagedObject)
public:
    explicit TXHandleManager(TWndMethod windowProcedure) : FHandle(AllocateHWnd(windowProcedure)) {}
    ~TXHandleManager() override { DeallocateHWnd(FHandle); }

    [[nodiscard]] HWND GetHandle() override { return FHandle; }

private:
    HWND FHandle;
};

// The engine with a hidden window on the thread that built it; Post wakes
// that window. Must be built on a thread that runs a Qt event loop.
class TXEngine : public TXCustomEngine {
    X_CLASS(TXEngine, TXCustomEngine)
public:
    TXEngine() = default;
    ~TXEngine() override;

    // The engine's parts, then the handle manager with WndProc.
    void Initialize() override;
    [[nodiscard]] TXHandleManager* HandleManager() const noexcept { return FHandleManager.get(); }

private:
    std::unique_ptr<TXHandleManager> FHandleManager;
};
