// The platform's application object: one-shot timers (run once, cancel,
// freed unfired at the end), exceptions from window procedures, the
// minimised state and the idle feed.
#include "EventLoopSupport.h"
#include "Platform.Application.h"
#include "Platform.Units.h"
#include "Platform.Windows.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records each callback it receives as a line of text, so a test can compare the whole sequence at
// once; Idle only counts calls, because the idle feed may fire any number of times.
class TRecorder : public TObject {
    X_CLASS(TRecorder, TObject)
public:
    std::vector<std::string> Lines;
    void Notify(TObject*) { Lines.emplace_back("notify"); }
    // Rethrows the captured exception to read its message; only std::exception types are caught,
    // and the tests expect only runtime errors to reach it.
    void Error(TObject*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Lines.push_back(std::string("error ") + e.what());
        }
    }
    void Idle(TObject*, bool&) { ++Idles; }
    void Message(TMsg& message, bool& handled) {
        Lines.push_back("message " + std::to_string(message.Message));
        // Only message 1 is marked handled, so ProcessMessage can be seen passing the hook's
        // answer back: 1 gives true, 2 gives false.
        handled = message.Message == 1;
    }
    int Idles = 0;
};

} // namespace

// The 40 ms timer is started before the 10 ms one, so the expected order {10, 40} shows that
// firing follows the interval, not the order of starting.
TEST(Application, AOneShotTimerRunsOnceOnTheLoopInIntervalOrder) {
    TApplication application;
    std::vector<int> order;
    application.StartOneShot(40, [&] { order.push_back(40); });
    const TOneShotId id = application.StartOneShot(10, [&] { order.push_back(10); });
    // Nothing has run yet, so StartOneShot only schedules its action.
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(application.OneShotPending(id));
    ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
    // Keeps the loop running after both timers have fired, to show that neither fires a second
    // time.
    RunFor(60);
    EXPECT_EQ(order, (std::vector<int>{10, 40}));
    EXPECT_FALSE(application.OneShotPending(id));
    // A fired timer no longer counts as pending, so none are left.
    EXPECT_EQ(application.PendingOneShots(), 0u);
}

TEST(Application, ACancelledTimerIsFreedWithoutRunning) {
    TApplication application;
    int ran = 0;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    const TOneShotId id = application.StartOneShot(10, [&ran, token] { ++ran; });
    token.reset(); // the action holds the last reference
    EXPECT_TRUE(application.CancelOneShot(id));
    // The token expires as soon as CancelOneShot returns, so cancelling destroys the action and
    // its captures at once, not later on the loop.
    EXPECT_TRUE(watch.expired());
    // A second cancel of the same id returns false because the id is no longer pending.
    EXPECT_FALSE(application.CancelOneShot(id));
    RunFor(40);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(application.StartOneShot(10, {}), 0u); // nothing to run
}

TEST(Application, PendingTimersAreFreedUnfiredWithTheApplicationObject) {
    int ran = 0;
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    {
        TApplication application;
        application.StartOneShot(10, [&ran, token] { ++ran; });
        token.reset();
        // While the application lives, its pending timer's action keeps the token alive.
        EXPECT_FALSE(watch.expired());
    }
    // Destroying the application freed the unfired action; the loop run after it shows the action
    // never runs later.
    EXPECT_TRUE(watch.expired());
    RunFor(40);
    EXPECT_EQ(ran, 0);
}

TEST(Application, ExceptionsFromWindowProceduresGoToOnExceptionAndNeverEndTheProgram) {
    // The test goes through the global Application() instead of a local object, and relies on this
    // unit sequence for that.
    TUnitSequence units{std::vector<TUnit>{PlatformApplicationUnit}};
    TRecorder recorder;
    // Throws for every message: a runtime_error for WM_USER and EAbort for any other.
    struct TFaulty : TObject {
        void Proc(TMessage& message) {
            if (message.Msg == WM_USER)
                throw std::runtime_error("boom");
            throw EAbort("quiet");
        }
    } faulty;
    const HWND window = AllocateHWnd(MethodOf<&TFaulty::Proc>(&faulty));
    PostMessage(window, WM_USER, 0, 0); // no handler: dropped
    // The first message is processed before OnException is set, so its "boom" never reaches the
    // recorder.
    RunFor(20);
    Application()->OnException = MethodOf<&TRecorder::Error>(&recorder);
    PostMessage(window, WM_USER + 1, 0, 0); // EAbort: silent
    PostMessage(window, WM_USER, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return !recorder.Lines.empty(); }));
    // After the first report arrives, the loop runs on so that any extra report would show up; a
    // single "error boom" proves the EAbort was not reported.
    RunFor(20);
    EXPECT_EQ(recorder.Lines, std::vector<std::string>{"error boom"});
    // A timer's action that throws goes the same way.
    Application()->StartOneShot(1, [] { throw std::runtime_error("late"); });
    // An exception thrown by a timer action arrives as the recorder's second line.
    ASSERT_TRUE(RunUntil([&] { return recorder.Lines.size() == 2; }));
    EXPECT_EQ(recorder.Lines.back(), "error late");
    DeallocateHWnd(window);
}

// Restore while not minimised and a repeated Minimize both do nothing, so each event fires exactly
// once.
TEST(Application, MinimiseAndRestoreFireOnceEach) {
    TApplication application;
    TRecorder minimized;
    TRecorder restored;
    application.OnMinimize = MethodOf<&TRecorder::Notify>(&minimized);
    application.OnRestore = MethodOf<&TRecorder::Notify>(&restored);
    application.Restore(); // not minimised: nothing
    application.Minimize();
    application.Minimize();
    EXPECT_TRUE(application.Minimized());
    application.Restore();
    EXPECT_FALSE(application.Minimized());
    EXPECT_EQ(minimized.Lines.size(), 1u);
    EXPECT_EQ(restored.Lines.size(), 1u);
}

TEST(Application, TheLoopFeedsOnIdleWhenItGoesToWait) {
    TApplication application;
    TRecorder recorder;
    application.OnIdle = MethodOf<&TRecorder::Idle>(&recorder);
    // A loop that really waits (processEvents with a time limit never does).
    QEventLoop loop;
    // The timer quits the loop after 50 ms; until then exec blocks and the loop really waits, so
    // OnIdle must have been called at least once.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GT(recorder.Idles, 0);
}

TEST(Application, ProcessMessageAsksTheHook) {
    TApplication application;
    TMsg message{1, 0, 0};
    EXPECT_FALSE(application.ProcessMessage(message)); // no hook
    TRecorder recorder;
    application.OnMessage = MethodOf<&TRecorder::Message>(&recorder);
    // The hook's handled flag becomes the return value, and the hook is called whether or not it
    // handles the message.
    EXPECT_TRUE(application.ProcessMessage(message));
    message.Message = 2;
    EXPECT_FALSE(application.ProcessMessage(message));
    EXPECT_EQ(recorder.Lines, (std::vector<std::string>{"message 1", "message 2"}));
}

TEST(Application, ShowsTheHintOnlyWhenItChanges) {
    TApplication application;
    TRecorder recorder;
    application.OnHint = MethodOf<&TRecorder::Notify>(&recorder);
    application.SetHint("a");
    application.SetHint("a");
    application.SetHint("");
    // "a", "a", "" gives two notifications: the repeated "a" is skipped, and clearing to an empty
    // hint counts as a change.
    EXPECT_EQ(recorder.Lines.size(), 2u);
}
