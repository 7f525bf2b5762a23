/*
 * Tests a per-thread error record: one process-wide record for the main thread, shared by any
 * thread that never calls AddThreadRecord, and a separate record for each thread that does.
 * ActOnBehalf sends the main thread's reads and writes to another thread's record until
 * EndOnBehalf. SetError, SetErrorOnce, ReportResult and RaiseError store a code and may raise
 * EXError, whose message is that code in decimal. CheckError marks the code in a seen set kept in
 * the record's block and raises when the record's RaiseSet selects it. After
 * XCoreErrorsUnit.Finalize, reads answer 3 and writes are dropped until Initialize runs again.
 */
#include "Platform.Threads.h"
#include "XCore.Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace {

// Runs f on a fresh thread and waits for it.
template <class F> auto OnThread(F f) {
    // std::launch::async forces a new thread, so the lambda runs under a thread id other than the
    // main one; get() waits and rethrows on the calling thread any exception the lambda threw.
    auto task = std::async(std::launch::async, std::move(f));
    return task.get();
}

// Returns the message of the EXError the action raises, or a marker string when nothing is raised;
// every raised message is also checked to equal its code in decimal, so code -2 must give "-2".
// Exceptions of other types pass straight through.
template <class F> std::string RaisedMessage(F action) {
    try {
        action();
    } catch (const EXError& e) {
        EXPECT_EQ(e.Message(), std::to_string(e.Code()));
        return e.Message();
    }
    return "(nothing raised)";
}

// Each case starts from a fresh main-thread record and leaves one behind:
// the record is process-wide, and a code or a code set left in it would be
// the next case's starting point. Removing the record is the one way to
// empty its block too; the next use adds a fresh one.
class ThreadErrors : public ::testing::Test {
protected:
    void SetUp() override { RemoveThreadRecord(GetCurrentThreadId()); }
    void TearDown() override { RemoveThreadRecord(GetCurrentThreadId()); }
};

TEST_F(ThreadErrors, MainThreadIsTheThreadThatStartedUp) {
    EXPECT_TRUE(IsMainThread());
    EXPECT_FALSE(OnThread([] { return IsMainThread(); }));
    EXPECT_NE(OnThread([] { return GetCurrentThreadId(); }), GetCurrentThreadId());
}

TEST_F(ThreadErrors, UnregisteredThreadSharesTheMainRecord) {
    EXPECT_EQ(GetErrorCode(), 0);
    // The worker never registers, so its SetError lands in the main record, and the main thread
    // reads back its code, message and subcode.
    OnThread([] { SetError(7, 2, "from a worker"); });
    EXPECT_EQ(GetErrorCode(), 7);
    EXPECT_EQ(GetErrorMessage(), "from a worker");
    EXPECT_EQ(GetErrorData().SubCode, 2);
}

TEST_F(ThreadErrors, RegisteredThreadKeepsItsOwnRecord) {
    SetError(4, 0, "main");
    const int32_t seen = OnThread([] {
        const uint32_t self = GetCurrentThreadId();
        AddThreadRecord(self);
        const int32_t fresh = GetErrorCode();
        SetError(9, 0, "worker");
        AddThreadRecord(self); // a second registration keeps the record
        const int32_t own = GetErrorCode();
        RemoveThreadRecord(self);
        const int32_t afterRemoval = GetErrorCode(); // the main record again
        // Packs the three codes by place value: 0, 9 and 4 give 904. This holds only while the
        // last two codes stay below 100.
        return fresh * 10000 + own * 100 + afterRemoval;
    });
    EXPECT_EQ(seen, 0 * 10000 + 9 * 100 + 4);
    EXPECT_EQ(GetErrorCode(), 4);
    EXPECT_EQ(GetErrorMessage(), "main");
}

TEST_F(ThreadErrors, MainThreadActsOnBehalfOfAWorker) {
    std::promise<uint32_t> registered;
    std::promise<void> mainDone;
    std::future<void> mainDoneSignal = mainDone.get_future();
    auto worker = std::async(std::launch::async, [&] {
        AddThreadRecord(GetCurrentThreadId());
        SetError(12, 0, "worker");
        registered.set_value(GetCurrentThreadId());
        // The worker keeps its record registered until the main thread has finished writing into
        // it on the worker's behalf.
        mainDoneSignal.wait();
        const TXErrorData data = GetErrorData();
        RemoveThreadRecord(GetCurrentThreadId());
        return data;
    });
    const uint32_t workerId = registered.get_future().get();

    // Until EndOnBehalf the main thread reads and writes the worker's record, so it sees code 12,
    // and code 13 is stored there.
    ActOnBehalf(workerId);
    EXPECT_EQ(GetErrorCode(), 12);
    SetError(13, 1, "set by the main thread");
    // Only the main thread is redirected.
    EXPECT_EQ(OnThread([] { return GetErrorCode(); }), 0);
    EndOnBehalf();
    // SetUp emptied the main record, and nothing wrote to it during the redirect, so it still
    // reads 0.
    EXPECT_EQ(GetErrorCode(), 0);
    mainDone.set_value();

    const TXErrorData seen = worker.get();
    EXPECT_EQ(seen.Code, 13);
    EXPECT_EQ(seen.Message, "set by the main thread");
}

