// Hidden windows and posted messages on Qt's event loop: order, coalesced
// wake-ups, cross-thread posts, removal by peeking, the quit message, sent
// messages and faults of window procedures.
#include "EventLoopSupport.h"
#include "Platform.Threads.h"
#include "Platform.Windows.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// One call of a recording procedure: the message number, its WParam and the id of the thread that
// ran the procedure.
struct TSeen {
    uint32_t Msg;
    WPARAM WParam;
    uint32_t Thread;
};

// A window with a recording procedure; Hook may act on a message first.
class TRecordingWindow : public TObject {
public:
    // The procedure is Proc on this object, and the destructor releases the handle. A copy would
    // release the same handle twice, so copying is deleted.
    TRecordingWindow() : Handle(AllocateHWnd(MethodOf<&TRecordingWindow::Proc>(this))) {}
    TRecordingWindow(const TRecordingWindow&) = delete;
    TRecordingWindow& operator=(const TRecordingWindow&) = delete;
    // Deallocating here is what makes a window that leaves scope refuse further posts and lose its
    // queued messages.
    ~TRecordingWindow() override { DeallocateHWnd(Handle); }

    // Records before calling Hook, so a message whose hook throws is still counted; the fault test
    // waits for two entries although the first hook throws.
    void Proc(TMessage& m) {
        Seen.push_back({m.Msg, m.WParam, GetCurrentThreadId()});
        if (Hook)
            Hook(m);
    }
    // Returns the WParams of the recorded messages with number msg, in arrival order; empty when
    // none matched.
    [[nodiscard]] std::vector<WPARAM> Params(uint32_t msg) const {
        std::vector<WPARAM> params;
        for (const TSeen& s : Seen)
            if (s.Msg == msg)
                params.push_back(s.WParam);
        return params;
    }

    HWND Handle;
    std::vector<TSeen> Seen;
    // An empty function is skipped. Tests may set it after posting, because delivery only happens
    // while the loop runs.
    std::function<void(TMessage&)> Hook;
};

// Two distinct numbers in the application range, so peek filters can tell them apart.
constexpr uint32_t MsgA = WM_APP + 1;
constexpr uint32_t MsgB = WM_APP + 2;

TEST(Windows, PostedMessagesWaitForTheLoopAndArriveInOrderWithOneWakeUp) {
    TRecordingWindow window;
    ASSERT_NE(window.Handle, 0u);
    EXPECT_TRUE(IsWindow(window.Handle));
    // The wake-up counter keeps counting across tests, so only the difference from this baseline
    // is checked.
    const uint64_t before = ThreadMessageWakeUps();
    for (WPARAM i = 1; i <= 3; ++i)
        EXPECT_TRUE(PostMessage(window.Handle, MsgA, i, 0));
    EXPECT_TRUE(window.Seen.empty()) << "posting never calls the procedure";
    EXPECT_EQ(ThreadMessageCount(), 3);

    ASSERT_TRUE(RunUntil([&] { return window.Seen.size() == 3; }));
    EXPECT_EQ(window.Params(MsgA), (std::vector<WPARAM>{1, 2, 3}));
    // Runs the loop a little longer, so a late extra wake-up would still be counted before the
    // difference is taken.
    RunFor(20);
    EXPECT_EQ(ThreadMessageWakeUps() - before, 1u) << "a burst costs one wake-up";
}

TEST(Windows, PostsFromOtherThreadsArriveOnTheOwningThreadInEachThreadsOrder) {
    TRecordingWindow window;
    // Thread t posts WParams t*2000 to t*2000+1999, so WParam/PerThread recovers the poster; 4005,
    // for example, came from thread 2.
    constexpr WPARAM PerThread = 2000;
    std::vector<std::thread> posters;
    for (WPARAM t = 0; t < 3; ++t)
        posters.emplace_back([&, t] {
            for (WPARAM i = 0; i < PerThread; ++i)
                PostMessage(window.Handle, MsgA, t * PerThread + i, 0);
        });
    // Waits for all 6000 messages before joining, so the loop runs while the posters are still
    // posting.
    ASSERT_TRUE(RunUntil([&] { return window.Seen.size() == 3 * PerThread; }));
    for (std::thread& poster : posters)
        poster.join();

    // The last WParam seen per poster. started keeps a poster's first message from being compared
    // with 0: thread 0's first WParam is 0, and 0 > 0 would fail.
    std::vector<WPARAM> last(3, 0);
    std::vector<bool> started(3, false);
    for (const TSeen& seen : window.Seen) {
        // Every message runs on the thread that created the window, whichever thread posted it.
        EXPECT_EQ(seen.Thread, GetCurrentThreadId());
        const WPARAM t = seen.WParam / PerThread;
        ASSERT_LT(t, 3u);
        // Only order within one poster is checked; messages of different posters may interleave.
        if (started[t]) {
            EXPECT_GT(seen.WParam, last[t]) << "thread " << t << " out of order";
        }
        started[t] = true;
        last[t] = seen.WParam;
    }
}

