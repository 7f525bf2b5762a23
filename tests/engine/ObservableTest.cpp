// Observer lists and observables: matching, re-entrant deliveries, kept
// attachments, engines and locking across threads.
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Engine.h"
#include "XNimbra.Classes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// An observer whose handlers record what they receive and may run a hook.
class TRecorder : public TXObject {
    X_CLASS(TRecorder, TXObject)
public:
    // Records each delivery as "ClassName:Name", for example "TXActionAspect:x" for a
    // TXActionAspect raised with the name "x". It then runs Hook, which tests use to detach,
    // attach, re-raise or throw during a delivery.
    void Handle(IXNotification* n) {
        Calls.push_back(std::string(n->GetAspect()->ClassName()) + ":" + n->GetName());
        if (Hook)
            Hook(n);
    }
    void Other(IXNotification*) { ++OtherCalls; }
    void Disconnected(TObject* sender) { DisconnectedFrom.push_back(sender); }

    // H, O and D build a new handler on every call. The tests rely on two handlers for the same
    // object and method comparing equal: Detach with a new A.H() finds the entry that an earlier
    // A.H() attached.
    TXNotificationHandler H() { return MethodOf<&TRecorder::Handle>(this); }
    TXNotificationHandler O() { return MethodOf<&TRecorder::Other>(this); }
    TXDisconnectEvent D() { return MethodOf<&TRecorder::Disconnected>(this); }

    std::vector<std::string> Calls;
    int OtherCalls = 0;
    std::vector<TObject*> DisconnectedFrom;
    std::function<void(IXNotification*)> Hook;
};

// A managed object, so that DetachObserver can be given it through its IXThreadable interface.
class TInterfaced : public TXManagedObject {
    X_CLASS(TInterfaced, TXManagedObject)
public:
    void Handle(IXNotification*) {}
};

// A component with two handlers, used to show that DetachComponent removes both of them.
class TWatcher : public TComponent {
    X_CLASS(TWatcher, TComponent)
public:
    void Handle(IXNotification*) {}
    void Other(IXNotification*) {}
};

// Logs its tag when its kept attachment is disconnected.
class TOrder : public TXObject {
    X_CLASS(TOrder, TXObject)
public:
    // Log is held by reference, so the vector must outlive the TOrder; in the test it is declared
    // before both instances.
    TOrder(std::vector<char>& log, char tag) : Log(log), Tag(tag) {}
    void Gone(TObject*) { Log.push_back(Tag); }
    void Handle(IXNotification*) {}
    std::vector<char>& Log;
    char Tag;
};

// Builds a notification with no sender and the given name, and delivers it. The builder's
// reference is dropped when the function returns.
template <class A> void Raise(IXObservable& observable, std::string name = {}) {
    auto n = XNotification(new A(), nullptr, std::move(name));
    observable.Notify(n.Get());
}

// Each test gets a new observable and two recorders. List exposes the observer list so that tests
// can check Count, HasDeleted and Depth directly.
struct TObservableFixture : ::testing::Test {
    std::unique_ptr<TXObservable> Observable{XCreate<TXObservable>()};
    TRecorder A;
    TRecorder B;
    TXObserverDataList& List() { return Observable->Observers(); }
};

TEST_F(TObservableFixture, HandlerThatDetachesItselfIsNotCalledAgainAndOthersStillAre) {
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->Attach(ClassOf<TXChangedAspect>(), B.H());
    // Detaching inside its own delivery only marks A's entry. The expectations below show the
    // entry is removed once that delivery has finished.
    A.Hook = [&](IXNotification*) { Observable->Detach(ClassOf<TXChangedAspect>(), A.H()); };

    Raise<TXChangedAspect>(*Observable);
    EXPECT_EQ(List().Count(), 1) << "the marked entry is purged after the delivery";
    EXPECT_FALSE(List().HasDeleted());
    Raise<TXChangedAspect>(*Observable);

    EXPECT_EQ(A.Calls.size(), 1u);
    EXPECT_EQ(B.Calls.size(), 2u);
}

TEST_F(TObservableFixture, HandlerAttachedDuringDeliveryIsFirstCalledByTheNextOne) {
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    // An entry added while the delivery loop is running is not visited by that loop.
    A.Hook = [&](IXNotification*) { Observable->Attach(ClassOf<TXChangedAspect>(), B.H()); };

    Raise<TXChangedAspect>(*Observable);
    EXPECT_TRUE(B.Calls.empty());
    Raise<TXChangedAspect>(*Observable);
    EXPECT_EQ(B.Calls.size(), 1u);
}

