// The engine's queue and hidden window: posted notifications reach the main
// thread in order with one drain per burst, Send drains first, freed senders
// hear nothing, the quit message survives the removal of wake-ups, and
// messages are dispatched to the interface their sender has.
#include "EventLoopSupport.h"
#include "Platform.Threads.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// An engine that counts how often its window procedure sees the wake-up
// message (one drain per wake-up handled).
class TCountingEngine : public TXEngine {
    X_CLASS(TCountingEngine, TXEngine)
public:
    // Counts before calling the base procedure, so a wake-up that finds the queue empty still
    // counts.
    void WndProc(TMessage& message) override {
        if (message.Msg == XEngineWakeMessage)
            ++Wakes;
        TXEngine::WndProc(message);
    }
    int Wakes = 0;
};

// One delivery: the action code, the thread it ran on and the notification's sender.
struct TReceived {
    int32_t Action;
    uint32_t Thread;
    TObject* Sender;
};

// Records the action codes it receives and on which thread.
class TActionRecorder : public TXObject {
    X_CLASS(TActionRecorder, TXObject)
public:
    // Attached only for TXActionAspect, so the cast holds; Hook runs after recording, letting a
    // test keep a notification or throw.
    void Handle(IXNotification* n) {
        auto* aspect = static_cast<TXActionAspect*>(n->GetAspect());
        Received.push_back({aspect->Action, GetCurrentThreadId(), n->GetSender()});
        if (Hook)
            Hook(n);
    }
    [[nodiscard]] TXNotificationHandler H() { return MethodOf<&TActionRecorder::Handle>(this); }
    [[nodiscard]] std::vector<int32_t> Actions() const {
        std::vector<int32_t> actions;
        for (const TReceived& r : Received)
            actions.push_back(r.Action);
        return actions;
    }
    std::vector<TReceived> Received;
    // Empty unless a test sets it.
    std::function<void(IXNotification*)> Hook;
};

// Makes an action notification whose sender reads null on delivery; the returned TIntf holds it
// until posted.
TIntf<IXNotificationOf<TXActionAspect>> Action(int32_t code) {
    return XNotification(new TXActionAspect(code));
}

class EngineFixture : public ::testing::Test {
protected:
    // Each test gets a counting engine and one observable on it, with the recorder attached for
    // action aspects only.
    void SetUp() override {
        Engine = XCreate<TCountingEngine>();
        Observable = XCreate<TXObservable>(Engine);
        Observable->Attach(ClassOf<TXActionAspect>(), Recorder.H());
    }
    void TearDown() override {
        // The observable goes first, while its engine still lives.
        Observable->Free();
        Engine->Free();
    }
    TCountingEngine* Engine = nullptr;
    TXObservable* Observable = nullptr;
    TActionRecorder Recorder;
};

TEST_F(EngineFixture, ThreePostsFromABackgroundThreadAreOneDrainInOrderOnTheMainThread) {
    // Posting from another thread only queues; delivery waits for this thread's message loop.
    std::thread poster([&] {
        for (int32_t code = 1; code <= 3; ++code)
            Observable->Post(Action(code).Get());
    });
    poster.join();
    EXPECT_TRUE(Recorder.Received.empty()) << "nothing before the loop runs";
    // All three are queued, though each Post also asked for a wake-up.
    EXPECT_EQ(Engine->Queue().Count(), 3);

    ASSERT_TRUE(RunUntil([&] { return Recorder.Received.size() == 3; }));
    // Extra time lets any leftover wake-up message arrive, so the count of drains is final.
    RunFor(20);
    EXPECT_EQ(Recorder.Actions(), (std::vector<int32_t>{1, 2, 3}));
    for (const TReceived& r : Recorder.Received) {
        EXPECT_EQ(r.Thread, GetCurrentThreadId());
        EXPECT_EQ(r.Sender, nullptr) << "the notification keeps its own sender";
    }
    EXPECT_EQ(Engine->Wakes, 1) << "the two further wake-ups were removed";
    // No wake-up message is left in the thread's queue.
    EXPECT_EQ(ThreadMessageCount(), 0);
}