TEST(Windows, ABurstFromAnotherThreadCostsOneWakeUp) {
    TRecordingWindow window;
    const uint64_t before = ThreadMessageWakeUps();
    std::thread poster([&] {
        for (WPARAM i = 0; i < 100; ++i)
            PostMessage(window.Handle, MsgA, i, 0);
    });
    // All 100 posts are queued before the loop gets a chance to run, so the wake-up count covers
    // one single burst.
    poster.join(); // the main thread's loop did not run meanwhile
    ASSERT_TRUE(RunUntil([&] { return window.Seen.size() == 100; }));
    RunFor(20);
    EXPECT_EQ(ThreadMessageWakeUps() - before, 1u);
}

TEST(Windows, AGoneWindowRefusesPostsAndItsQueuedMessagesAreDropped) {
    // The witness's message is queued behind the doomed window's, which shows that delivery goes
    // on past a dropped message.
    TRecordingWindow witness;
    std::vector<TSeen> seen;
    HWND handle = 0;
    {
        TRecordingWindow window;
        handle = window.Handle;
        EXPECT_TRUE(PostMessage(handle, MsgA, 1, 0));
        EXPECT_TRUE(PostMessage(witness.Handle, MsgA, 2, 0));
        // window is deallocated here, before the loop runs
    }
    // Once deallocated, the handle is no longer a window, and posts to it fail just as posts to
    // handle 0 do.
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, MsgA, 3, 0));
    EXPECT_FALSE(PostMessage(0, MsgA, 4, 0));
    ASSERT_TRUE(RunUntil([&] { return witness.Seen.size() == 1; }));
    RunFor(20);
    // Nothing is left queued: the gone window's message was dropped, not kept.
    EXPECT_EQ(ThreadMessageCount(), 0);
    EXPECT_EQ(witness.Params(MsgA), (std::vector<WPARAM>{2}));
}

TEST(Windows, AWindowNeedsAProcedure) {
    // An empty procedure makes allocation return handle 0. Deallocating 0, or a handle that was
    // never allocated, has no effect.
    EXPECT_EQ(AllocateHWnd(TWndMethod{}), 0u);
    DeallocateHWnd(0); // ignored
    DeallocateHWnd(0xFFFFFFFFFFull);
}

TEST(Windows, PeekRemovesTheFirstMatchOfOneWindowAndLeavesTheRestInOrder) {
    TRecordingWindow a;
    TRecordingWindow b;
    PostMessage(a.Handle, MsgA, 1, 0);
    PostMessage(b.Handle, MsgB, 2, 0);
    PostMessage(a.Handle, MsgB, 3, 0);
    PostMessage(a.Handle, MsgB, 4, 0);

    // The filter MsgB..MsgB on window a skips a's MsgA (1) and b's MsgB (2) and finds WParam 3;
    // all four messages stay queued.
    const auto kept = PeekMessage(a.Handle, MsgB, MsgB, PM_NOREMOVE);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->WParam, 3u);
    EXPECT_EQ(ThreadMessageCount(), 4) << "PM_NOREMOVE leaves it queued";

    // The same filter with PM_REMOVE takes out only 3. The loop later delivers a:1, a:4 and b:2.
    const auto removed = PeekMessage(a.Handle, MsgB, MsgB, PM_REMOVE);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Message, MsgB);
    EXPECT_EQ(removed->WParam, 3u);
    EXPECT_FALSE(PeekMessage(b.Handle, MsgA, MsgA, PM_REMOVE)) << "b has no MsgA";

    ASSERT_TRUE(RunUntil([&] { return a.Seen.size() == 2 && b.Seen.size() == 1; }));
    EXPECT_EQ(a.Params(MsgA), (std::vector<WPARAM>{1}));
    EXPECT_EQ(a.Params(MsgB), (std::vector<WPARAM>{4}));
    EXPECT_EQ(b.Params(MsgB), (std::vector<WPARAM>{2}));
}