TEST_F(ThreadErrors, OnBehalfOfAThreadWithoutRecordUsesTheMainRecord) {
    SetError(5);
    // The id belongs to a thread that has ended without registering, so the redirect falls back to
    // the main record, which holds 5.
    ActOnBehalf(OnThread([] { return GetCurrentThreadId(); }));
    EXPECT_EQ(GetErrorCode(), 5);
    EndOnBehalf();
}

TEST_F(ThreadErrors, SetErrorOnceKeepsTheFirstCode) {
    SetError(45, 1, "write");
    SetErrorOnce(44, 2, "read");
    EXPECT_EQ(GetErrorCode(), 45);
    EXPECT_EQ(GetErrorMessage(), "write");
    // With code 45 already stored, SetErrorOnce keeps it, and its raise reports the stored 45, not
    // the 44 it was given.
    EXPECT_EQ(RaisedMessage([] { SetErrorOnce(44, 0, {}, true); }), "45");
    ClearError();
    SetErrorOnce(44, 2, "read");
    EXPECT_EQ(GetErrorCode(), 44);
}

TEST_F(ThreadErrors, SetErrorRaisesWhenAsked) {
    EXPECT_EQ(RaisedMessage([] { SetError(17, 0, "x", true); }), "17");
    EXPECT_EQ(GetErrorCode(), 17) << "the record is set before the raise";
    EXPECT_EQ(RaisedMessage([] { SetError(-2, 0, {}, true); }), "-2");
}

TEST_F(ThreadErrors, RaiseErrorWithNothingRecordedRaisesThree) {
    // With nothing recorded, RaiseError stores 3 and raises with it; once a code is set, that code
    // is raised instead.
    EXPECT_EQ(RaisedMessage([] { RaiseError(); }), "3");
    EXPECT_EQ(GetErrorCode(), 3);
    SetError(21);
    EXPECT_EQ(RaisedMessage([] { RaiseError(); }), "21");
}

TEST_F(ThreadErrors, ReportResultClearsOnSuccessAndSetsOnFailure) {
    // ReportResult returns the success flag it was given; on failure it stores code, subcode and
    // message, and on success it clears the record.
    EXPECT_FALSE(ReportResult(false, 44, 3, false, "bad read"));
    EXPECT_EQ(GetErrorCode(), 44);
    EXPECT_EQ(GetErrorData().SubCode, 3);
    EXPECT_EQ(GetErrorMessage(), "bad read");
    EXPECT_TRUE(ReportResult(true, 44));
    EXPECT_EQ(GetErrorCode(), 0);
    EXPECT_EQ(GetErrorMessage(), "");
    EXPECT_EQ(RaisedMessage([] { (void)ReportResult(false, 8, 0, true); }), "8");
}

TEST_F(ThreadErrors, ReportResultOnceNeverOverwritesNorClears) {
    SetError(45);
    EXPECT_TRUE(ReportResultOnce(true, 44));
    EXPECT_EQ(GetErrorCode(), 45) << "success leaves the record alone";
    EXPECT_FALSE(ReportResultOnce(false, 44));
    EXPECT_EQ(GetErrorCode(), 45);
    ClearError();
    EXPECT_FALSE(ReportResultOnce(false, 44, 0, false, "m"));
    EXPECT_EQ(GetErrorCode(), 44);
}

// Words 4 and 5 of the block form one 64-bit seen set, with word 4 as the low half.
uint64_t SeenSet() {
    const TXErrorData data = GetErrorData();
    return data.Block[4] | (uint64_t{data.Block[5]} << 32);
}

