#pragma once
// Notifications: what observables announce to their observers.
//
// A notification carries an aspect (an object whose class says what happened
// and whose fields say the details), the object that raised it (or null) and
// an optional name. Observers subscribe by aspect class; a subscription to a
// base class receives every descendant.
//
// Ownership: a notification is counted with interlocked operations (it may
// be posted on one thread and released on another) and is held only through
// interface references; it owns its aspect and frees it when the last
// reference goes. It never owns its sender.
//
//   auto n = XNotification(new TXActionAspect(XActionAbout), this);
//   observable->Post(n.Get());

#include "Platform.Classes.h"
#include "XCore.Classes.h"
#include "XCore.Engine.Interfaces.h"

#include <memory>
#include <string>
#include <utility>

// The root of every aspect. Created by its sender with its data, handed to
// exactly one notification and freed with it. Assign copies the fields of an
// aspect of the same class (each descendant with data copies its own).
class TXCustomAspect : public TXObject {
    X_CLASS(TXCustomAspect, TXObject)
};

// The typed view of a notification of aspect class A.
template <class A> class IXNotificationOf : public virtual IXNotification {
public:
    // The aspect, the same object as GetAspect.
    [[nodiscard]] virtual A* GetTypedAspect() = 0;
};

// The notification object. Invariant: Aspect is never shared and lives
// exactly as long as the notification. The name is fixed at construction.
class AXNotification : public TXManagedObject, public virtual IXNotification {
    X_CLASS(AXNotification, TXManagedObject)
public:
    AXNotification(std::unique_ptr<TXCustomAspect> aspect, TObject* sender, std::string name)
        : TXManagedObject(RefInterlocked), FName(std::move(name)), FSender(sender),
          FAspect(std::move(aspect)) {}
    ~AXNotification() override;

    [[nodiscard]] std::string GetName() override { return FName; }
    [[nodiscard]] TObject* GetSender() override { return FSender; }
    [[nodiscard]] TXCustomAspect* GetAspect() override { return FAspect.get(); }

private:
    std::string FName;
    TObject* FSender;
    std::unique_ptr<TXCustomAspect> FAspect;
};

template <class A> class TXNotification : public AXNotification, public IXNotificationOf<A> {
    X_CLASS(TXNotification, AXNotification)
public:
    TXNotification(std::unique_ptr<A> aspect, TObject* sender, std::string name)
        : AXNotification(std::move(aspect), sender, std::move(name)) {}

    [[nodiscard]] A* GetTypedAspect() override { return static_cast<A*>(GetAspect()); }
};

// Builds a notification of aspect class A; the notification owns aspect from
// here on (also when building fails).
template <class A>
[[nodiscard]] TIntf<IXNotificationOf<A>>
XNotification(std::unique_ptr<A> aspect, TObject* sender = nullptr, std::string name = {}) {
    return XCreateIntf<IXNotificationOf<A>, TXNotification<A>>(std::move(aspect), sender,
                                                               std::move(name));
}

template <class A>
[[nodiscard]] TIntf<IXNotificationOf<A>> XNotification(A* aspect, TObject* sender = nullptr,
                                                       std::string name = {}) {
    return XNotification<A>(std::unique_ptr<A>(aspect), sender, std::move(name));
}
