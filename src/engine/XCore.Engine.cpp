/*
 * Implements the observer list, the observable, gears, the message queue and the engine. An
 * observable keeps its subscriptions in a TXObserverDataList, which delivers notifications by
 * aspect class and marks entries removed during a delivery for the outermost delivery to purge.
 * Send and Post route a notification through the observable's engine when it has one, and deliver
 * at once otherwise. The engine pushes (sender, message) pairs onto its TXMessageQueue and drains
 * them on the calling thread for Send, or from its window procedure after Post's wake-up message.
 * A registry of each engine's counting observables lets a dying engine make them forget it.
 */
#include "XCore.Engine.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Entries carrying this class are marked removed; Matches never accepts them and Purge deletes
// them.
constexpr TClass DeletedClass = ClassOf<TXDeletedObserverAspect>();

// Whether entry wants a notification whose aspect has class aspectClass.
// The name is read once per delivery, and only for a filtered descendant.
[[nodiscard]] bool Matches(const TXObserverData& entry, TClass aspectClass,
                           IXNotification* notification, std::optional<std::string>& name) {
    // Example: an entry for class B with filter "x" accepts a notification of class B whatever its
    // name, but one of a descendant D only when its name is "x".
    if (entry.AspectClass == DeletedClass)
        return false;
    if (entry.AspectClass == aspectClass)
        return true;
    if (!aspectClass->InheritsFrom(entry.AspectClass))
        return false;
    if (entry.NameFilter.empty())
        return true;
    if (!name)
        name = notification->GetName();
    return *name == entry.NameFilter;
}

// The observables that count a reference on each engine. An engine can be
// freed while observables still use it (the application's engine at the
// end of the program, with a released form not yet deleted): when it goes,
// it makes each of them forget it, so that none of them calls into it
// later (SetEngine would ask a freed engine to drop messages).
class TEngineUsers {
public:
    // A set per engine, so adding the same observable twice records it once.
    void Add(IXEngine* engine, TXObservable* user) {
        const std::lock_guard lock(FLock);
        FUsers[engine].insert(user);
    }
    void Remove(IXEngine* engine, TXObservable* user) {
        const std::lock_guard lock(FLock);
        const auto found = FUsers.find(engine);
        if (found == FUsers.end())
            return;
        found->second.erase(user);
        // An engine with no users left is dropped from the map.
        if (found->second.empty())
            FUsers.erase(found);
    }
    // The entry is removed here, so a later Remove for that engine finds nothing and returns.
    [[nodiscard]] std::vector<TXObservable*> Take(IXEngine* engine) {
        const std::lock_guard lock(FLock);
        const auto found = FUsers.find(engine);
        if (found == FUsers.end())
            return {};
        std::vector<TXObservable*> users(found->second.begin(), found->second.end());
        FUsers.erase(found);
        return users;
    }

private:
    std::mutex FLock;
    std::unordered_map<IXEngine*, std::unordered_set<TXObservable*>> FUsers;
};

// Never destroyed: observables may still come and go while the process's
// static objects are destroyed.
TEngineUsers& EngineUsers() {
    static TEngineUsers* const Users = new TEngineUsers;
    return *Users;
}

} // namespace

// --- TXObserverKeeper ----------------------------------------------------

TXObserverKeeper::~TXObserverKeeper() {
    // The exchange takes the observable and clears it in one step, so a later Disconnect or
    // destructor finds null.
    if (IXObservable* observable = FObservable.exchange(nullptr))
        observable->DetachKeeper(this);
}

void TXObserverKeeper::Disconnect() {
    // OnDisconnect may drop the observer's last reference to this keeper.
    TIntf<IXObserverKeeper> self(this);
    // Clearing first means OnDisconnect runs at most once, even when it destroys or disconnects
    // this keeper again.
    IXObservable* observable = FObservable.exchange(nullptr);
    if (observable && FOnDisconnect)
        FOnDisconnect(observable->GetObject());
}

// --- TXObserverDataList --------------------------------------------------

