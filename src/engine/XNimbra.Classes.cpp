#include "XNimbra.Classes.h"

#include <atomic>

namespace {
std::atomic<TXEngineGetter> GApplicationEngineGetter{nullptr};
}

void SetApplicationEngineGetter(TXEngineGetter getter) noexcept {
    GApplicationEngineGetter.store(getter);
}

IXEngine* ApplicationEngine() {
    const TXEngineGetter getter = GApplicationEngineGetter.load();
    return getter ? getter() : nullptr;
}

TXObservableComponent::TXObservableComponent(TComponent* owner) : TXComponent(owner) {
    IXEngine* engine = SupportsPtr<IXEngine>(owner);
    if (engine) {
        FEngineComponent = owner;
        FComponentEngine = engine;
        FreeNotification(owner);
    } else {
        engine = ApplicationEngine();
    }
    FObservable = XCreate<TXContainedObservable>(engine, this);
}

TXObservableComponent::~TXObservableComponent() {
    delete FObservable;
}

void TXObservableComponent::Notification(TComponent* component, TOperation operation) {
    // Only the engine's destruction counts: a removal from its own owner
    // also reaches here, with the engine alive.
    if (operation == TOperation::opRemove && component && component == FEngineComponent &&
        component->Destroying()) {
        FEngineComponent = nullptr;
        if (FObservable && FObservable->GetEngine() == FComponentEngine)
            FObservable->AbandonEngine();
    }
    TXComponent::Notification(component, operation);
}

void TXObservableComponent::Attach(const std::string& nameFilter, TClass aspectClass,
                                   TXNotificationHandler handler) {
    FObservable->Attach(nameFilter, aspectClass, handler);
}

void TXObservableComponent::Attach(TClass aspectClass, TXNotificationHandler handler) {
    FObservable->Attach(aspectClass, handler);
}

void TXObservableComponent::AttachAll(TXNotificationHandler handler) {
    FObservable->AttachAll(handler);
}

void TXObservableComponent::AttachKept(const std::string& nameFilter, TClass aspectClass,
                                       TIntf<IXObserverKeeper>& keeper,
                                       TXDisconnectEvent onDisconnect,
                                       TXNotificationHandler handler) {
    FObservable->AttachKept(nameFilter, aspectClass, keeper, onDisconnect, handler);
}

void TXObservableComponent::AttachKept(TClass aspectClass, TIntf<IXObserverKeeper>& keeper,
                                       TXDisconnectEvent onDisconnect,
                                       TXNotificationHandler handler) {
    FObservable->AttachKept(aspectClass, keeper, onDisconnect, handler);
}

void TXObservableComponent::AttachKeptAll(TIntf<IXObserverKeeper>& keeper,
                                          TXDisconnectEvent onDisconnect,
                                          TXNotificationHandler handler) {
    FObservable->AttachKeptAll(keeper, onDisconnect, handler);
}

void TXObservableComponent::Detach(TClass aspectClass, TXNotificationHandler handler) {
    FObservable->Detach(aspectClass, handler);
}

void TXObservableComponent::DetachHandler(TXNotificationHandler handler) {
    FObservable->DetachHandler(handler);
}

void TXObservableComponent::DetachComponent(TComponent* component) {
    FObservable->DetachComponent(component);
}

void TXObservableComponent::DetachObserver(IInterface* observer) {
    FObservable->DetachObserver(observer);
}

void TXObservableComponent::DetachKeeper(IXObserverKeeper* keeper) {
    FObservable->DetachKeeper(keeper);
}

void TXObservableComponent::Notify(IXNotification* notification) {
    FObservable->Notify(notification);
}

void TXObservableComponent::Send(IXNotification* notification) {
    FObservable->Send(notification);
}

void TXObservableComponent::Post(IXNotification* notification) {
    FObservable->Post(notification);
}

TObject* TXObservableComponent::GetObject() {
    return FObservable->GetObject();
}