TEST_F(ThreadErrors, CheckErrorMarksSeenCodesAndRaisesOnlyWhenAsked) {
    struct TCase {
        uint64_t RaiseSet;
        int32_t Code;
        uint64_t SeenBit; // 0: not marked
        bool Raises;
    };
    // Codes 0 to 63 mark their own bit, codes of 64 and above, such as 64 or 1000, mark bit 3, and
    // negative codes mark nothing. A raise comes when the code's bit is in RaiseSet, when bit 3 is
    // set for codes of 64 and above, or when bit 0 is set for any code. ~1ull with -4 shows that a
    // negative code raises only through bit 0.
    const TCase cases[] = {
        {0, 5, 1ull << 5, false},
        {0, 63, 1ull << 63, false},
        {0, 64, 1ull << 3, false},
        {0, 1000, 1ull << 3, false},
        {0, -4, 0, false},
        {1ull << 5, 5, 1ull << 5, true},
        {1ull << 5, 6, 1ull << 6, false},
        {1ull << 3, 99, 1ull << 3, true},
        {1ull << 40, 40, 1ull << 40, true},
        {1, 7, 1ull << 7, true},
        {1, -4, 0, true},
        {~1ull, -4, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.Code));
        // ClearError resets the code but keeps the block, so seen bits pile up over the loop; the
        // checks below look only at bits new since before and at whether the expected bit is
        // present.
        ClearError();
        SetErrorRaiseSet(c.RaiseSet);
        const uint64_t before = SeenSet();
        SetError(c.Code);
        const std::string raised = RaisedMessage([] { CheckError(); });
        EXPECT_EQ(raised, c.Raises ? std::to_string(c.Code) : "(nothing raised)");
        EXPECT_EQ(SeenSet() & ~before, c.SeenBit & ~before);
        EXPECT_EQ(SeenSet() & c.SeenBit, c.SeenBit);
    }
    ClearError();
    EXPECT_NE(SeenSet(), 0u) << "clearing keeps the block";
}

TEST_F(ThreadErrors, CheckErrorWithoutAnErrorDoesNothing) {
    SetErrorRaiseSet(1);
    CheckError();
    // SetUp removed the record, and CheckError found no code to mark, so the seen set stays empty.
    EXPECT_EQ(SeenSet(), 0u);
}

TEST_F(ThreadErrors, NewThreadRecordStartsWithAnEmptyBlock) {
    // A RaiseSet of 1 on the main record would raise for any code; the worker's new record does
    // not inherit it.
    SetErrorRaiseSet(1);
    const int32_t code = OnThread([] {
        AddThreadRecord(GetCurrentThreadId());
        SetError(2);
        CheckError(); // its own RaiseSet is empty: no raise
        const int32_t result = GetErrorCode();
        RemoveThreadRecord(GetCurrentThreadId());
        return result;
    });
    EXPECT_EQ(code, 2);
}

// Shuts the unit down for a test and starts it again afterwards, so the
// process's own shut-down sequence finds it running.
class ShutDownErrors : public ::testing::Test {
protected:
    void SetUp() override {
        SetError(6, 0, "before");
        // Code 6 is stored before Finalize so the test can show that it is no longer read back.
        XCoreErrorsUnit.Finalize();
    }
    void TearDown() override { XCoreErrorsUnit.Initialize(); }
};

TEST_F(ShutDownErrors, ReadsAnswerThreeAndWritesDoNothing) {
    EXPECT_TRUE(ErrorTableGone());
    EXPECT_EQ(GetErrorCode(), 3);
    EXPECT_EQ(GetErrorMessage(), "");
    SetError(9, 0, "lost");
    ClearError();
    // After Finalize, registering a thread, setting a RaiseSet and CheckError change nothing, and
    // every thread reads 3.
    AddThreadRecord(GetCurrentThreadId());
    SetErrorRaiseSet(1);
    CheckError();
    EXPECT_EQ(GetErrorCode(), 3);
    EXPECT_EQ(GetErrorData().Code, 3);
    EXPECT_EQ(OnThread([] { return GetErrorCode(); }), 3);
}

TEST_F(ShutDownErrors, RequestedRaisesStillHappen) {
    // A requested raise still uses the code passed in, although nothing is stored.
    EXPECT_EQ(RaisedMessage([] { SetError(9, 0, {}, true); }), "9");
    EXPECT_EQ(RaisedMessage([] { SetErrorOnce(10, 0, {}, true); }), "10");
    EXPECT_EQ(RaisedMessage([] { RaiseError(); }), "3");
}

TEST_F(ShutDownErrors, StartingAgainGivesAFreshTable) {
    XCoreErrorsUnit.Initialize();
    EXPECT_FALSE(ErrorTableGone());
    EXPECT_EQ(GetErrorCode(), 0);
    SetError(11);
    EXPECT_EQ(GetErrorCode(), 11);
}

// Uses no fixture: the worker keeps writing to its own record while the main thread finalizes.
// sawGone is set only when a read made right after a write yields 3, so the test passes only if
// the worker kept running into the finalized state.
TEST(ThreadErrorsShutDown, ThreadsStillCallingDuringShutDownAreSafe) {
    std::atomic<bool> stop{false};
    std::atomic<bool> sawGone{false};
    std::thread worker([&] {
        AddThreadRecord(GetCurrentThreadId());
        while (!stop.load()) {
            SetError(20, 0, "busy");
            if (GetErrorCode() == 3)
                sawGone = true;
        }
        RemoveThreadRecord(GetCurrentThreadId());
    });
    // The sleeps give the worker time to run both before and after Finalize; the test depends on
    // this timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XCoreErrorsUnit.Finalize();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    worker.join();
    EXPECT_TRUE(sawGone.load());
    // Restarting the unit leaves it running for later tests and for the process's own shut-down.
    XCoreErrorsUnit.Initialize();
}

} // namespace