TEST_F(TObservableFixture, NestedDeliveryLeavesThePurgeToTheOutermost) {
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->Attach(ClassOf<TXChangedAspect>(), B.H());
    int32_t countAfterInner = -1;
    bool markedAfterInner = false;
    // The hook runs twice: once in the outer delivery, where Calls has size 1, and once in the
    // inner Raise it starts, where the size is 2 and it returns at once.
    A.Hook = [&](IXNotification*) {
        if (A.Calls.size() > 1)
            return; // the inner delivery
        Observable->Detach(ClassOf<TXChangedAspect>(), B.H());
        Raise<TXChangedAspect>(*Observable);
        // Read straight after the inner delivery. The count is still 2 and B is still marked,
        // because only the outermost delivery, when the depth returns to 0, purges the list.
        countAfterInner = List().Count();
        markedAfterInner = List().HasDeleted();
    };

    Raise<TXChangedAspect>(*Observable);

    EXPECT_EQ(countAfterInner, 2);
    EXPECT_TRUE(markedAfterInner);
    EXPECT_EQ(List().Count(), 1);
    EXPECT_FALSE(List().HasDeleted());
    EXPECT_EQ(List().Depth(), 0);
    EXPECT_EQ(A.Calls.size(), 2u);
    EXPECT_TRUE(B.Calls.empty()) << "a marked entry matches nothing";
}

// One row of the name-filter table: the aspect class to raise, the notification's name, and
// whether A should receive it.
struct TNameCase {
    const char* Label;
    TClass AspectClass;
    const char* Name;
    bool Received;
};

TEST_F(TObservableFixture, NameFilterAppliesOnlyToDescendantClasses) {
    // A is attached for TXChangedAspect with the filter "A". The rows show that the filter is
    // ignored for the exact class, is applied to descendants with a case-sensitive comparison, and
    // that an unrelated class is never delivered whatever its name.
    Observable->Attach("A", ClassOf<TXChangedAspect>(), A.H());
    const TNameCase cases[] = {
        {"exact class, other name", ClassOf<TXChangedAspect>(), "B", true},
        {"exact class, no name", ClassOf<TXChangedAspect>(), "", true},
        {"descendant, other name", ClassOf<TXSizeChangedAspect>(), "B", false},
        {"descendant, no name", ClassOf<TXSizeChangedAspect>(), "", false},
        {"descendant, same name", ClassOf<TXSizeChangedAspect>(), "A", true},
        {"descendant, name differs in case", ClassOf<TXSizeChangedAspect>(), "a", false},
        {"unrelated class, same name", ClassOf<TXActionAspect>(), "A", false},
    };
    for (const TNameCase& c : cases) {
        A.Calls.clear();
        // Maps the row's class to a new instance; any other class becomes a TXActionAspect. The
        // static_cast gives the nested conditional one common pointer type.
        TXCustomAspect* aspect = c.AspectClass == ClassOf<TXChangedAspect>() ? new TXChangedAspect
                                 : c.AspectClass == ClassOf<TXSizeChangedAspect>()
                                     ? static_cast<TXCustomAspect*>(new TXSizeChangedAspect)
                                     : new TXActionAspect;
        // n lives until the end of the loop body, so each aspect is released before the next row
        // is raised.
        auto n = XNotification(aspect, nullptr, c.Name);
        Observable->Notify(n.Get());
        EXPECT_EQ(A.Calls.size(), c.Received ? 1u : 0u) << c.Label;
    }
}

TEST_F(TObservableFixture, AttachAllReceivesEveryAspect) {
    Observable->AttachAll(A.H());
    Raise<TXChangedAspect>(*Observable);
    Raise<TXActionAspect>(*Observable, "x");
    Raise<TXProgressChangedAspect>(*Observable);
    Raise<TXTaskTerminatedAspect>(*Observable);
    // Entries appear in the order raised, each as class name, a colon and the notification's name.
    EXPECT_EQ(A.Calls,
              (std::vector<std::string>{"TXChangedAspect:", "TXActionAspect:x",
                                        "TXProgressChangedAspect:", "TXTaskTerminatedAspect:"}));
}

