// The application core: the terminating flag and its one announcement, the
// application engine's window procedure (hooks, quit, time change), the
// clock functions and the core's place as the application engine.
#include "EventLoopSupport.h"
#include "XCore.App.Clock.h"
#include "XCore.App.h"
#include "XCore.Engine.Aspects.h"
#include "XNimbra.Classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records in arrival order the class name of each notification's aspect and each window hook call
// with its message number, so a test compares one list.
class TAppLog : public TXObject {
    X_CLASS(TAppLog, TXObject)
public:
    void Handle(IXNotification* n) { Lines.emplace_back(n->GetAspect()->ClassName()); }
    void HookA(TMessage& m) { Lines.push_back("hook A " + std::to_string(m.Msg)); }
    void HookB(TMessage& m) { Lines.push_back("hook B " + std::to_string(m.Msg)); }
    // Wraps Handle and this object as a handler; tests attach and detach with it, so both calls
    // name the same method and object.
    [[nodiscard]] TXNotificationHandler H() { return MethodOf<&TAppLog::Handle>(this); }
    std::vector<std::string> Lines;
};

// A core of the test's own, so that its flag starts false.
class AppCoreFixture : public ::testing::Test {
protected:
    // AttachAll makes Log hear every aspect this core's engine announces, whatever its class.
    void SetUp() override {
        Core.reset(XCreate<TXTVCoreApp>());
        Core->AppEngine()->AttachAll(Log.H());
    }
    std::unique_ptr<TXTVCoreApp> Core;
    TAppLog Log;
};

// The second call finds the flag already set, so the log holds a single TXAppTerminatedAspect.
TEST_F(AppCoreFixture, TerminateApplicationTwiceAnnouncesOnce) {
    EXPECT_FALSE(Core->Terminating());
    Core->TerminateApplication();
    EXPECT_TRUE(Core->Terminating());
    Core->TerminateApplication();
    EXPECT_TRUE(Core->Terminating());
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"TXAppTerminatedAspect"}));
}

TEST_F(AppCoreFixture, TheQuitMessageTerminatesTheApplication) {
    // The quit is posted before the loop starts, so RunApplication returns at once with its exit
    // code 3.
    PostQuitMessage(3);
    EXPECT_EQ(RunApplication(), 3);
    EXPECT_TRUE(Core->Terminating());
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"TXAppTerminatedAspect"}));
    ResetTerminatingForTests(); // the quit reached the process's core too
}

TEST_F(AppCoreFixture, TheTimeChangeMessageIsAnnouncedAtOnce) {
    EXPECT_TRUE(PostMessage(Core->AppEngine()->GetWindowHandle(), WM_TIMECHANGE, 0, 0));
    // Posting only queues the message; RunUntil pumps until the engine's window procedure has
    // turned it into an announcement.
    ASSERT_TRUE(RunUntil([&] { return !Log.Lines.empty(); }));
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"TXSystemTimeChangedAspect"}));
}

TEST_F(AppCoreFixture, WindowHooksSeeEveryMessageFirstInListOrder) {
    TXAppEngine* engine = Core->AppEngine();
    engine->WindowHooks().Add(MethodOf<&TAppLog::HookA>(&Log));
    engine->WindowHooks().Add(MethodOf<&TAppLog::HookB>(&Log));
    engine->Post(XNotification(new TXActionAspect(1)).Get());
    // The engine wakes itself with XEngineWakeMessage; both hooks see it in the order added,
    // before the drain delivers the action to the log.
    ASSERT_TRUE(RunUntil([&] { return Log.Lines.size() == 3; }));
    const std::string wake = std::to_string(XEngineWakeMessage);
    EXPECT_EQ(Log.Lines,
              (std::vector<std::string>{"hook A " + wake, "hook B " + wake, "TXActionAspect"}));
    // A plain WM_USER sent straight to the window also passes the hooks, and the send returns 0.
    EXPECT_EQ(SendMessage(engine->GetWindowHandle(), WM_USER, 0, 0), 0);
    EXPECT_EQ(Log.Lines.back(), "hook B " + std::to_string(WM_USER));
}