TEST_F(EngineFixture, SendDeliversTheQueuedPostsFirstThenItsOwnBeforeReturning) {
    Observable->Post(Action(1).Get());
    Observable->Post(Action(2).Get());
    // Send delivers before returning, so no loop has to run.
    Observable->Send(Action(3).Get());
    EXPECT_EQ(Recorder.Actions(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Engine->Queue().Count(), 0);

    // Gives the wake-ups from the two Posts time to arrive.
    RunFor(30);
    EXPECT_EQ(Engine->Wakes, 1) << "the later wake-up found an empty queue";
    EXPECT_EQ(Recorder.Received.size(), 3u);
}

TEST_F(EngineFixture, AFreedObservableHearsNothingOfWhatItHadQueued) {
    TActionRecorder other;
    auto* doomed = XCreate<TXObservable>(Engine);
    doomed->Attach(ClassOf<TXActionAspect>(), other.H());
    doomed->Post(Action(1).Get());
    Observable->Post(Action(2).Get());
    doomed->Post(Action(3).Get());
    // Freeing the observable takes its two notifications out of the queue, leaving the other
    // observable's one.
    doomed->Free();
    EXPECT_EQ(Engine->Queue().Count(), 1);

    ASSERT_TRUE(RunUntil([&] { return Recorder.Received.size() == 1; }));
    RunFor(20);
    // The freed observable's handler never ran.
    EXPECT_TRUE(other.Received.empty());
    EXPECT_EQ(Recorder.Actions(), (std::vector<int32_t>{2}));
}

TEST_F(EngineFixture, AQuitMessageMetWhileRemovingWakeUpsIsPostedAgainWithItsCode) {
    Observable->Post(Action(1).Get());
    // The quit sits between two wake-ups; the engine removes wake-ups from the message queue and
    // must post the quit again.
    PostQuitMessage(5);
    Observable->Post(Action(2).Get());
    EXPECT_EQ(RunApplication(), 5) << "the application still ends, with the same code";
    // Both actions still reach the recorder.
    EXPECT_EQ(Recorder.Actions(), (std::vector<int32_t>{1, 2}));
    ResetTerminatingForTests(); // the quit reached the process's core too
}

TEST_F(EngineFixture, PostsFromManyThreadsKeepEachThreadsOrder) {
    // Each action is t * 1000000 + i, so action / 1000000 gives the thread and the remainder its
    // sequence: 3000042 is thread 3, item 42.
    constexpr int32_t Threads = 4;
    constexpr int32_t PerThread = 5000;
    std::vector<std::thread> posters;
    for (int32_t t = 0; t < Threads; ++t)
        posters.emplace_back([&, t] {
            for (int32_t i = 0; i < PerThread; ++i)
                Observable->Post(Action(t * 1000000 + i).Get());
        });
    // The main thread pumps while the posters still run; the longer timeout covers 20000
    // deliveries.
    ASSERT_TRUE(RunUntil([&] { return Recorder.Received.size() == Threads * PerThread; }, 20000));
    for (std::thread& poster : posters)
        poster.join();

    std::vector<int32_t> next(Threads, 0);
    for (const TReceived& r : Recorder.Received) {
        ASSERT_EQ(r.Thread, GetCurrentThreadId());
        const int32_t t = r.Action / 1000000;
        // Items from one thread arrive in posting order, though the threads interleave.
        ASSERT_EQ(r.Action % 1000000, next[t]) << "thread " << t;
        ++next[t];
    }
}

// Counts its own end and remembers the thread it ended on.
class TTrackedAspect : public TXActionAspect {
    X_CLASS(TTrackedAspect, TXActionAspect)
public:
    // Refers to vectors the test owns; the counters are atomic because the destructor's thread is
    // what the test checks.
    TTrackedAspect(int32_t code, std::vector<std::atomic<int>>& ends,
                   std::vector<std::atomic<uint32_t>>& threads)
        : TXActionAspect(code), FEnds(ends), FThreads(threads) {}
    // Action indexes both vectors, so each code must be below their size.
    ~TTrackedAspect() override {
        ++FEnds[static_cast<size_t>(Action)];
        FThreads[static_cast<size_t>(Action)] = GetCurrentThreadId();
    }

private:
    std::vector<std::atomic<int>>& FEnds;
    std::vector<std::atomic<uint32_t>>& FThreads;
};

TEST_F(EngineFixture, PostedNotificationsAreReleasedOnceOnTheDeliveringThread) {
    constexpr int32_t Count = 100;
    std::vector<std::atomic<int>> ends(Count);
    std::vector<std::atomic<uint32_t>> threads(Count);
    TIntf<IXNotification> kept;
    // Keeps the notification with action 7 past its delivery.
    Recorder.Hook = [&](IXNotification* n) {
        if (static_cast<TXActionAspect*>(n->GetAspect())->Action == 7)
            kept = n; // an observer that keeps one extends its life
    };
    std::thread poster([&] {
        for (int32_t code = 0; code < Count; ++code)
            Observable->Post(XNotification(new TTrackedAspect(code, ends, threads), nullptr).Get());
    });
    poster.join(); // the poster has dropped its references; the queue holds them
    ASSERT_TRUE(RunUntil([&] { return Recorder.Received.size() == Count; }));

    // Every other notification ended exactly once, on the main thread.
    for (int32_t code = 0; code < Count; ++code) {
        if (code == 7)
            continue;
        EXPECT_EQ(ends[code].load(), 1) << code;
        EXPECT_EQ(threads[code].load(), GetCurrentThreadId()) << code;
    }
    // Only kept still holds 7, so resetting it ends it.
    EXPECT_EQ(ends[7].load(), 0);
    kept.Reset();
    EXPECT_EQ(ends[7].load(), 1);
}

TEST_F(EngineFixture, AnObserverFaultLeavesTheDrainAndTheRestWaitsForTheNextOne) {
    Recorder.Hook = [](IXNotification* n) {
        if (static_cast<TXActionAspect*>(n->GetAspect())->Action == 1)
            throw std::runtime_error("observer failed");
    };
    Observable->Post(Action(1).Get());
    Observable->Post(Action(2).Get());
    // Send queues its own notification behind the posts and drains; the throw from action 1 leaves
    // Send at once.
    EXPECT_THROW(Observable->Send(Action(3).Get()), std::runtime_error);
    EXPECT_EQ(Recorder.Actions(), (std::vector<int32_t>{1}));
    // Actions 2 and 3 wait in the queue.
    EXPECT_EQ(Engine->Queue().Count(), 2) << "the failed one was already taken out";

    // The next Send drains 2 and 3 before its own 4.
    Observable->Send(Action(4).Get());
    EXPECT_EQ(Recorder.Actions(), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(EngineFixture, TheEngineIsItsOwnEngine) {
    // The engine is an observable whose engine is itself.
    EXPECT_EQ(Engine->GetEngine(), static_cast<IXEngine*>(Engine));
    TActionRecorder own;
    Engine->Attach(ClassOf<TXActionAspect>(), own.H());
    Engine->Post(Action(9).Get()); // the observable's Post: through its own queue
    EXPECT_TRUE(own.Received.empty());
    ASSERT_TRUE(RunUntil([&] { return own.Received.size() == 1; }));
    EXPECT_EQ(own.Actions(), (std::vector<int32_t>{9}));
}

TEST(Engine, ADestroyedEngineReleasesWhatItHeldUndeliveredAndItsWindowGoes) {
    std::vector<std::atomic<int>> ends(2);
    std::vector<std::atomic<uint32_t>> threads(2);
    auto* engine = XCreate<TCountingEngine>();
    const HWND window = engine->GetWindowHandle();
    // Creating the engine made its hidden window.
    ASSERT_NE(window, 0u);
    TActionRecorder recorder;
    auto* observable = XCreate<TXObservable>(engine);
    observable->Attach(ClassOf<TXActionAspect>(), recorder.H());
    observable->Post(XNotification(new TTrackedAspect(0, ends, threads)).Get());
    observable->Post(XNotification(new TTrackedAspect(1, ends, threads)).Get());
    observable->AbandonEngine(); // the observable outlives its engine here
    // Freeing the engine ends both queued notifications undelivered and destroys its window.
    engine->Free();
    EXPECT_EQ(ends[0].load(), 1);
    EXPECT_EQ(ends[1].load(), 1);
    EXPECT_FALSE(IsWindow(window));
    RunFor(20);
    // Nothing arrives later: the queue and its wake-up messages are gone.
    EXPECT_TRUE(recorder.Received.empty());
    EXPECT_EQ(ThreadMessageCount(), 0);
    observable->Free();
}

// An engine freed while observables still use it (the application's engine
// at the end of the program, a released window not yet deleted) makes them
// forget it: they deliver at once from then on, and their own end asks
// nothing of the freed engine.
TEST(Engine, ObservablesThatOutliveTheirEngineForgetIt) {
    auto* engine = XCreate<TXEngine>();
    auto* other = XCreate<TXEngine>();
    auto* first = XCreate<TXObservable>(engine);
    auto* second = XCreate<TXObservable>(engine);
    auto* moved = XCreate<TXObservable>(engine);
    // moved now uses other, so freeing engine leaves it alone.
    moved->SetEngine(other);
    engine->Free();
    EXPECT_EQ(first->GetEngine(), nullptr);
    EXPECT_EQ(second->GetEngine(), nullptr);
    EXPECT_EQ(moved->GetEngine(), other);

    TActionRecorder recorder;
    first->Attach(ClassOf<TXActionAspect>(), recorder.H());
    // With no engine, Post delivers at once.
    first->Post(XNotification(new TXActionAspect(5)).Get());
    EXPECT_EQ(recorder.Actions(), (std::vector<int32_t>{5}));
    first->Free();
    second->Free();
    moved->Free();
    other->Free();
}

TEST(Engine, WithoutAWindowPostOnlyQueuesUntilTheNextSend) {
    auto* engine = XCreate<TXCustomEngine>();
    // A custom engine has no window, so nothing wakes it.
    EXPECT_EQ(engine->GetWindowHandle(), 0u);
    TActionRecorder recorder;
    auto* observable = XCreate<TXObservable>(engine);
    observable->Attach(ClassOf<TXActionAspect>(), recorder.H());
    observable->Post(Action(1).Get());
    RunFor(20);
    EXPECT_TRUE(recorder.Received.empty());
    // Send drains the posted 1 before delivering 2.
    observable->Send(Action(2).Get());
    EXPECT_EQ(recorder.Actions(), (std::vector<int32_t>{1, 2}));
    observable->Free();
    engine->Free();
}

// --- Dispatch by the sender's interfaces ------------------------------------

class TCommand : public TXManagedObject, public IXCommandMessage {
    X_CLASS(TCommand, TXManagedObject)
public:
    // Interlocked counting; runs counts Execute calls across all the commands sent.
    TCommand(bool enabled, int& runs)
        : TXManagedObject(RefInterlocked), FEnabled(enabled), FRuns(runs) {}
    // Engine sends skip Execute when this answers false.
    bool GetEnabled() override { return FEnabled; }
    void Execute() override { ++FRuns; }

private:
    bool FEnabled;
    int& FRuns;
};

TEST(Engine, MessagesGoToTheInterfaceTheirSenderHasOrAreDropped) {
    auto* engine = XCreate<TXCustomEngine>();
    auto* gear = XCreate<TXGear>(engine);
    auto* observable = XCreate<TXObservable>(engine);
    TXObject plain;
    TActionRecorder recorder;
    observable->Attach(ClassOf<TXActionAspect>(), recorder.H());
    int runs = 0;

    // The engine sends the command to the gear, which runs it.
    engine->Send(gear, XCreateIntf<IXCommandMessage, TCommand>(true, runs).Get());
    EXPECT_EQ(runs, 1) << "a command reaches a gear";
    engine->Send(gear, XCreateIntf<IXCommandMessage, TCommand>(false, runs).Get());
    EXPECT_EQ(runs, 1) << "a disabled command does not run";
    engine->Send(observable, XCreateIntf<IXCommandMessage, TCommand>(true, runs).Get());
    EXPECT_EQ(runs, 1) << "a plain observable takes no commands";
    // A plain object or null as target has no observable, so the action is dropped.
    engine->Send(&plain, Action(1).Get());
    engine->Send(nullptr, Action(2).Get());
    EXPECT_TRUE(recorder.Received.empty()) << "no observable, no delivery";
    engine->Send(observable, Action(3).Get());
    EXPECT_EQ(recorder.Actions(), (std::vector<int32_t>{3}));
    // These sends left nothing queued.
    EXPECT_EQ(engine->Queue().Count(), 0);

    gear->Free();
    observable->Free();
    engine->Free();
}

TEST(Engine, AGearReachesItsEngineOrDeliversAtOnceWithoutOne) {
    auto* engine = XCreate<TXEngine>();
    auto* gear = XCreate<TXGear>(engine);
    // A gear created without an engine.
    auto* loose = XCreate<TXGear>();
    TActionRecorder recorder;
    gear->Attach(ClassOf<TXActionAspect>(), recorder.H());
    loose->Attach(ClassOf<TXActionAspect>(), recorder.H());

    loose->PostToEngine(Action(1).Get());
    EXPECT_EQ(recorder.Actions(), (std::vector<int32_t>{1}));
    // Posting through the engine waits for the message loop.
    gear->PostToEngine(Action(2).Get());
    EXPECT_EQ(recorder.Received.size(), 1u) << "posted: later, on the engine's thread";
    // SendToEngine drains the posted 2 first, then delivers 3.
    gear->SendToEngine(Action(3).Get());
    EXPECT_EQ(recorder.Actions(), (std::vector<int32_t>{1, 2, 3}));

    loose->Free();
    gear->Free();
    engine->Free();
}

// Logs its start and stop with its name, so the engine's order of calls shows.
class TStartingGear : public TXGear {
    X_CLASS(TStartingGear, TXGear)
public:
    TStartingGear(const std::string& name, std::vector<std::string>& log) : FLog(log) {
        SetName(name);
    }
    void Startup() override { FLog.push_back("start " + GetName()); }
    void Shutdown() override { FLog.push_back("stop " + GetName()); }

private:
    std::vector<std::string>& FLog;
};

TEST(Engine, GearsAreFoundByExactNameAndStartInListOrder) {
    std::vector<std::string> log;
    auto* engine = XCreate<TXEngine>();
    EXPECT_FALSE(engine->FindGear(""));
    EXPECT_FALSE(engine->FindGear("Anything"));
    TIntf<IXGearService> service;
    EXPECT_FALSE(engine->FindGearService("Anything", service));
    EXPECT_FALSE(service);

    // unique_ptr frees the gears at the end of the test, after the engine.
    std::unique_ptr<TStartingGear> a(XCreate<TStartingGear>("a", log));
    std::unique_ptr<TStartingGear> b(XCreate<TStartingGear>("b", log));
    engine->GetGears().Add(a.get());
    engine->GetGears().Add(b.get());
    // FindGear matches the name exactly and answers the gear's IXGear interface.
    EXPECT_EQ(engine->FindGear("b").Get(), static_cast<IXGear*>(b.get()));
    EXPECT_FALSE(engine->FindGear("B")) << "names compare exactly";
    EXPECT_FALSE(engine->FindGearService("a", service)) << "a gear that offers no service";
    // Startup and Shutdown each go through the gears in the order added.
    engine->Startup();
    engine->Shutdown();
    EXPECT_EQ(log, (std::vector<std::string>{"start a", "start b", "stop a", "stop b"}));
    engine->Free();
}

TEST(Engine, AGearHoldsANameAndAFlagAndAnswersNoInterface) {
    auto* gear = XCreate<TXGear>();
    // A new gear starts disabled.
    EXPECT_FALSE(gear->GetEnabled());
    gear->SetEnabled(true);
    EXPECT_TRUE(gear->GetEnabled());
    gear->SetName("Progress");
    EXPECT_EQ(gear->GetName(), "Progress");
    TIntf<IInterface> found(gear);
    // A plain gear answers no interface, not even IXEngine, and clears found.
    EXPECT_FALSE(gear->QueryGearInterface(IXEngine::IID, found));
    EXPECT_FALSE(found);
    gear->Free();
}

} // namespace
