#pragma once
// TXObservableComponent: a component that is an observable.
//
// The component owns a TXContainedObservable and hands every IXObservable
// operation to it (TXObservableForwarder); the contained observable answers
// the component as its GetObject, so keepers and observers see the
// component. Its engine is the owner when the owner is an engine, otherwise
// the application's engine (none until the application core has installed
// its getter; without an engine Send and Post deliver at once). Components
// are not counted: interface references never free them; their owner does.
//
// An engine component that is destroyed has lost its engine part and its
// queue before its component part runs (derived destructors run first), so
// the component watches it (free notification) and leaves it uncalled from
// then on; without an engine, Send and Post deliver at once.

#include "XCore.Classes.h"
#include "XCore.Engine.h"

// Answers the application's engine, or null.
using TXEngineGetter = IXEngine* (*)();

// Installed by the application core at start-up and removed (nullptr) when it
// ends; observable components built in between use that engine.
void SetApplicationEngineGetter(TXEngineGetter getter) noexcept;
// The application's engine, or null when no getter is installed.
[[nodiscard]] IXEngine* ApplicationEngine();

class TXObservableComponent : public TXComponent, public TXObservableForwarder {
    X_CLASS(TXObservableComponent, TXComponent)
public:
    explicit TXObservableComponent(TComponent* owner = nullptr);
    ~TXObservableComponent() override;

    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }

    [[nodiscard]] TXContainedObservable* Observable() const noexcept { return FObservable; }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    [[nodiscard]] IXObservable& ForwardTarget() override { return *FObservable; }

private:
    TXContainedObservable* FObservable = nullptr; // owned
    // The owner, while it is this component's engine and alive.
    TComponent* FEngineComponent = nullptr;
    IXEngine* FComponentEngine = nullptr; // its engine interface
};