TEST_F(AppCoreFixture, TheEngineWatchesTheSystemClock) {
    EXPECT_TRUE(Core->AppEngine()->WatchesSystemTime());
}

TEST_F(AppCoreFixture, FindGearOnTheApplicationEngineAnswersNil) {
    EXPECT_FALSE(Core->AppEngine()->FindGear("Progress"));
    EXPECT_FALSE(GetAppEngine()->FindGear(""));
}

TEST_F(AppCoreFixture, TheClockFunctionsReadTheSystemClock) {
    const TDateTime now = Core->NowLocal();
    // 1/86400 of a day is one second.
    EXPECT_NEAR(now, ClockNowLocal(), 1.0 / 86400);
    EXPECT_NEAR(Core->NowUTC(), ClockNowUTC(), 1.0 / 86400);
    EXPECT_EQ(Core->Today(), std::trunc(Core->NowLocal()));
    const TDateTime time = Core->TimeOfDay();
    EXPECT_GE(time, 0.0);
    EXPECT_LT(time, 1.0);
    uint32_t ticks = 0;
    Core->StartTicks(ticks);
    // The bounds take ticks as milliseconds, with room below 20 for a coarse system timer and
    // above it for a slow machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Core->ElapsedTicks(ticks);
    EXPECT_GE(ticks, 15u);
    EXPECT_LT(ticks, 5000u);
}

// --- The process's core ----------------------------------------------------

TEST(ApplicationCore, TheUnitCreatesTheCoreAndItsEngineIsTheApplicationEngine) {
    // These tests use the process's own core, not one of their own, so they must undo what they
    // change.
    ASSERT_NE(ApplicationCore(), nullptr);
    TXAppEngine* engine = GetAppEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine, ApplicationCore()->AppEngine());
    EXPECT_TRUE(IsWindow(engine->GetWindowHandle()));
    EXPECT_EQ(ApplicationEngine(), static_cast<IXEngine*>(engine));
    // A component created with no owner takes the application engine for its observable.
    auto* component = new TXObservableComponent(nullptr);
    EXPECT_EQ(component->Observable()->GetEngine(), static_cast<IXEngine*>(engine));
    delete component;
}

TEST(ApplicationCore, TheFreeFunctionsReadAndSetTheCoresFlagOnce) {
    TAppLog log;
    GetAppEngine()->AttachAll(log.H());
    EXPECT_FALSE(Terminating());
    TerminateApplication();
    // TerminateApplication announces; SetTerminating on a flag already set adds nothing to the
    // log.
    SetTerminating();
    EXPECT_TRUE(ApplicationCore()->Terminating());
    bool seenElsewhere = false;
    // The flag is read on another thread too, so it is shared by the whole process.
    std::thread([&] { seenElsewhere = Terminating(); }).join();
    EXPECT_TRUE(seenElsewhere);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"TXAppTerminatedAspect"}));
    // Clearing the flag lets later tests start from a running application.
    ResetTerminatingForTests();
    EXPECT_FALSE(Terminating());
    // log dies with this test, so it must leave the process's engine before then.
    GetAppEngine()->DetachHandler(log.H());
}

TEST(ApplicationCore, ApplicationCommandsPostedFromAnotherThreadArriveOnTheMainThread) {
    TAppLog log;
    GetAppEngine()->Attach(ClassOf<TXActionAspect>(), log.H());
    // Post is called off the main thread; RunUntil on this thread pumps the engine's window, where
    // the notification is delivered.
    std::thread([] {
        GetAppEngine()->Post(XNotification(new TXActionAspect(XActionCheckUpdates)).Get());
    }).join();
    ASSERT_TRUE(RunUntil([&] { return log.Lines.size() == 1; }));
    GetAppEngine()->DetachHandler(log.H());
}

} // namespace