TEST_F(TObservableFixture, SecondAttachOfTheSameHandlerAndClassIsIgnored) {
    Observable->Attach("A", ClassOf<TXChangedAspect>(), A.H());
    // The same handler and class with a different filter adds no entry, so the first filter "A"
    // remains.
    Observable->Attach("B", ClassOf<TXChangedAspect>(), A.H());
    Observable->Attach(ClassOf<TXSizeChangedAspect>(), A.H()); // another class: a new entry
    // Two entries: the first TXChangedAspect entry and the TXSizeChangedAspect one.
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().Item(0).NameFilter, "A") << "the first entry stands";
}

TEST_F(TObservableFixture, HandlersAreCalledInAttachmentOrder) {
    std::vector<char> order;
    A.Hook = [&](IXNotification*) { order.push_back('A'); };
    B.Hook = [&](IXNotification*) { order.push_back('B'); };
    // Order follows attachment, not how closely the class matches. B's exact-class entry came
    // first, so B runs before A's ancestor-class entry.
    Observable->Attach(ClassOf<TXSizeChangedAspect>(), B.H());
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Raise<TXSizeChangedAspect>(*Observable);
    EXPECT_EQ(order, (std::vector<char>{'B', 'A'}));
}

TEST_F(TObservableFixture, DetachOperationsRemoveWhatTheyName) {
    // Four entries: A.H for two classes, A.O, and B.H.
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->Attach(ClassOf<TXActionAspect>(), A.H());
    Observable->Attach(ClassOf<TXChangedAspect>(), A.O());
    Observable->Attach(ClassOf<TXChangedAspect>(), B.H());

    Observable->Detach(ClassOf<TXTimeAspect>(), A.H()); // not attached: nothing
    EXPECT_EQ(List().Count(), 4);
    // DetachHandler removes a handler for every class, so both A.H entries go and the count falls
    // from 4 to 2.
    Observable->DetachHandler(A.H());
    EXPECT_EQ(List().Count(), 2);
    // A null component matches no entry.
    Observable->DetachComponent(nullptr);
    EXPECT_EQ(List().Count(), 2);

    // DetachObserver goes by the object behind the interface: every handler
    // of that object.
    TInterfaced observer;
    Observable->Attach(ClassOf<TXChangedAspect>(), MethodOf<&TInterfaced::Handle>(&observer));
    // Removes the observer's single entry and brings the count back to 2.
    Observable->DetachObserver(static_cast<IXThreadable*>(&observer));
    EXPECT_EQ(List().Count(), 2);
    // Leaves B.H as the only entry.
    Observable->Detach(ClassOf<TXChangedAspect>(), A.O());
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().Item(0).Handler, B.H());
}

TEST_F(TObservableFixture, DetachComponentRemovesEveryHandlerOfTheComponent) {
    TWatcher watcher;
    Observable->Attach(ClassOf<TXChangedAspect>(), MethodOf<&TWatcher::Handle>(&watcher));
    Observable->Attach(ClassOf<TXActionAspect>(), MethodOf<&TWatcher::Other>(&watcher));
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->DetachComponent(&watcher);
    EXPECT_EQ(List().Count(), 1);
}

TEST_F(TObservableFixture, KeptAttachmentEndsWithItsKeeper) {
    TIntf<IXObserverKeeper> first;
    TIntf<IXObserverKeeper> second;
    // AttachKept fills the keeper out-parameter. The entry lasts as long as that keeper has
    // references.
    Observable->AttachKept(ClassOf<TXChangedAspect>(), first, A.D(), A.H());
    // The same class and handler again adds no entry. The second keeper receives the existing
    // entry's keeper, so first and second hold the same object.
    Observable->AttachKept(ClassOf<TXChangedAspect>(), second, A.D(), A.H());
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second) << "the second attachment answers the first keeper";
    EXPECT_EQ(List().Count(), 1);

    first.Reset();
    EXPECT_EQ(List().Count(), 1) << "the observer still holds a reference";
    // The last release removes the entry without calling the disconnect handler, as
    // DisconnectedFrom stays empty.
    second.Reset();
    EXPECT_EQ(List().Count(), 0);
    Raise<TXChangedAspect>(*Observable);
    EXPECT_TRUE(A.Calls.empty());
    EXPECT_TRUE(A.DisconnectedFrom.empty());
}

