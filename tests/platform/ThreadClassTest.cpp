#include "EventLoopSupport.h"
#include "Platform.Exceptions.h"
#include "Platform.ThreadClass.h"
#include "Platform.Threads.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

// Runs a script of synchronized calls, optionally until terminated.
class TScriptThread : public TThread {
public:
    int Calls = 1;
    bool UntilTerminated = false;
    std::atomic<int> OnMain{0};
    std::atomic<bool>* Destroyed = nullptr;
    // Execute uses this class's members: the thread must be over before
    // they go (the base's destructor stops it too, but only after them).
    ~TScriptThread() override {
        if (Started() && !Finished()) {
            Terminate();
            WaitFor();
        }
        if (Destroyed)
            *Destroyed = true;
    }

protected:
    void Execute() override {
        for (int i = 0; i < Calls || (UntilTerminated && !Terminated()); ++i)
            Synchronize([this] {
                if (IsMainThread())
                    ++OnMain;
            });
    }
};

class TTerminateLog : public TObject {
public:
    void Terminated(TObject* sender) {
        Sender = sender;
        OnMainThread = IsMainThread();
        ++Count;
    }
    TObject* Sender = nullptr;
    bool OnMainThread = false;
    int Count = 0;
};

TEST(ThreadClassTest, StartsSuspendedAndRunsSynchronizedCallsOnTheMainThread) {
    TScriptThread thread;
    thread.Calls = 3;
    TTerminateLog log;
    thread.OnTerminate = MethodOf<&TTerminateLog::Terminated>(&log);
    EXPECT_FALSE(thread.Started());
    EXPECT_EQ(thread.ThreadID(), 0u);
    thread.Start();
    EXPECT_NE(thread.ThreadID(), 0u);
    EXPECT_NE(thread.ThreadID(), GetCurrentThreadId());
    // WaitFor runs the pending calls itself: no event loop is needed.
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(thread.OnMain, 3);
    EXPECT_EQ(log.Count, 1);
    EXPECT_EQ(log.Sender, &thread);
    EXPECT_TRUE(log.OnMainThread);
}

TEST(ThreadClassTest, CallsAreServedByANestedEventLoop) {
    TScriptThread thread;
    thread.Calls = 5;
    TTerminateLog log;
    thread.OnTerminate = MethodOf<&TTerminateLog::Terminated>(&log);
    QEventLoop nested;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (log.Count == 1)
            nested.quit();
    });
    poll.start(5);
    QTimer::singleShot(5000, &nested, [&] { nested.exit(1); });
    thread.Start();
    EXPECT_EQ(nested.exec(), 0);
    EXPECT_EQ(thread.OnMain, 5);
    thread.WaitFor();
}

TEST(ThreadClassTest, DestroyingARunningThreadTerminatesAndWaits) {
    std::atomic<bool> destroyed{false};
    auto* thread = new TScriptThread;
    thread->UntilTerminated = true;
    thread->Destroyed = &destroyed;
    thread->Start();
    ASSERT_TRUE(RunUntil([&] { return thread->OnMain > 2; }));
    delete thread; // the worker is inside Synchronize now and then: no deadlock
    EXPECT_TRUE(destroyed);
}

TEST(ThreadClassTest, FreeOnTerminateFreesItselfAfterOnTerminate) {
    std::atomic<bool> destroyed{false};
    TTerminateLog log;
    auto* thread = new TScriptThread;
    thread->Destroyed = &destroyed;
    thread->FreeOnTerminate = true;
    thread->OnTerminate = MethodOf<&TTerminateLog::Terminated>(&log);
    thread->Start();
    ASSERT_TRUE(RunUntil([&] { return destroyed.load(); }));
    EXPECT_EQ(log.Count, 1);
}

class TRaisingThread : public TThread {
public:
    std::atomic<bool> Caught{false};

protected:
    void Execute() override {
        try {
            Synchronize([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::runtime_error&) {
            Caught = true;
        }
        throw std::logic_error("leaves Execute");
    }
};

TEST(ThreadClassTest, ExceptionsReachTheWorkerAndExecuteFailuresAreKept) {
    TRaisingThread thread;
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(thread.Caught);
    EXPECT_TRUE(thread.FatalException() != nullptr);
    EXPECT_THROW(thread.Start(), EInvalidOperation);
}

TEST(ThreadClassTest, SynchronizeOnTheMainThreadRunsAtOnce) {
    int runs = 0;
    TThread::Synchronize([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(CheckSynchronize());
}

} // namespace

namespace {

// A thread that nobody waits for may still hang in Synchronize when the
// program ends (its owner let it go and the main loop stopped): the exit
// must not wait for it.
TEST(ThreadClassDeathTest, AThreadStillWaitingForTheMainThreadDoesNotHoldUpTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto* thread = new TScriptThread;
            thread->FreeOnTerminate = true;
            thread->Start();
            // No event loop runs from here on: the thread waits for ever.
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