// Counts one delivery for its scope; the outermost one purges the marked
// entries on the way out, also when a handler raised.
class TXObserverDataList::TDeliveryScope {
public:
    // Depth counts nested deliveries, including one started by a handler of an outer one.
    explicit TDeliveryScope(TXObserverDataList& list) : FList(list) { ++FList.FDepth; }
    TDeliveryScope(const TDeliveryScope&) = delete;
    TDeliveryScope& operator=(const TDeliveryScope&) = delete;
    ~TDeliveryScope() {
        // Checked before the decrement: only the scope that brought depth to 1 purges, and nested
        // ones leave their marks.
        if (FList.FHasDeleted && FList.FDepth == 1)
            FList.Purge();
        --FList.FDepth;
    }

private:
    TXObserverDataList& FList;
};

// Each remaining keeper is told to forget, so it does not detach from a list that is being
// destroyed.
TXObserverDataList::~TXObserverDataList() {
    for (TXObserverData& entry : FItems)
        EndEntry(entry);
}

int32_t TXObserverDataList::Count() {
    TXLockGuard lock(*this);
    return FItems.Count();
}

TXObserverData TXObserverDataList::Item(int32_t index) {
    TXLockGuard lock(*this);
    return FItems.GetItem(index);
}

// Matches by aspect class and handler only, ignoring name filter and keeper; answers -1 when none
// does.
int32_t TXObserverDataList::IndexOf(TClass aspectClass, const TXNotificationHandler& handler) {
    TXLockGuard lock(*this);
    for (int32_t i = 0; i < FItems.Count(); ++i) {
        const TXObserverData* entry = FItems.GetPItem(i);
        if (entry->AspectClass == aspectClass && entry->Handler == handler)
            return i;
    }
    return -1;
}

// A second attachment with the same class and handler is refused, so its name filter and keeper
// are not recorded.
bool TXObserverDataList::Add(TXObserverData data) {
    TXLockGuard lock(*this);
    if (IndexOf(data.AspectClass, data.Handler) >= 0)
        return false;
    FItems.Add(std::move(data));
    return true;
}

// With firstOnly true at most one entry goes, which is all Add lets exist for one class and
// handler.
void TXObserverDataList::Remove(TClass aspectClass, const TXNotificationHandler& handler) {
    RemoveWhere(
        [&](const TXObserverData& e) {
            return e.AspectClass == aspectClass && e.Handler == handler;
        },
        true);
}

void TXObserverDataList::RemoveHandler(const TXNotificationHandler& handler) {
    RemoveWhere([&](const TXObserverData& e) { return e.Handler == handler; }, false);
}

// Compares the handler's bound object, so every method of that object is removed, whatever its
// aspect class.
void TXObserverDataList::RemoveHandlerObject(const TObject* object) {
    RemoveWhere([&](const TXObserverData& e) { return e.Handler.Data == object; }, false);
}

void TXObserverDataList::RemoveKeeper(const IXObserverKeeper* keeper) {
    RemoveWhere([&](const TXObserverData& e) { return e.Keeper == keeper; }, false);
}

// During a delivery entries are only marked, so the indices Deliver walks stay valid; already
// marked entries are skipped in both branches.
template <class Pred> void TXObserverDataList::RemoveWhere(Pred matches, bool firstOnly) {
    TXLockGuard lock(*this);
    if (FDepth > 0) {
        // A delivery walks the array: mark, the outermost delivery purges.
        for (TXObserverData& entry : FItems) {
            if (entry.AspectClass == DeletedClass || !matches(entry))
                continue;
            EndEntry(entry);
            entry.AspectClass = DeletedClass;
            FHasDeleted = true;
            if (firstOnly)
                break;
        }
        return;
    }
    // The index advances only past kept entries, because Delete moves the next entry into position
    // i.
    for (int32_t i = 0; i < FItems.Count();) {
        TXObserverData* entry = FItems.GetPItem(i);
        if (entry->AspectClass == DeletedClass || !matches(*entry)) {
            ++i;
            continue;
        }
        EndEntry(*entry);
        FItems.Delete(i);
        if (firstOnly)
            break;
    }
}

