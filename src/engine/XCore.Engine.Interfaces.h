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
#include "XCore.Collections.h"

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

// A command that travels through an engine's queue to its sender's gear
// (IXGearable::HandleMessage). Nothing in the framework builds one yet; the
// gear runs Execute when GetEnabled answers true.
class IXCommandMessage : public IXMessage {
public:
    static constexpr TGUID IID{
        0x07F40CAB, 0x175D, 0x4210, {0xAC, 0x33, 0xBD, 0xF9, 0xEA, 0x8B, 0x15, 0x7E}};
    [[nodiscard]] virtual bool GetEnabled() = 0;
    virtual void Execute() = 0;
};

// An observable that takes commands and reaches its engine.
class IXGearable : public virtual IXObservable {
public:
    static constexpr TGUID IID{
        0x3BD733B8, 0x803C, 0x4773, {0x86, 0x54, 0xAB, 0x0F, 0x7F, 0x6D, 0x64, 0xE9}};
    // Both run the gear's HandleMessage.
    virtual void ProcessMessage(IXCommandMessage* message) = 0;
    virtual void HandleMessage(IXCommandMessage* message) = 0;
    // The engine's Post / Send with the gear as sender.
    virtual void PostToEngine(IXMessage* message) = 0;
    virtual void SendToEngine(IXMessage* message) = 0;
};

// A named part of an engine.
class IXGear : public virtual IXGearable {
public:
    virtual void Startup() = 0;
    virtual void Shutdown() = 0;
    // The gear's interface for key, or false and a null service.
    virtual bool QueryGearInterface(const TGUID& key, TIntf<IInterface>& service) = 0;
    [[nodiscard]] virtual std::string GetName() = 0;
    [[nodiscard]] virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool value) = 0;
};

// The service a gear may offer to FindGearService. Nothing in the framework
// offers one; the lookup is kept for gears that will.
class IXGearService : public virtual IInterface {
public:
    static constexpr TGUID IID{
        0x5C54418D, 0x6C9B, 0x46BF, {0xAC, 0x70, 0x82, 0xEC, 0xE7, 0xAB, 0x4E, 0x4C}};
};

// The gear list of an engine (interface references, counted).
using TXGearList = TXList<TIntf<IXGear>>;

// The message pump of the framework. Send queues (sender, message) and
// delivers the whole queue at once on the calling thread; Post queues it and
// wakes the engine's thread, which delivers later; RemoveMessages drops every
// queued message of sender undelivered. A delivered notification goes to the
// sender's IXObservable::Notify, a command to its IXGearable::HandleMessage.
class IXEngine : public virtual IXGear {
public:
    static constexpr TGUID IID{
        0xC0552465, 0x21F3, 0x4214, {0xA4, 0x58, 0xEE, 0x82, 0x8D, 0x7C, 0x2B, 0x4F}};
    // The engine's own Send and Post hide the observable's; keep both usable.
    using IXObservable::Post;
    using IXObservable::Send;
    virtual void RemoveMessages(TObject* sender) = 0;
    virtual void Send(TObject* sender, IXMessage* message) = 0;
    virtual void Post(TObject* sender, IXMessage* message) = 0;
    // The first gear of GetGears with exactly that name, or null.
    [[nodiscard]] virtual TIntf<IXGear> FindGear(const std::string& name) = 0;
    // The IXGearService of the gear that FindGear finds; false when none.
    virtual bool FindGearService(const std::string& name, TIntf<IXGearService>& service) = 0;
    // The engine's gears, in order (owned by the engine).
    [[nodiscard]] virtual TXGearList& GetGears() = 0;
};
