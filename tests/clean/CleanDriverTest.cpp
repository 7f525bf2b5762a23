// The pass driver against a recording stream and worker: what is written
// where, what the worker hears, and how the run ends.
#include "CleanTestDoubles.h"
#include "XCore.App.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace {

constexpr int32_t Buffer = 65536;

class CleanDriver : public ::testing::Test {
protected:
    bool Run(TXCleanPassTable passes, int32_t bufferSize = Buffer) {
        return CleanFileStream(Stream, passes, bufferSize, &Worker, Stream.Flusher());
    }
    std::vector<int> WritesPerPass() const {
        std::vector<int> counts;
        for (int pass = 1; pass <= Stream.Pass; ++pass)
            counts.push_back(Stream.WritesInPass(pass));
        return counts;
    }
    TEventLog Log;
    TTestWorker Worker{Log};
    TRecordingStream Stream{Log, 0};
};

TEST_F(CleanDriver, OneByteFileBasicWritesOneWholeBufferInContractOrder) {
    Stream.SetSize(1);
    EXPECT_TRUE(Run(CleanBasicPasses));

    const TEventLog expected{"Reset",         "GetProgress",   "Start",
                             "GetSize",       "Seek 0",        "GetTerminated",
                             "Write 65536@0", "GetProgress",   "SetPosition 6553600",
                             "Flush",         "GetTerminated", "GetTerminated"};
    EXPECT_EQ(Log, expected);
    ASSERT_EQ(Stream.Writes.size(), 1u);
    EXPECT_TRUE(AllBytesAre(Stream.Writes[0].Bytes, 0x00));
    EXPECT_EQ(Stream.Size(), 65536); // the last write runs past the old end
}

TEST_F(CleanDriver, ImprovedOnTwoBuffersWritesRandomThenZerosWithRunningPercent) {
    Stream.SetSize(131072);
    EXPECT_TRUE(Run(CleanImprovedPasses));

    EXPECT_EQ(Worker.Positions(), (std::vector<int32_t>{25, 50, 75, 100}));
    EXPECT_EQ(WritesPerPass(), (std::vector<int>{2, 2}));
    EXPECT_EQ(Stream.Flushes, 2);
    EXPECT_EQ(Stream.Size(), 131072);
    const auto& w = Stream.Writes;
    EXPECT_EQ(w[0].Offset, 0);
    EXPECT_EQ(w[1].Offset, 65536);
    EXPECT_FALSE(AllBytesAre(w[0].Bytes, 0x00));
    EXPECT_EQ(w[0].Bytes, w[1].Bytes); // one buffer content per pass
    EXPECT_TRUE(AllBytesAre(w[2].Bytes, 0x00));
    EXPECT_TRUE(AllBytesAre(w[3].Bytes, 0x00));
}

TEST_F(CleanDriver, ThoroughGetsAFreshRandomBufferEveryPassAndEndsWithZeros) {
    Stream.SetSize(3 * 65536);
    EXPECT_TRUE(Run(CleanThoroughPasses));

    ASSERT_EQ(WritesPerPass(), (std::vector<int>{3, 3, 3, 3, 3}));
    EXPECT_EQ(Stream.Flushes, 5);
    const auto& w = Stream.Writes;
    for (int pass = 0; pass < 4; ++pass) {
        const auto& first = w[3 * pass].Bytes;
        EXPECT_EQ(w[3 * pass + 1].Bytes, first);
        EXPECT_EQ(w[3 * pass + 2].Bytes, first);
        if (pass > 0) {
            EXPECT_NE(first, w[3 * (pass - 1)].Bytes)
                << "pass " << pass + 1 << " reused its buffer";
        }
    }
    for (int i = 12; i < 15; ++i)
        EXPECT_TRUE(AllBytesAre(w[i].Bytes, 0x00));
}

TEST_F(CleanDriver, OneBufferServesEveryWriteOfTheRun) {
    Stream.SetSize(2 * 65536);
    EXPECT_TRUE(Run(CleanThoroughPasses));
    ASSERT_EQ(Stream.Writes.size(), 10u);
    for (const auto& w : Stream.Writes)
        EXPECT_EQ(w.Source, Stream.Writes[0].Source);
}