// Only keepers of class TXObserverKeeper are told to forget; the entry drops its pointer either
// way.
void TXObserverDataList::EndEntry(TXObserverData& entry) noexcept {
    // The keeper outlives the entry; it must not detach from (or call back
    // into) an observable that no longer lists it.
    if (auto* keeper = dynamic_cast<TXObserverKeeper*>(entry.Keeper))
        keeper->Forget();
    entry.Keeper = nullptr;
}

void TXObserverDataList::Deliver(IXNotification* notification) {
    TXLockGuard lock(*this);
    TDeliveryScope scope(*this);
    TXCustomAspect* aspect = notification ? notification->GetAspect() : nullptr;
    // A null notification or one without an aspect reaches no observer; the scope still closes
    // normally.
    if (!aspect)
        return;
    const TClass aspectClass = aspect->ClassType();
    std::optional<std::string> name;
    // The count is read once, so entries attached by a handler during this delivery are not
    // reached by it; removals during it only mark, so the array never shrinks here.
    const int32_t count = FItems.Count();
    for (int32_t i = 0; i < count; ++i) {
        const TXObserverData* entry = FItems.GetPItem(i);
        if (!Matches(*entry, aspectClass, notification, name))
            continue;
        // A copy: the handler may attach, which may move the array.
        const TXNotificationHandler handler = entry->Handler;
        handler(notification);
    }
}

// Walking from the end keeps Delete from shifting entries not yet visited.
void TXObserverDataList::Purge() {
    TXLockGuard lock(*this);
    for (int32_t i = FItems.Count(); i-- > 0;)
        if (FItems.GetPItem(i)->AspectClass == DeletedClass)
            FItems.Delete(i);
    FHasDeleted = false;
}

// Walks from the end and skips indices beyond the current count, since OnDisconnect handlers may
// detach entries while the loop runs.
void TXObserverDataList::DisconnectKeepers() {
    TXLockGuard lock(*this);
    for (int32_t i = FItems.Count(); i-- > 0;) {
        // Re-check the bound: an OnDisconnect may detach entries.
        if (i >= FItems.Count())
            continue;
        if (IXObserverKeeper* keeper = FItems.GetPItem(i)->Keeper)
            keeper->Disconnect();
    }
}

int32_t TXObserverDataList::Depth() {
    TXLockGuard lock(*this);
    return FDepth;
}

bool TXObserverDataList::HasDeleted() {
    TXLockGuard lock(*this);
    return FHasDeleted;
}

// --- TXObservable --------------------------------------------------------

TXObservable::TXObservable(IXEngine* engine, uint8_t refMode)
    : TXManagedObject(refMode), FEngine(engine), FEngineCounted(engine != nullptr) {
    // The observable counts a reference on the engine and registers in EngineUsers, so the
    // engine's destructor can make it forget the engine.
    if (FEngineCounted) {
        FEngine->_AddRef();
        EngineUsers().Add(FEngine, this);
    }
}

TXObservable::~TXObservable() {
    DisconnectObservers();
}

void TXObservable::Attach(const std::string& nameFilter, TClass aspectClass,
                          TXNotificationHandler handler) {
    // A null class or handler is ignored; a duplicate of class and handler is refused by Add.
    if (aspectClass && handler)
        FObservers.Add({aspectClass, handler, nullptr, nameFilter});
}

void TXObservable::Attach(TClass aspectClass, TXNotificationHandler handler) {
    Attach(std::string(), aspectClass, handler);
}

void TXObservable::AttachAll(TXNotificationHandler handler) {
    // Subscribes at the root class ClassOf<TObject>, so Matches accepts any aspect class that
    // inherits from it.
    Attach(std::string(), ClassOf<TObject>(), handler);
}

void TXObservable::AttachKept(const std::string& nameFilter, TClass aspectClass,
                              TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                              TXNotificationHandler handler) {
    // Reset first, so a call with a null class or handler leaves the caller with a null keeper.
    keeper.Reset();
    if (!aspectClass || !handler)
        return;
    // The lock spans the lookup and the add, so no other attachment can slip in between them.
    TXLockGuard lock(FObservers);
    const int32_t existing = FObservers.IndexOf(aspectClass, handler);
    if (existing >= 0) {
        // The first attachment stands, with its keeper (nil for a plain one).
        keeper = FObservers.Item(existing).Keeper;
        return;
    }
    TIntf<IXObserverKeeper> created =
        XCreateIntf<IXObserverKeeper, TXObserverKeeper>(this, onDisconnect);
    // The list stores only a raw pointer; the caller's reference keeps the keeper alive, and its
    // destructor detaches it.
    FObservers.Add({aspectClass, handler, created.Get(), nameFilter});
    keeper = std::move(created);
}