TEST_F(TObservableFixture, KeptAttachmentOverPlainOneAnswersNoKeeper) {
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    TIntf<IXObserverKeeper> keeper;
    // An existing plain entry for the same class and handler takes precedence. AttachKept adds
    // nothing and leaves the keeper empty, because there is no keeper to share.
    Observable->AttachKept(ClassOf<TXChangedAspect>(), keeper, A.D(), A.H());
    EXPECT_FALSE(keeper);
    EXPECT_EQ(List().Count(), 1);
}

TEST(ObservableKeeper, FreeingTheObservableFirstDisconnectsAndLaterReleaseDoesNothing) {
    TRecorder a;
    TRecorder b;
    TIntf<IXObserverKeeper> ka;
    TIntf<IXObserverKeeper> kb;
    TIntf<IXObserverKeeper> kAll;
    {
        std::unique_ptr<TXObservable> observable(XCreate<TXObservable>());
        observable->AttachKept(ClassOf<TXChangedAspect>(), ka, a.D(), a.H());
        observable->AttachKept(ClassOf<TXChangedAspect>(), kb, b.D(), b.H());
        observable->AttachKeptAll(kAll, {}, a.O()); // no OnDisconnect: nothing to call
        TObject* expected = observable.get();
        // Frees the observable while all three keepers still hold references. Each kept entry that
        // has a disconnect handler is told, with the observable as the sender.
        observable.reset();
        ASSERT_EQ(a.DisconnectedFrom.size(), 1u);
        ASSERT_EQ(b.DisconnectedFrom.size(), 1u);
        EXPECT_EQ(a.DisconnectedFrom[0], expected);
        EXPECT_EQ(b.DisconnectedFrom[0], expected);
    }
    // Releasing the keepers now touches no observable.
    ka.Reset();
    kb.Reset();
    kAll.Reset();
    // After the disconnect the keepers no longer refer to the observable, so releasing them calls
    // no handler again.
    EXPECT_EQ(a.DisconnectedFrom.size(), 1u);
}

TEST(ObservableKeeper, DisconnectOrderIsLastEntryFirst) {
    std::vector<char> order;
    TOrder first(order, '1');
    TOrder second(order, '2');
    TIntf<IXObserverKeeper> k1;
    TIntf<IXObserverKeeper> k2;
    // Kept entries are disconnected from the last one attached to the first, so '2' is logged
    // before '1'. k1 and k2 outlive the observable and are released at the end of the test.
    auto* observable = XCreate<TXObservable>();
    observable->AttachKept(ClassOf<TXChangedAspect>(), k1, MethodOf<&TOrder::Gone>(&first),
                           MethodOf<&TOrder::Handle>(&first));
    observable->AttachKept(ClassOf<TXChangedAspect>(), k2, MethodOf<&TOrder::Gone>(&second),
                           MethodOf<&TOrder::Handle>(&second));
    observable->Free();
    EXPECT_EQ(order, (std::vector<char>{'2', '1'}));
}

TEST(ObservableKeeper, KeeperOfAnEntryDetachedOtherwiseForgetsTheObservable) {
    TRecorder a;
    TIntf<IXObserverKeeper> keeper;
    auto* observable = XCreate<TXObservable>();
    observable->AttachKept(ClassOf<TXChangedAspect>(), keeper, a.D(), a.H());
    // Removing the entry by handler ends the kept subscription. Free then calls no disconnect
    // handler, and the keeper's later release must not touch the observable.
    observable->DetachHandler(a.H());
    observable->Free();
    EXPECT_TRUE(a.DisconnectedFrom.empty()) << "the subscription had already ended";
    keeper.Reset(); // must not reach the freed observable
    SUCCEED();
}

TEST(ObservableKeeper, ReleasingTheKeeperDuringADeliveryMarksTheEntry) {
    TRecorder a;
    TRecorder b;
    TIntf<IXObserverKeeper> keeper;
    std::unique_ptr<TXObservable> observable(XCreate<TXObservable>());
    observable->AttachKept(ClassOf<TXChangedAspect>(), keeper, b.D(), b.H());
    observable->Attach(ClassOf<TXChangedAspect>(), a.H());
    // b releases its own keeper during its delivery. The entry is marked, so the second raise
    // skips b, a still receives both, and after the purge only a's entry is left.
    b.Hook = [&](IXNotification*) { keeper.Reset(); };
    Raise<TXChangedAspect>(*observable);
    Raise<TXChangedAspect>(*observable);
    EXPECT_EQ(b.Calls.size(), 1u);
    EXPECT_EQ(a.Calls.size(), 2u);
    EXPECT_EQ(observable->Observers().Count(), 1);
}