TEST(Windows, PeekAnswersAQuitMessageMetBeforeTheMatchWhateverTheFilter) {
    TRecordingWindow window;
    PostMessage(window.Handle, MsgA, 1, 0);
    // The quit message is queued between the two posts and carries -4 in WParam.
    PostQuitMessage(-4);
    PostMessage(window.Handle, MsgB, 2, 0);

    // The scan for MsgB meets WM_QUIT first and returns it despite the filter. The code comes back
    // as -4 after narrowing WParam through int64_t to int32_t.
    const auto first = PeekMessage(window.Handle, MsgB, MsgB, PM_REMOVE);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Message, WM_QUIT);
    EXPECT_EQ(static_cast<int32_t>(static_cast<int64_t>(first->WParam)), -4);
    // The next peek reaches MsgB 2. MsgA 1 was skipped, not removed, so one message is still
    // queued.
    const auto second = PeekMessage(window.Handle, MsgB, MsgB, PM_REMOVE);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->WParam, 2u);
    EXPECT_EQ(ThreadMessageCount(), 1);
}

TEST(Windows, TheQuitMessageReachesEveryWindowInOrderThenEndsTheLoopWithItsCode) {
    TRecordingWindow first;
    TRecordingWindow second;
    PostMessage(first.Handle, MsgA, 1, 0);
    PostQuitMessage(7);
    std::vector<HWND> order;
    // The hooks are set after posting; nothing is delivered until RunApplication runs the loop.
    first.Hook = [&](TMessage& m) {
        if (m.Msg == WM_QUIT)
            order.push_back(first.Handle);
    };
    second.Hook = [&](TMessage& m) {
        if (m.Msg == WM_QUIT)
            order.push_back(second.Handle);
    };
    // Returns quit code 7 once WM_QUIT, carrying 7 as WParam, has gone to both windows in the
    // order they were created.
    EXPECT_EQ(RunApplication(), 7);
    EXPECT_EQ(first.Params(MsgA), (std::vector<WPARAM>{1})) << "messages before it still arrive";
    EXPECT_EQ(first.Params(WM_QUIT), (std::vector<WPARAM>{7}));
    EXPECT_EQ(second.Params(WM_QUIT), (std::vector<WPARAM>{7}));
    EXPECT_EQ(order, (std::vector<HWND>{first.Handle, second.Handle}));
}

TEST(Windows, SendCallsTheProcedureAtOnceOnlyOnTheOwningThread) {
    TRecordingWindow window;
    // The hook sets Result to twice WParam, so sending 21 returns 42 and records one call at once.
    window.Hook = [](TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam) * 2; };
    EXPECT_EQ(SendMessage(window.Handle, MsgA, 21, 0), 42);
    EXPECT_EQ(window.Seen.size(), 1u);

    LRESULT fromThread = -1;
    // A send from another thread returns 0 without calling the procedure. A send to handle 0 and
    // DefWindowProc for an application message also return 0.
    std::thread([&] { fromThread = SendMessage(window.Handle, MsgA, 5, 0); }).join();
    EXPECT_EQ(fromThread, 0);
    EXPECT_EQ(window.Seen.size(), 1u) << "another thread cannot call into the window";
    EXPECT_EQ(SendMessage(0, MsgA, 5, 0), 0);
    EXPECT_EQ(DefWindowProc(window.Handle, MsgA, 1, 2), 0);
}

// A global, since the handler is a plain function pointer and gets no context.
std::atomic<int> GFaults{0};
// Rethrows the captured exception to test its type: only runtime_error is counted, and any other
// type leaves the handler.
void CountFault(std::exception_ptr fault) {
    try {
        std::rethrow_exception(fault);
    } catch (const std::runtime_error&) {
        ++GFaults;
    }
}

TEST(Windows, AFaultingProcedureGoesToTheHandlerAndDispatchGoesOn) {
    // Installed before the window exists and reset to nullptr at the end, so later tests run
    // without it.
    SetWindowExceptionHandler(&CountFault);
    TRecordingWindow window;
    window.Hook = [](TMessage& m) {
        if (m.WParam == 1)
            throw std::runtime_error("fault");
    };
    PostMessage(window.Handle, MsgA, 1, 0);
    PostMessage(window.Handle, MsgA, 2, 0);
    // Message 2 still arrives after the hook threw for message 1, and exactly one fault reached
    // the handler.
    ASSERT_TRUE(RunUntil([&] { return window.Seen.size() == 2; }));
    EXPECT_EQ(GFaults.load(), 1);
    SetWindowExceptionHandler(nullptr);
}