void TXObservable::AttachKept(TClass aspectClass, TIntf<IXObserverKeeper>& keeper,
                              TXDisconnectEvent onDisconnect, TXNotificationHandler handler) {
    AttachKept(std::string(), aspectClass, keeper, onDisconnect, handler);
}

void TXObservable::AttachKeptAll(TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                                 TXNotificationHandler handler) {
    AttachKept(std::string(), ClassOf<TObject>(), keeper, onDisconnect, handler);
}

void TXObservable::Detach(TClass aspectClass, TXNotificationHandler handler) {
    FObservers.Remove(aspectClass, handler);
}

void TXObservable::DetachHandler(TXNotificationHandler handler) {
    FObservers.RemoveHandler(handler);
}

void TXObservable::DetachComponent(TComponent* component) {
    if (component)
        FObservers.RemoveHandlerObject(component);
}

void TXObservable::DetachObserver(IInterface* observer) {
    // An observer that is not a TObject removes nothing.
    if (auto* object = dynamic_cast<TObject*>(observer))
        FObservers.RemoveHandlerObject(object);
}

void TXObservable::DetachKeeper(IXObserverKeeper* keeper) {
    if (keeper)
        FObservers.RemoveKeeper(keeper);
}

void TXObservable::Notify(IXNotification* notification) {
    if (notification)
        FObservers.Deliver(notification);
}

// Without an engine, Send and Post both deliver at once on the calling thread.
void TXObservable::Send(IXNotification* notification) {
    if (FEngine)
        FEngine->Send(this, notification);
    else
        Notify(notification);
}

void TXObservable::Post(IXNotification* notification) {
    if (FEngine)
        FEngine->Post(this, notification);
    else
        Notify(notification);
}

// Steps run in a fixed order: drop the old engine's queued messages of this sender, count the new
// engine, install it, then release the old one.
void TXObservable::SetEngine(IXEngine* engine) {
    if (engine == FEngine)
        return;
    // The own engine is never asked to drop messages: its queue goes with it.
    if (FEngine && FEngineCounted)
        FEngine->RemoveMessages(this);
    // An engine assigned to itself is not counted, so it holds no reference on itself and is not
    // registered as its own user.
    const bool counted = engine && dynamic_cast<TXObservable*>(engine) != this;
    if (counted) {
        engine->_AddRef();
        EngineUsers().Add(engine, this);
    }
    // The new engine is installed before the old one is released, so code run by that release
    // already sees the new value.
    IXEngine* old = std::exchange(FEngine, engine);
    const bool oldCounted = std::exchange(FEngineCounted, counted);
    if (old && oldCounted) {
        EngineUsers().Remove(old, this);
        old->_Release();
    }
}

// Neither RemoveMessages nor _Release is called: the engine is being destroyed and its queue goes
// with it.
void TXObservable::AbandonEngine() noexcept {
    if (FEngine && FEngineCounted)
        EngineUsers().Remove(FEngine, this);
    FEngine = nullptr;
    FEngineCounted = false;
}

void TXObservable::BeforeDestruction() {
    TXManagedObject::BeforeDestruction();
    // FDisconnected makes the destructor's later call do nothing.
    DisconnectObservers();
}

void TXObservable::DisconnectObservers() noexcept {
    if (FDisconnected)
        return;
    FDisconnected = true;
    // Drops this sender's queued messages and releases the counted engine before keepers are told.
    SetEngine(nullptr);
    FObservers.DisconnectKeepers();
}

// --- TXContainedObservable -----------------------------------------------

TObject* TXContainedObservable::GetObject() {
    return FComponent;
}

// --- TXCustomGear --------------------------------------------------------