TEST_F(CleanDriver, EmptyFileGetsNoWriteButEveryPassSeeksAndFlushes) {
    EXPECT_TRUE(Run(CleanThoroughPasses));
    EXPECT_TRUE(Stream.Writes.empty());
    EXPECT_TRUE(Worker.Positions().empty());
    EXPECT_EQ(Stream.Pass, 5);
    EXPECT_EQ(Stream.Flushes, 5);
}

// Halves round to the even neighbour: 12.5 -> 12, 37.5 -> 38, ...
TEST_F(CleanDriver, PercentRoundsHalvesToEven) {
    Stream.SetSize(8 * 1024);
    EXPECT_TRUE(Run(CleanBasicPasses, 1024));
    EXPECT_EQ(Worker.Positions(), (std::vector<int32_t>{12, 25, 38, 50, 62, 75, 88, 100}));
}

TEST_F(CleanDriver, WorkerLeftTerminatedByAnEarlierRunIsResetAndRuns) {
    Stream.SetSize(65536);
    Worker.Cancel();
    EXPECT_TRUE(Run(CleanImprovedPasses));
    EXPECT_EQ(Stream.Writes.size(), 2u);
    EXPECT_FALSE(Worker.GetCancelled());
}

TEST_F(CleanDriver, TerminatingFlagStopsBeforeTheFirstWrite) {
    Stream.SetSize(3 * 65536);
    SetTerminating();
    const bool result = Run(CleanThoroughPasses);
    ResetTerminatingForTests();

    EXPECT_FALSE(result);
    EXPECT_TRUE(Stream.Writes.empty());
    EXPECT_EQ(Stream.Flushes, 1); // the cut pass still flushes
    EXPECT_EQ(Stream.Pass, 1);
    // The flag is tested first: the worker is never asked while it is set.
    EXPECT_EQ(std::count(Log.begin(), Log.end(), "GetTerminated"), 0);
}

TEST_F(CleanDriver, TerminationFromAnotherThreadEndsThePassAndSkipsTheRest) {
    Stream.SetSize(3 * 65536);
    std::promise<void> requested;
    std::promise<void> terminated;
    std::thread other([&] {
        requested.get_future().wait();
        Worker.Terminate(TXErrorData::Build(5, 0, "stop"));
        terminated.set_value();
    });
    auto done = terminated.get_future();
    Stream.OnWrite = [&](int pass, int writesInPass) {
        if (pass == 2 && writesInPass == 1) {
            requested.set_value();
            done.wait(); // the termination lands in the middle of this write
        }
    };
    const bool result = Run(CleanThoroughPasses);
    other.join();

    EXPECT_FALSE(result);
    EXPECT_EQ(WritesPerPass(), (std::vector<int>{3, 1}));
    EXPECT_EQ(Stream.Flushes, 2);
    EXPECT_EQ(Log.back(), "GetTerminated");
    EXPECT_EQ(Worker.GetError().Code, 5); // the driver never cancels by itself
}

TEST_F(CleanDriver, CancelAfterTheLastWriteStillGivesFalse) {
    Stream.SetSize(65536);
    Stream.OnFlush = [&](int) { Worker.Cancel(); };
    EXPECT_FALSE(Run(CleanBasicPasses));
    EXPECT_EQ(Stream.Writes.size(), 1u);
}

