// The standard worker: termination and cancellation with their
// notifications, the shared null progress, counted workers and the
// forwarding of progress announcements.
#include "EventLoopSupport.h"
#include "Platform.Threads.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Worker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Writes every notification it receives, with the worker's state at that
// moment, into a log.
class TWorkerLog : public TXObject {
    X_CLASS(TWorkerLog, TXObject)
public:
    // Notes the aspect's class name, then the caption and error code for an operation-terminated
    // aspect, and then the sending worker's state when the notification arrives. Hook runs after
    // the line is stored, so a throwing hook still leaves the line in the log.
    void Handle(IXNotification* n) {
        std::string line(n->GetAspect()->ClassName());
        if (auto* ended = dynamic_cast<TXOperationTerminatedAspect*>(n->GetAspect()))
            line += " " + ended->Caption + " " + std::to_string(ended->Error.Code);
        if (auto* worker = dynamic_cast<IXWorker*>(n->GetSender()))
            line += worker->GetTerminated() ? " [terminated]" : " [running]";
        Lines.push_back(line);
        if (Hook)
            Hook(n);
    }
    [[nodiscard]] TXNotificationHandler H() { return MethodOf<&TWorkerLog::Handle>(this); }
    std::vector<std::string> Lines;
    std::function<void(IXNotification*)> Hook;
};

const std::string OperationEnded = "TXOperationTerminatedAspect";
// The task-terminated notification is always logged with the worker already terminated.
const std::string TaskEnded = "TXTaskTerminatedAspect [terminated]";

class WorkerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Worker.reset(XCreate<TXCustomWorker>());
        // AttachAll subscribes the log to every aspect the worker announces.
        Worker->AttachAll(Log.H());
    }
    std::unique_ptr<TXCustomWorker> Worker;
    TWorkerLog Log;
};

TEST_F(WorkerFixture, ANewWorkerRunsWithoutErrorOnTheSharedNullProgress) {
    EXPECT_FALSE(Worker->GetTerminated());
    EXPECT_FALSE(Worker->GetCancelled());
    EXPECT_EQ(Worker->GetError().Code, 0);
    EXPECT_EQ(Worker->GetError().Message, "");
    std::unique_ptr<TXCustomWorker> other(XCreate<TXCustomWorker>());
    ASSERT_NE(Worker->GetProgress(), nullptr);
    // Every worker created without a progress of its own gets the same EmptyProgress object.
    EXPECT_EQ(Worker->GetProgress(), EmptyProgress());
    EXPECT_EQ(other->GetProgress(), Worker->GetProgress());
}

TEST_F(WorkerFixture, TerminateThenCancelEndsCancelledAfterThreeNotifications) {
    Worker->SetCaption("Copy");
    Worker->Terminate(TXErrorData::Build(5, 2, "disk full"));
    EXPECT_TRUE(Worker->GetTerminated());
    EXPECT_FALSE(Worker->GetCancelled());
    EXPECT_EQ(Worker->GetError().SubCode, 2);
    EXPECT_EQ(Worker->GetError().Message, "disk full");
    // Terminate sends an operation-terminated notification and then a task-terminated one. Cancel
    // on the already terminated worker sends a second task-terminated notification and replaces
    // the error with code 1 and an empty message.
    Worker->Cancel();

    EXPECT_EQ(Worker->GetError().Code, 1);
    EXPECT_EQ(Worker->GetError().Message, "") << "the earlier error is overwritten";
    EXPECT_TRUE(Worker->GetCancelled());
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{OperationEnded + " Copy 5 [terminated]",
                                                   TaskEnded, TaskEnded}));
}

TEST_F(WorkerFixture, AfterCancelATerminateChangesNothing) {
    Worker->Cancel();
    // Cancel alone sends only the task-terminated notification; the Terminate that follows adds
    // nothing and keeps code 1.
    Worker->Terminate(TXErrorData::Build(5, 0, {}));
    EXPECT_EQ(Worker->GetError().Code, 1);
    EXPECT_TRUE(Worker->GetCancelled());
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{TaskEnded}));
}

TEST_F(WorkerFixture, ASecondTerminateIsIgnoredAndTheFirstErrorStands) {
    Worker->Terminate(TXErrorData::Build(5, 0, {}));
    Worker->Terminate(TXErrorData::Build(6, 0, {}));
    EXPECT_EQ(Worker->GetError().Code, 5);
    // The first Terminate produced the two notifications, and the second produced none.
    EXPECT_EQ(Log.Lines.size(), 2u);
}

TEST_F(WorkerFixture, ResetLeadsBackToRunningAndKeepsTheBlock) {
    TXErrorData error = TXErrorData::Build(5, 1, "x");
    error.Block[4] = 77;
    Worker->Terminate(error);
    Worker->Reset();
    EXPECT_FALSE(Worker->GetTerminated());
    EXPECT_FALSE(Worker->GetCancelled());
    EXPECT_EQ(Worker->GetError().Code, 0);
    EXPECT_EQ(Worker->GetError().Message, "");
    // Reset clears the code and the message but leaves Block, so the 77 written before Terminate
    // is still there.
    EXPECT_EQ(Worker->GetError().Block[4], 77u) << "clearing leaves the block";
    Worker->Cancel();
    Worker->Reset();
    EXPECT_FALSE(Worker->GetCancelled());
}