void TXCustomGear::HandleMessage(IXCommandMessage* message) {
    // A null or disabled command is dropped without notice.
    if (message && message->GetEnabled())
        message->Execute();
}

void TXCustomGear::PostToEngine(IXMessage* message) {
    if (IXEngine* engine = GetEngine())
        engine->Post(this, message);
    else
        DeliverHere(message);
}

void TXCustomGear::SendToEngine(IXMessage* message) {
    if (IXEngine* engine = GetEngine())
        engine->Send(this, message);
    else
        DeliverHere(message);
}

// A message that is both a notification and a command is only notified.
void TXCustomGear::DeliverHere(IXMessage* message) {
    // The queue would hold its own reference until delivery is over.
    const TIntf<IXMessage> held(message);
    if (auto* notification = SupportsPtr<IXNotification>(message))
        Notify(notification);
    else if (auto* command = SupportsPtr<IXCommandMessage>(message))
        HandleMessage(command);
}

// No gear interfaces by default; the service is cleared before answering false.
bool TXCustomGear::QueryGearInterface(const TGUID&, TIntf<IInterface>& service) {
    service.Reset();
    return false;
}

void TXCustomGear::SetEnabled(bool value) {
    if (value != FEnabled)
        FEnabled = value;
}

// --- TXMessageQueue ------------------------------------------------------

TXMessageQueue::~TXMessageQueue() {
    Clear();
}

// The counted reference is taken before the lock is taken.
void TXMessageQueue::Push(TObject* sender, IXMessage* message) {
    TItem item{sender, TIntf<IXMessage>(message)};
    TXLockGuard lock(*this);
    FItems.Enqueue(std::move(item));
}

bool TXMessageQueue::Pop(TItem& item) {
    TXLockGuard lock(*this);
    if (FItems.IsEmpty())
        return false;
    item = FItems.Dequeue();
    return true;
}

// Kept items keep their order. Example: queue A1, B1, A2 with sender A leaves B1 and returns 2.
int32_t TXMessageQueue::RemoveSender(TObject* sender) {
    TXQueue<TItem> dropped;
    {
        TXLockGuard lock(*this);
        TXQueue<TItem> kept;
        while (!FItems.IsEmpty()) {
            TItem item = FItems.Dequeue();
            if (item.Key == sender)
                dropped.Enqueue(std::move(item));
            else
                kept.Enqueue(std::move(item));
        }
        FItems = std::move(kept);
    }
    // Released here, outside the lock: a message's end may run any code.
    return dropped.Count();
}

int32_t TXMessageQueue::Count() {
    TXLockGuard lock(*this);
    return FItems.Count();
}

// The swap empties the queue under the lock; the messages are released when dropped goes out of
// scope, after the lock.
void TXMessageQueue::Clear() {
    TXQueue<TItem> dropped;
    {
        TXLockGuard lock(*this);
        std::swap(dropped, FItems);
    }
}

// --- TXCustomEngine ------------------------------------------------------

TXCustomEngine::~TXCustomEngine() {
    // Whoever still uses this engine forgets it now instead of calling into
    // it once it is gone.
    for (TXObservable* user : EngineUsers().Take(this))
        user->AbandonEngine();
    // After the users have let go, the window goes before the gears and the queue.
    FWindowHandle.Reset();
    // Gears first, then the queue with every pending message, undelivered.
    if (FGears)
        FGears->Clear();
    FGears.reset();
    FQueue.reset();
}

void TXCustomEngine::Initialize() {
    TXCustomGear::Initialize();
    // The engine is its own engine, uncounted, so its own Send and Post go through its queue.
    SetEngine(this);
    // FEngine was null before SetEngine, so no RemoveMessages reached the queue before it existed.
    FQueue.reset(XCreate<TXMessageQueue>());
    FGears = std::make_unique<TXGearList>();
}

void TXCustomEngine::RemoveMessages(TObject* sender) {
    if (FQueue)
        FQueue->RemoveSender(sender);
}

void TXCustomEngine::Send(TObject* sender, IXMessage* message) {
    if (!message)
        return;
    // Drains the whole queue, including pairs posted earlier by any sender, before returning.
    FQueue->Push(sender, message);
    Drain();
}

