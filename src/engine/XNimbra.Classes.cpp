/*
 * Keeps the application's engine getter in an atomic slot and builds observable components on an
 * engine chosen once, at construction: the owner if it implements IXEngine, otherwise whatever the
 * getter answers. An engine owner is watched so that its destruction makes the contained
 * observable drop that engine.
 */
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
        // Abandons only while the observable still uses the owner's engine interface; an
        // observable already on another engine keeps it.
        if (FObservable && FObservable->GetEngine() == FComponentEngine)
            FObservable->AbandonEngine();
    }
    TXComponent::Notification(component, operation);
}