// Records what it saw when DoTerminate ran.
class THookedWorker : public TXCustomWorker {
    X_CLASS(THookedWorker, TXCustomWorker)
public:
    explicit THookedWorker(std::vector<std::string>& log) : FLog(log) {}

protected:
    void DoTerminate() override {
        // Writes into the same vector as the observer, so the order of this hook and the
        // notifications can be checked together.
        FLog.push_back("DoTerminate " + std::to_string(GetError().Code) +
                       (GetTerminated() ? " [terminated]" : " [running]"));
    }

private:
    std::vector<std::string>& FLog;
};

TEST(Worker, DoTerminateRunsAfterTheStateIsSetAndBeforeAnyNotification) {
    TWorkerLog log;
    std::unique_ptr<THookedWorker> worker(XCreate<THookedWorker>(log.Lines));
    worker->AttachAll(log.H());
    worker->Terminate(TXErrorData::Build(4, 0, {}));
    worker->Cancel();
    // The empty caption leaves two spaces before the code. Cancel runs DoTerminate again, now with
    // code 1, and then sends only a task-terminated notification.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"DoTerminate 4 [terminated]",
                                                   OperationEnded + "  4 [terminated]", TaskEnded,
                                                   "DoTerminate 1 [terminated]", TaskEnded}));
}

TEST_F(WorkerFixture, AnObserverFaultReachesTheCallerWithTheWorkerTerminated) {
    Log.Hook = [](IXNotification*) { throw std::runtime_error("observer"); };
    // The observer's exception leaves Cancel, but the cancelled state was set before the
    // notification was sent.
    EXPECT_THROW(Worker->Cancel(), std::runtime_error);
    EXPECT_TRUE(Worker->GetCancelled());
}

// A counted worker that reports its end.
class TCountedWorker : public TXCustomWorker {
    X_CLASS(TCountedWorker, TXCustomWorker)
public:
    // RefCounted lets interface references decide the worker's lifetime; the destructor sets the
    // caller's flag so the test can see when that happens.
    explicit TCountedWorker(bool& freed) : TXCustomWorker(nullptr, RefCounted), FFreed(freed) {}
    ~TCountedWorker() override { FFreed = true; }

private:
    bool& FFreed;
};

TEST(Worker, ACountedWorkerLivesAsLongAsItsReferencesAndLeavesTheProgress) {
    auto* progress = dynamic_cast<TXObservable*>(EmptyProgress());
    ASSERT_NE(progress, nullptr);
    const int32_t observersBefore = progress->Observers().Count();
    bool freed = false;
    {
        TIntf<IXWorker> worker = XCreateIntf<IXWorker, TCountedWorker>(freed);
        // The worker observes its progress in order to forward it, which adds one observer to the
        // shared EmptyProgress.
        EXPECT_EQ(progress->Observers().Count(), observersBefore + 1)
            << "the worker forwards its progress";
        TIntf<IXWorker> second = worker;
        // second still holds a reference, so releasing worker does not free it; leaving the block
        // releases the last one.
        worker.Reset();
        EXPECT_FALSE(freed);
    }
    EXPECT_TRUE(freed);
    EXPECT_EQ(progress->Observers().Count(), observersBefore);
}

TEST(Worker, AnUncountedWorkerLeavesTheProgressWhenFreed) {
    auto* progress = dynamic_cast<TXObservable*>(EmptyProgress());
    const int32_t observersBefore = progress->Observers().Count();
    auto* worker = XCreate<TXCustomWorker>();
    EXPECT_EQ(progress->Observers().Count(), observersBefore + 1);
    TIntf<IXWorker> reference(worker);
    // Only Free releases an uncounted worker and takes it off the shared progress.
    reference.Reset(); // uncounted: references never free it
    worker->Free();
    EXPECT_EQ(progress->Observers().Count(), observersBefore);
}

TEST(Worker, ProgressIsForwardedAtOnceWithoutEngineAndPostedWithOne) {
    auto* engine = XCreate<TXEngine>();
    std::unique_ptr<TXCustomWorker> loose(XCreate<TXCustomWorker>());
    std::unique_ptr<TXCustomWorker> engined(XCreate<TXCustomWorker>(engine));
    TWorkerLog looseLog;
    TWorkerLog enginedLog;
    loose->Attach(ClassOf<TXProgressAspect>(), looseLog.H());
    engined->Attach(ClassOf<TXProgressAspect>(), enginedLog.H());

    // What a progress other than the null one would announce.
    EmptyProgress()->Notify(XNotification(new TXProgressChangedAspect(10)).Get());
    // Notifying the shared progress directly reaches both workers. The worker without an engine
    // forwards the notification at once.
    EXPECT_EQ(looseLog.Lines, (std::vector<std::string>{"TXProgressChangedAspect"}));
    EXPECT_TRUE(enginedLog.Lines.empty()) << "posted to the engine";
    // The engined worker's copy waits in the engine's queue until the event loop runs.
    ASSERT_TRUE(RunUntil([&] { return enginedLog.Lines.size() == 1; }));

    // The worker is freed before the engine.
    engined.reset();
    engine->Free();
}

} // namespace