void TXCustomEngine::Post(TObject* sender, IXMessage* message) {
    if (!message)
        return;
    // Each Post sends one wake message; WndProc drains the queue when one arrives.
    FQueue->Push(sender, message);
    // Without a window (or once it is gone) the pair waits for the next Send.
    static_cast<void>(PostMessage(GetWindowHandle(), XEngineWakeMessage, 0, 0));
}

// Null entries are skipped; with duplicate names the earliest one wins.
TIntf<IXGear> TXCustomEngine::FindGear(const std::string& name) {
    for (const TIntf<IXGear>& gear : *FGears)
        if (gear && gear->GetName() == name)
            return gear;
    return nullptr;
}

bool TXCustomEngine::FindGearService(const std::string& name, TIntf<IXGearService>& service) {
    const TIntf<IXGear> gear = FindGear(name);
    // The service is null when no gear has that name or the gear lacks the interface.
    service = SupportsPtr<IXGearService>(gear.Get());
    return static_cast<bool>(service);
}

void TXCustomEngine::Startup() {
    TXCustomGear::Startup();
    // A copy: a gear's step may change the list.
    const TXGearList gears = *FGears;
    for (const TIntf<IXGear>& gear : gears)
        gear->Startup();
}

void TXCustomEngine::Shutdown() {
    TXCustomGear::Shutdown();
    // Gears shut down in the same order they started.
    const TXGearList gears = *FGears;
    for (const TIntf<IXGear>& gear : gears)
        gear->Shutdown();
}

HWND TXCustomEngine::GetWindowHandle() {
    return FWindowHandle ? FWindowHandle->GetHandle() : 0;
}

void TXCustomEngine::WndProc(TMessage& message) {
    // Any other message goes to the default window procedure with its result kept.
    if (message.Msg != XEngineWakeMessage) {
        message.Result =
            DefWindowProc(GetWindowHandle(), message.Msg, message.WParam, message.LParam);
        return;
    }
    // Pending wake messages are removed first, so one drain serves every Post made so far.
    RemoveWakeUps();
    Drain();
}

void TXCustomEngine::RemoveWakeUps() {
    const HWND window = GetWindowHandle();
    while (const std::optional<TMsg> removed =
               PeekMessage(window, XEngineWakeMessage, XEngineWakeMessage, PM_REMOVE)) {
        if (removed->Message == WM_QUIT) {
            // Taking the quit message would keep the application running:
            // put it back, with its code, and stop here.
            PostQuitMessage(static_cast<int32_t>(static_cast<int64_t>(removed->WParam)));
            return;
        }
    }
}

void TXCustomEngine::Drain() {
    TXMessageQueue::TItem item;
    // Pops one pair at a time, so pairs pushed by handlers during the drain are delivered in it
    // too.
    while (FQueue->Pop(item)) {
        DeliverMessage(item.Key, item.Value.Get());
        // The queue's reference goes after delivery (frees an unkept message).
        item.Value.Reset();
    }
}

// A sender lacking the needed interface gets nothing; the message is released by Drain.
void TXCustomEngine::DeliverMessage(TObject* sender, IXMessage* message) {
    if (auto* notification = SupportsPtr<IXNotification>(message)) {
        if (auto* observable = SupportsPtr<IXObservable>(sender))
            observable->Notify(notification);
        return;
    }
    if (auto* command = SupportsPtr<IXCommandMessage>(message))
        if (auto* gearable = SupportsPtr<IXGearable>(sender))
            gearable->HandleMessage(command);
}

// --- TXEngine ------------------------------------------------------------

TXEngine::~TXEngine() {
    // The window goes first: wake-ups still on their way then find nothing.
    FWindowHandle.Reset();
    // The manager goes after the window handle it backed.
    FHandleManager.reset();
}

void TXEngine::Initialize() {
    TXCustomEngine::Initialize();
    // The manager calls WndProc for the window's messages, wake-ups included.
    FHandleManager.reset(XCreate<TXHandleManager>(MethodOf<&TXCustomEngine::WndProc>(this)));
    FWindowHandle = FHandleManager.get();
}
