// The overwrite driver with the framework's standard worker: a cancel from
// another thread stops a run on a real file at its next poll, and a worker
// that an earlier run left cancelled runs again.
#include "Platform.Threads.h"
#include "TestSupport.h"
#include "XCore.Clean.h"
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int32_t Buffer = 65536;

// A file stream that runs a hook after each write (on the driver's thread).
class THookedFileStream : public TFileStream {
public:
    using TFileStream::TFileStream;
    int32_t Write(const void* buffer, int32_t count) override {
        const int32_t written = TFileStream::Write(buffer, count);
        ++Writes;
        if (AfterWrite)
            AfterWrite(Writes);
        return written;
    }
    int Writes = 0;
    std::function<void(int)> AfterWrite;
};

// Counts the task-terminated notifications and where they arrived.
class TTaskWatch : public TXObject {
    X_CLASS(TTaskWatch, TXObject)
public:
    void Handle(IXNotification*) {
        ++Ended;
        Thread = GetCurrentThreadId();
    }
    [[nodiscard]] TXNotificationHandler H() { return MethodOf<&TTaskWatch::Handle>(this); }
    std::atomic<int> Ended{0};
    std::atomic<uint32_t> Thread{0};
};

TEST(CleanWithStandardWorker, ACancelFromAnotherThreadStopsTheRunAtItsNextPoll) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("victim.bin"), std::string(16 * Buffer, 'A'));
    std::unique_ptr<TXCustomWorker> worker(XCreate<TXCustomWorker>());
    TTaskWatch watch;
    worker->Attach(ClassOf<TXTaskTerminatedAspect>(), watch.H());

    std::latch writing(1);
    std::latch cancelled(1);
    uint32_t cancellerId = 0;
    std::thread canceller([&] {
        cancellerId = GetCurrentThreadId();
        writing.wait();
        worker->Cancel();
        cancelled.count_down();
    });

    bool result = true;
    int writes = 0;
    {
        THookedFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
        stream.AfterWrite = [&](int n) {
            if (n == 3) {
                writing.count_down(); // hand over, and wait until the cancel is in
                cancelled.wait();
            }
        };
        result = CleanBasic(stream, Buffer, worker.get());
        writes = stream.Writes;
    }
    canceller.join();

    EXPECT_FALSE(result);
    EXPECT_EQ(writes, 3) << "the poll before the fourth write saw the cancel";
    EXPECT_TRUE(worker->GetCancelled());
    EXPECT_EQ(worker->GetError().Code, XErrorCancelled);
    EXPECT_EQ(watch.Ended.load(), 1);
    EXPECT_EQ(watch.Thread.load(), cancellerId) << "notified on the cancelling thread";
    const std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), size_t{16} * Buffer);
    EXPECT_EQ(after.find_first_not_of('\0'), size_t{3} * Buffer);
    EXPECT_EQ(after.find_first_not_of('A', 3 * Buffer), std::string::npos);
}

TEST(CleanWithStandardWorker, AWorkerLeftCancelledRunsAgainAfterTheDriversReset) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("victim.bin"), std::string(2 * Buffer, 'A'));
    // Counted, as the filers hold their workers: the caller keeps a reference.
    TIntf<IXWorker> worker =
        XCreateIntf<IXWorker, TXCustomWorker>(nullptr, TXManagedObject::RefCounted);
    worker->Cancel();
    {
        TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
        EXPECT_TRUE(CleanBasic(stream, Buffer, worker.Get()));
    }
    EXPECT_FALSE(worker->GetTerminated());
    EXPECT_EQ(ReadFile(path).find_first_not_of('\0'), std::string::npos);
}

} // namespace