// A write that stops short inside the file's old content leaves user data on
// the disk: the pass still runs to its end (the percent shows the shortfall),
// but the run fails. Shortfalls past the old end cost nothing.
TEST_F(CleanDriver, ShortWritesInsideTheOldContentFailTheRun) {
    struct TCase {
        const char* Name;
        int64_t Size;
        std::function<int32_t(int32_t)> Reported;
        bool Result;
        std::vector<int32_t> Positions;
    };
    const std::vector<TCase> cases{
        {"half of every buffer", 4 * 65536, [](int32_t n) { return n / 2; }, false,
         {12, 25, 38, 50}},
        {"nothing at all", 2 * 65536, [](int32_t) { return 0; }, false, {0, 0}},
        {"the tail past the old end", 100, [](int32_t) { return 100; }, true, {100}},
        {"one byte short of the old end", 100, [](int32_t) { return 99; }, false, {99}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEventLog log;
        TTestWorker worker{log};
        TRecordingStream stream{log, c.Size};
        stream.Reported = c.Reported;
        EXPECT_EQ(CleanFileStream(stream, CleanBasicPasses, Buffer, &worker, stream.Flusher()),
                  c.Result);
        EXPECT_EQ(worker.Positions(), c.Positions);
        // The position advances by whole buffers whatever the write reported.
        EXPECT_EQ(stream.Writes.size(), c.Positions.size());
    }
}

// A flush that fails means the pass may never have reached the disk: the
// file must not be reported as shredded, and no further pass is attempted.
TEST_F(CleanDriver, FailedFlushGivesFalseAndStopsTheRun) {
    Stream.SetSize(65536);
    Stream.FailFlushInPass = 1;
    EXPECT_FALSE(Run(CleanThoroughPasses));
    EXPECT_EQ(WritesPerPass(), (std::vector<int>{1}));
    EXPECT_EQ(Stream.Flushes, 1);
}

TEST_F(CleanDriver, FailedFlushOfTheLastPassGivesFalse) {
    Stream.SetSize(65536);
    Stream.FailFlushInPass = 2;
    EXPECT_FALSE(Run(CleanImprovedPasses));
    EXPECT_EQ(Stream.Writes.size(), 2u);
}

struct TStreamFault {
    const char* Name;
    std::function<void(TRecordingStream&)> Arm;
    size_t WritesBefore;
    const char* LastEvent; // the failing call: nothing may follow it
};

void PrintTo(const TStreamFault& c, std::ostream* os) {
    *os << c.Name;
}

class CleanDriverFault : public CleanDriver, public ::testing::WithParamInterface<TStreamFault> {};

// Whatever throws, the run answers false, the exception stays inside and
// the worker hears nothing more.
TEST_P(CleanDriverFault, ExceptionGivesFalseAndNothingMoreIsReported) {
    Stream.SetSize(2 * 65536);
    GetParam().Arm(Stream);
    EXPECT_FALSE(Run(CleanImprovedPasses));
    EXPECT_EQ(Stream.Writes.size(), GetParam().WritesBefore);
    EXPECT_EQ(Log.back(), GetParam().LastEvent);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CleanDriverFault,
    ::testing::Values(
        TStreamFault{"Size", [](TRecordingStream& s) { s.FailGetSize = true; }, 0, "GetSize"},
        TStreamFault{"SeekOfPass2", [](TRecordingStream& s) { s.FailSeekInPass = 2; }, 2, "Seek 0"},
        TStreamFault{"WriteOfPass2", [](TRecordingStream& s) { s.FailWriteInPass = 2; }, 2,
                     "Write 65536@0"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A buffer size that cannot advance would loop for ever on a non-empty file.
TEST_F(CleanDriver, NonPositiveBufferSizeOrMissingWorkerGivesFalse) {
    Stream.SetSize(10);
    EXPECT_FALSE(Run(CleanBasicPasses, 0));
    EXPECT_FALSE(Run(CleanBasicPasses, -65536));
    EXPECT_FALSE(CleanFileStream(Stream, CleanBasicPasses, Buffer, nullptr, Stream.Flusher()));
    EXPECT_TRUE(Stream.Writes.empty());
}

TEST(CleanAborted, FlagIsTestedBeforeTheWorker) {
    TEventLog log;
    TTestWorker worker(log);
    EXPECT_FALSE(IsCleanAborted(&worker));
    EXPECT_EQ(log, TEventLog{"GetTerminated"});
    worker.Cancel();
    EXPECT_TRUE(IsCleanAborted(&worker));

    log.clear();
    worker.Reset();
    SetTerminating();
    EXPECT_TRUE(IsCleanAborted(&worker));
    ResetTerminatingForTests();
    EXPECT_EQ(log, TEventLog{"Reset"});
}

} // namespace
