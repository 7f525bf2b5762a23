#pragma once
// The observer contract: messages, notifications, observer handlers and the
// observable interface that workers, progress, engines, gears and forms
// implement.
//
// Interfaces that extend IXObservable derive from it virtually, so that a
// class based on TXObservable implements them with the observable's own
// operations.

#include "Platform.Classes.h"
#include "Platform.Interfaces.h"
#include "Platform.Methods.h"

#include <string>

class TComponent;
class TXCustomAspect;
class IXNotification;

// What an engine's queue carries.
class IXMessage : public virtual IInterface {};

class IXNotification : public IXMessage {
public:
    static constexpr TGUID IID{
        0x5BC47003, 0x9CEE, 0x4E80, {0x91, 0xC8, 0xD7, 0x67, 0x14, 0x8D, 0xAD, 0x08}};
    [[nodiscard]] virtual std::string GetName() = 0;
    [[nodiscard]] virtual TObject* GetSender() = 0;
    [[nodiscard]] virtual TXCustomAspect* GetAspect() = 0;
};

// An observer's handler: a method that takes the notification.
using TXNotificationHandler = TMethod<void(IXNotification*)>;
// Called with the observable's object when a kept attachment is disconnected.
using TXDisconnectEvent = TMethod<void(TObject*)>;

// The subscription token of a kept attachment.
class IXObserverKeeper : public virtual IInterface {
public:
    virtual void Disconnect() = 0;
};

class IXObservable : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0xB20EF935, 0x64CA, 0x4664, {0x89, 0x96, 0x83, 0x86, 0xC6, 0x9F, 0x51, 0x1A}};
    virtual void Attach(const std::string& nameFilter, TClass aspectClass,
                        TXNotificationHandler handler) = 0;
    virtual void Attach(TClass aspectClass, TXNotificationHandler handler) = 0;
    virtual void AttachAll(TXNotificationHandler handler) = 0;
    virtual void AttachKept(const std::string& nameFilter, TClass aspectClass,
                            TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                            TXNotificationHandler handler) = 0;
    virtual void AttachKept(TClass aspectClass, TIntf<IXObserverKeeper>& keeper,
                            TXDisconnectEvent onDisconnect, TXNotificationHandler handler) = 0;
    virtual void AttachKeptAll(TIntf<IXObserverKeeper>& keeper, TXDisconnectEvent onDisconnect,
                               TXNotificationHandler handler) = 0;
    virtual void Detach(TClass aspectClass, TXNotificationHandler handler) = 0;
    virtual void DetachHandler(TXNotificationHandler handler) = 0;
    virtual void DetachComponent(TComponent* component) = 0;
    virtual void DetachObserver(IInterface* observer) = 0;
    virtual void DetachKeeper(IXObserverKeeper* keeper) = 0;
    virtual void Notify(IXNotification* notification) = 0;
    virtual void Send(IXNotification* notification) = 0;
    virtual void Post(IXNotification* notification) = 0;
    [[nodiscard]] virtual TObject* GetObject() = 0;
};

// What an observable needs from its engine. Send queues (sender, message)
// and delivers the whole queue at once on the calling thread; Post queues it
// and wakes the engine's thread, which delivers later; RemoveMessages drops
// every queued message of sender undelivered. A delivered notification goes
// to the sender's IXObservable::Notify. The engine classes add their gear
// operations to this interface.
class IXEngine : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0xC0552465, 0x21F3, 0x4214, {0xA4, 0x58, 0xEE, 0x82, 0x8D, 0x7C, 0x2B, 0x4F}};
    virtual void RemoveMessages(TObject* sender) = 0;
    virtual void Send(TObject* sender, IXMessage* message) = 0;
    virtual void Post(TObject* sender, IXMessage* message) = 0;
};