TEST(ObservableKeeper, ContainedObservableDisconnectsWithItsComponent) {
    TComponent component;
    TRecorder a;
    TIntf<IXObserverKeeper> keeper;
    // The contained observable reports the component as its object. It also passes the component,
    // not itself, as the sender to disconnect handlers.
    auto* observable = XCreate<TXContainedObservable>(nullptr, &component);
    EXPECT_EQ(observable->GetObject(), &component);
    observable->AttachKept(ClassOf<TXChangedAspect>(), keeper, a.D(), a.H());
    // Deleted directly instead of through Free; the disconnect still happens.
    delete observable;
    ASSERT_EQ(a.DisconnectedFrom.size(), 1u);
    EXPECT_EQ(a.DisconnectedFrom[0], &component);
}

TEST_F(TObservableFixture, ExceptionInAHandlerRestoresDepthAndLock) {
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->Attach(ClassOf<TXChangedAspect>(), B.H());
    // A detaches B and then throws. The exception reaches the caller of Raise and B is never
    // called. The depth returns to 0 and the marked B entry is purged, so the delivery's cleanup
    // also runs when an exception passes.
    A.Hook = [&](IXNotification*) {
        Observable->Detach(ClassOf<TXChangedAspect>(), B.H());
        throw std::runtime_error("observer failed");
    };
    EXPECT_THROW(Raise<TXChangedAspect>(*Observable), std::runtime_error);
    EXPECT_TRUE(B.Calls.empty()) << "later entries are not called";
    EXPECT_EQ(List().Depth(), 0);
    EXPECT_EQ(List().Count(), 1);

    // The lock was left: another thread can attach without waiting forever.
    std::thread other([&] { Observable->Attach(ClassOf<TXActionAspect>(), B.O()); });
    other.join();
    EXPECT_EQ(List().Count(), 2);

    // With the hook cleared, A runs normally. Its Calls count reaches 2, counting the delivery
    // that threw.
    A.Hook = nullptr;
    Raise<TXChangedAspect>(*Observable);
    EXPECT_EQ(A.Calls.size(), 2u);
}