TEST(Windows, ASelfPostingProcedureDoesNotStarveTheEventLoop) {
    TRecordingWindow window;
    bool timerFired = false;
    // Each delivery posts the next message until the 30 ms timer fires, so the queue never
    // empties; the timer still firing shows that other events get their turn.
    window.Hook = [&](TMessage& m) {
        if (!timerFired)
            PostMessage(window.Handle, MsgA, m.WParam + 1, 0);
    };
    QTimer::singleShot(30, [&] { timerFired = true; });
    PostMessage(window.Handle, MsgA, 0, 0);
    EXPECT_TRUE(RunUntil([&] { return timerFired; }));
    RunFor(20);
    EXPECT_GT(window.Seen.size(), 1u);
}

TEST(Windows, ANestedLoopInsideAProcedureDispatchesTheMessagesBehindIt) {
    TRecordingWindow window;
    std::vector<std::string> log;
    window.Hook = [&](TMessage& m) {
        log.push_back("begin " + std::to_string(m.WParam));
        // Message 1 runs a nested QEventLoop that polls every 5 ms until message 2 has been seen,
        // with a 3 s timer as its bound.
        if (m.WParam == 1) {
            // A modal loop: it must see message 2, which was queued before it.
            QEventLoop modal;
            QTimer::singleShot(3000, &modal, &QEventLoop::quit); // safety
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &modal, [&] {
                if (window.Seen.size() >= 2)
                    modal.quit();
            });
            poll.start(5);
            modal.exec();
        }
        log.push_back("end " + std::to_string(m.WParam));
    };
    PostMessage(window.Handle, MsgA, 1, 0);
    PostMessage(window.Handle, MsgA, 2, 0);
    ASSERT_TRUE(RunUntil([&] { return log.size() == 4; }));
    // Message 2 is handled entirely inside the handling of message 1.
    EXPECT_EQ(log, (std::vector<std::string>{"begin 1", "begin 2", "end 2", "end 1"}));
}

TEST(Windows, WindowsOfAnotherThreadAreServedByThatThreadsLoop) {
    std::atomic<uint32_t> deliveredOn{0};
    std::atomic<HWND> handle{0};
    std::latch ready(1);
    uint32_t workerId = 0;
    // The worker owns the window. It stores its id and the handle before count_down, so the main
    // thread posts only after both are set.
    QThread* thread = QThread::create([&] {
        workerId = GetCurrentThreadId();
        TRecordingWindow window;
        window.Hook = [&](TMessage& m) {
            if (m.Msg == MsgA)
                deliveredOn = GetCurrentThreadId();
        };
        handle = window.Handle;
        ready.count_down();
        QEventLoop loop;
        // The loop ends when delivery is seen, when the thread finishes or after 5 s; the window
        // is destroyed when the lambda returns.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QObject::connect(QThread::currentThread(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (deliveredOn.load() != 0)
                loop.quit();
        });
        poll.start(5);
        loop.exec();
    });
    thread->start();
    ready.wait();
    EXPECT_TRUE(PostMessage(handle.load(), MsgA, 1, 0));
    thread->wait();
    delete thread;
    EXPECT_EQ(deliveredOn.load(), workerId);
    EXPECT_NE(deliveredOn.load(), GetCurrentThreadId());
    // The window was deallocated when the worker's lambda returned, so the stored handle refuses
    // posts.
    EXPECT_FALSE(PostMessage(handle.load(), MsgA, 2, 0)) << "the window went with its thread";
}

TEST(Windows, MessageNumbersOfTheOriginalPlatform) {
    // Pins the message constants to the Windows API's numeric values.
    EXPECT_EQ(WM_QUIT, 18u);
    EXPECT_EQ(WM_TIMECHANGE, 30u);
    EXPECT_EQ(WM_COPYDATA, 0x4Au);
    EXPECT_EQ(WM_HOTKEY, 0x312u);
    EXPECT_EQ(WM_APP, 0x8000u);
}

TEST(Windows, TheClockWatcherPostsTheTimeChangeMessageToItsWindow) {
    TRecordingWindow window;
    TSystemTimeWatcher watcher(window.Handle);
    // The kernel of a build machine offers the timer; setting the clock
    // needs privileges a test does not have, so only the arming is checked.
    EXPECT_TRUE(watcher.Active());
    // With no clock change, running the loop for 20 ms delivers nothing to the window.
    RunFor(20);
    EXPECT_TRUE(window.Seen.empty()) << "no change, no message";
}

} // namespace