TEST_F(TObservableFixture, AttachFromAnotherThreadWaitsForTheRunningDelivery) {
    // Sequence: the hook opens inDelivery and waits until the attacher is about to call Attach,
    // then polls for up to about 50 ms. While the delivery holds the lock, Attach must wait, so
    // attached is still false when the hook reads it.
    std::latch inDelivery(1);
    std::latch attacherReady(1);
    std::atomic<bool> attached{false};
    // Starts as true, so the test fails if the hook never runs.
    bool attachedWhileDelivering = true;
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    std::thread attacher;
    A.Hook = [&](IXNotification*) {
        inDelivery.count_down();
        attacherReady.wait();
        // Give a broken lock every chance to let the attacher in.
        for (int i = 0; i < 50 && !attached; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        attachedWhileDelivering = attached;
    };
    // Started only after the hook is set, because both threads use the same two latches.
    attacher = std::thread([&] {
        inDelivery.wait();
        attacherReady.count_down();
        Observable->Attach(ClassOf<TXChangedAspect>(), B.H());
        attached = true;
    });
    Raise<TXChangedAspect>(*Observable);
    // Joined after Raise, because Attach cannot return before the delivery ends.
    attacher.join();

    EXPECT_FALSE(attachedWhileDelivering);
    EXPECT_TRUE(attached);
    EXPECT_EQ(List().Count(), 2);
}

TEST_F(TObservableFixture, ChangedObserverReceivesEveryChangeDescendant) {
    // A, on TXChangedAspect, receives the five change descendants and not TXActionAspect. B's
    // narrower class receives only its own aspect.
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->Attach(ClassOf<TXSizeChangedAspect>(), B.H());
    Raise<TXSizeChangedAspect>(*Observable);
    Raise<TXMovedAspect>(*Observable);
    Raise<TXShownAspect>(*Observable);
    Raise<TXHiddenAspect>(*Observable);
    Raise<TXFocusChangedAspect>(*Observable);
    Raise<TXActionAspect>(*Observable);
    EXPECT_EQ(A.Calls.size(), 5u);
    EXPECT_EQ(B.Calls, (std::vector<std::string>{"TXSizeChangedAspect:"}));
}

TEST_F(TObservableFixture, ProgressObserverReceivesTheThreeProgressAspectsOnly) {
    // Of the seven aspects raised, only the three progress aspects reach an observer of
    // TXProgressAspect; the operation, task and change aspects do not.
    Observable->Attach(ClassOf<TXProgressAspect>(), A.H());
    Raise<TXProgressChangedAspect>(*Observable);
    Raise<TXProgressSectionChangedAspect>(*Observable);
    Raise<TXProgressStyleChangedAspect>(*Observable);
    Raise<TXOperationTerminatedAspect>(*Observable);
    Raise<TXOperationAspect>(*Observable);
    Raise<TXTaskTerminatedAspect>(*Observable);
    Raise<TXChangedAspect>(*Observable);
    EXPECT_EQ(A.Calls, (std::vector<std::string>{
                           "TXProgressChangedAspect:", "TXProgressSectionChangedAspect:",
                           "TXProgressStyleChangedAspect:"}));
}

// A sender that asks before it acts, as forms do.
bool RequestThenAct(IXObservable& sender, int32_t action, int32_t argument) {
    // The request is kept in a variable so that its aspect can be read after Notify; an observer
    // refuses by setting Denied on the aspect.
    auto request = XNotification(new TXRequestActionAspect(action, argument));
    sender.Notify(request.Get());
    if (request->GetTypedAspect()->Denied)
        return false;
    // The action notification is a temporary, released at the end of this statement.
    sender.Notify(XNotification(new TXActionAspect(action, argument)).Get());
    return true;
}

TEST_F(TObservableFixture, RefusedRequestIsNotFollowedByTheAction) {
    Observable->Attach(ClassOf<TXActionAspect>(), B.H());
    Observable->Attach(ClassOf<TXRequestActionAspect>(), A.H());
    A.Hook = [](IXNotification* n) {
        // The cast holds because A is attached only for TXRequestActionAspect.
        auto* request = static_cast<TXRequestActionAspect*>(n->GetAspect());
        if (request->Action == XActionClose)
            request->Denied = true;
    };
    // Close is denied, so no action follows and B receives nothing. Minimize is allowed, so its
    // action notification reaches B once.
    EXPECT_FALSE(RequestThenAct(*Observable, XActionClose, 0));
    EXPECT_TRUE(B.Calls.empty());
    EXPECT_TRUE(RequestThenAct(*Observable, XActionMinimize, 7));
    EXPECT_EQ(B.Calls.size(), 1u);
}

// --- Engines ---------------------------------------------------------------

// The gear operations that every engine has; the tests here use none of them.
template <class Base> class TGearStubs : public Base, public virtual IXEngine {
public:
    using Base::Base;
    void ProcessMessage(IXCommandMessage*) override {}
    void HandleMessage(IXCommandMessage*) override {}
    void PostToEngine(IXMessage*) override {}
    void SendToEngine(IXMessage*) override {}
    void Startup() override {}
    void Shutdown() override {}
    bool QueryGearInterface(const TGUID&, TIntf<IInterface>&) override { return false; }
    std::string GetName() override { return {}; }
    bool GetEnabled() override { return false; }
    void SetEnabled(bool) override {}
    TIntf<IXGear> FindGear(const std::string&) override { return nullptr; }
    bool FindGearService(const std::string&, TIntf<IXGearService>&) override { return false; }
    TXGearList& GetGears() override { return FGears; }

private:
    // A private list that stays empty, returned by GetGears so the stub has something to return by
    // reference.
    TXGearList FGears;
};

// Send delivers at once by notifying the sender, when the sender is observable and the message is
// a notification. Post only queues, and Queue keeps a reference so the message outlives the
// caller's temporary. Every sender passed to RemoveMessages, Send or Post is recorded.
class TFakeEngine : public TGearStubs<TXObservable> {
    X_CLASS(TFakeEngine, TXObservable)
public:
    using TXObservable::Post;
    using TXObservable::Send;
    void RemoveMessages(TObject* sender) override { Removed.push_back(sender); }
    void Send(TObject* sender, IXMessage* message) override {
        Sent.push_back(sender);
        auto* observable = dynamic_cast<IXObservable*>(sender);
        auto* notification = dynamic_cast<IXNotification*>(message);
        if (observable && notification)
            observable->Notify(notification);
    }
    void Post(TObject* sender, IXMessage* message) override {
        Posted.push_back(sender);
        Queue.emplace_back(message);
    }
    std::vector<TObject*> Removed;
    std::vector<TObject*> Sent;
    std::vector<TObject*> Posted;
    std::vector<TIntf<IXMessage>> Queue;
};

// With no engine, both Send and Post deliver immediately.
TEST_F(TObservableFixture, SendAndPostWithoutEngineDeliverAtOnce) {
    Observable->Attach(ClassOf<TXChangedAspect>(), A.H());
    Observable->Send(XNotification(new TXChangedAspect).Get());
    Observable->Post(XNotification(new TXChangedAspect).Get());
    EXPECT_EQ(A.Calls.size(), 2u);
}

TEST(ObservableEngine, SendAndPostGoThroughTheEngineWithTheObservableAsSender) {
    TFakeEngine engine;
    TRecorder a;
    // Created with the engine as its argument. It is freed with Free below, and after that its
    // pointer is only compared, never used.
    auto* observable = XCreate<TXObservable>(&engine);
    observable->Attach(ClassOf<TXChangedAspect>(), a.H());

    observable->Send(XNotification(new TXChangedAspect).Get());
    EXPECT_EQ(a.Calls.size(), 1u);
    observable->Post(XNotification(new TXChangedAspect).Get());
    EXPECT_EQ(a.Calls.size(), 1u) << "a posted notification waits in the queue";
    ASSERT_EQ(engine.Sent.size(), 1u);
    ASSERT_EQ(engine.Posted.size(), 1u);
    EXPECT_EQ(engine.Sent[0], observable);
    EXPECT_EQ(engine.Posted[0], observable);

    // Freeing asks the engine to remove this observable's messages exactly once.
    observable->Free();
    EXPECT_EQ(engine.Removed, (std::vector<TObject*>{observable}))
        << "a freed observable's queued messages are dropped";
}

TEST(ObservableEngine, ChangingTheEngineDropsMessagesFromTheOldOne) {
    TFakeEngine first;
    TFakeEngine second;
    std::unique_ptr<TXObservable> observable(XCreate<TXObservable>(&first));
    // Setting the current engine again does not call RemoveMessages.
    observable->SetEngine(&first);
    EXPECT_TRUE(first.Removed.empty()) << "the same engine changes nothing";
    // Switching engines asks the old engine to drop this observable's messages. Setting null later
    // asks the second engine in the same way.
    observable->SetEngine(&second);
    EXPECT_EQ(first.Removed.size(), 1u);
    EXPECT_EQ(observable->GetEngine(), &second);
    observable->SetEngine(nullptr);
    EXPECT_EQ(second.Removed.size(), 1u);
}

// An engine is its own engine.
class TSelfEngine : public TGearStubs<TXObservable> {
    X_CLASS(TSelfEngine, TXObservable)
public:
    // Sets itself as its own engine in the constructor; the test expects RemoveMessages never to
    // be called on it.
    TSelfEngine() { SetEngine(this); }
    using TXObservable::Post;
    using TXObservable::Send;
    void RemoveMessages(TObject*) override { ++RemoveCalls; }
    void Send(TObject*, IXMessage*) override {}
    void Post(TObject*, IXMessage*) override {}
    int RemoveCalls = 0;
};

TEST(ObservableEngine, AnEngineThatIsItsOwnEngineIsNeverAskedToDropItsMessages) {
    auto* engine = XCreate<TSelfEngine>();
    EXPECT_EQ(engine->GetEngine(), static_cast<IXEngine*>(engine));
    engine->SetEngine(engine);
    EXPECT_EQ(engine->RemoveCalls, 0);
    engine->Free(); // must neither ask itself nor release itself
    SUCCEED();
}

// --- Observable components -----------------------------------------------

class TEngineComponent : public TGearStubs<TXObservableComponent> {
    X_CLASS(TEngineComponent, TXObservableComponent)
public:
    using TXObservableComponent::Post;
    using TXObservableComponent::Send;
    void RemoveMessages(TObject*) override {}
    // Counts the Sends routed through it when it is the engine of a component it owns.
    void Send(TObject*, IXMessage*) override { ++Sends; }
    void Post(TObject*, IXMessage*) override {}
    int Sends = 0;
};

// AppEngineForTests returns this, and it is installed through SetApplicationEngineGetter for the
// test that needs a known application engine.
TFakeEngine* GAppEngine = nullptr;
IXEngine* AppEngineForTests() {
    return GAppEngine;
}

// Puts back the process's own application engine (the core's) when the
// test that replaced it ends.
class TAppEngineGetterGuard {
public:
    TAppEngineGetterGuard() = default;
    TAppEngineGetterGuard(const TAppEngineGetterGuard&) = delete;
    TAppEngineGetterGuard& operator=(const TAppEngineGetterGuard&) = delete;
    // Reinstalls a getter that calls GetAppEngine, so later tests see the usual application engine
    // even if an expectation in this test fails.
    ~TAppEngineGetterGuard() {
        SetApplicationEngineGetter([]() -> IXEngine* { return GetAppEngine(); });
    }
};

TEST(ObservableComponent, EngineIsTheOwnerWhenItIsAnEngineElseTheApplications) {
    const TAppEngineGetterGuard restore;
    TFakeEngine appEngine;
    GAppEngine = &appEngine;
    SetApplicationEngineGetter(&AppEngineForTests);
    TEngineComponent owner;
    // The engine is chosen at construction. An owner that is an engine becomes the engine;
    // otherwise the getter's result is used. The getter is cleared afterwards, and the components
    // keep the engines they got.
    auto* underEngine = new TXObservableComponent(&owner);
    auto* plain = new TXObservableComponent(nullptr);
    SetApplicationEngineGetter(nullptr);

    EXPECT_EQ(underEngine->Observable()->GetEngine(), static_cast<IXEngine*>(&owner));
    EXPECT_EQ(plain->Observable()->GetEngine(), static_cast<IXEngine*>(&appEngine));
    // The Send goes through the owning engine, which counts it once.
    underEngine->Send(XNotification(new TXChangedAspect).Get());
    EXPECT_EQ(owner.Sends, 1);
    // Deleting plain asks its application engine to remove its messages.
    delete plain;
    EXPECT_EQ(appEngine.Removed.size(), 1u);
}

TEST(ObservableComponent, DelegatesToItsObservableAndStandsForItself) {
    TRecorder a;
    TIntf<IXObserverKeeper> keeper;
    auto* component = new TXObservableComponent(nullptr);
    IXObservable* observable = component;
    // The component stands in for itself: GetObject returns the component, and deleting it passes
    // the component as the disconnect sender.
    EXPECT_EQ(observable->GetObject(), component);
    observable->AttachKept(ClassOf<TXChangedAspect>(), keeper, a.D(), a.H());
    // Send: delivered at once also when the application engine exists.
    observable->Send(XNotification(new TXChangedAspect).Get());
    EXPECT_EQ(a.Calls.size(), 1u);
    delete component;
    ASSERT_EQ(a.DisconnectedFrom.size(), 1u);
    EXPECT_EQ(a.DisconnectedFrom[0], static_cast<TObject*>(component));
}

TEST(ObservableComponent, OwnerFreesIt) {
    TComponent owner;
    // Creating the component with an owner registers it in the owner's Components list; the test
    // never deletes it itself.
    auto* component = new TXObservableComponent(&owner);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), component);
}

// --- The null progress -----------------------------------------------------

TEST(EmptyProgress, IsOneObservableThatNeverNotifies) {
    // EmptyProgress returns the same object on every call. No progress call notifies an attached
    // handler, and references are not counted.
    IXProgress* progress = EmptyProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress, EmptyProgress());
    TRecorder a;
    progress->AttachAll(a.H());
    { TIntf<IXProgress> ref(progress); } // not counted: survives references
    EXPECT_EQ(progress->GetPosition(), 0);
    progress->Start();
    progress->BeginSection(10);
    progress->SetCount(3);
    progress->Step();
    progress->SetPosition(50);
    progress->EndSection();
    progress->Finish();
    EXPECT_TRUE(a.Calls.empty());
    // GetObject returns the progress object itself.
    EXPECT_EQ(progress->GetObject(), dynamic_cast<TObject*>(progress));
    // Removing the handler before a goes out of scope leaves the shared object with no handler
    // that refers to the destroyed recorder.
    progress->DetachHandler(a.H());
}

} // namespace
