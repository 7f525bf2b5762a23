// The signals that ask a program to end, turned into calls on the main
// thread's event loop: each arrives once and in order, nothing is called
// before the loop runs, and the old dispositions come back afterwards.
#include "EventLoopSupport.h"
#include "Platform.Signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

void NoteSignal(int) {}

TEST(TerminationSignals, EachSignalArrivesOnceOnTheLoopInOrder) {
    std::vector<int> received;
    TTerminationSignals catcher([&](int number) { received.push_back(number); });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(received.empty()); // the handler only wrote into the pipe
    ASSERT_TRUE(RunUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    RunFor(20);
    EXPECT_EQ(received.size(), 3u);
}

TEST(TerminationSignals, TheEarlierDispositionsComeBackAfterwards) {
    struct sigaction mine {};
    mine.sa_handler = &NoteSignal;
    sigemptyset(&mine.sa_mask);
    struct sigaction saved[3];
    const int numbers[3] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(::sigaction(numbers[i], &mine, &saved[i]), 0);
    {
        TTerminationSignals catcher([](int) {});
        struct sigaction now {};
        ::sigaction(SIGTERM, nullptr, &now);
        EXPECT_NE(now.sa_handler, &NoteSignal);
    }
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        ::sigaction(numbers[i], nullptr, &now);
        EXPECT_EQ(now.sa_handler, &NoteSignal) << numbers[i];
        ::sigaction(numbers[i], &saved[i], nullptr);
    }
}

TEST(TerminationSignals, OnlyOneCatcherAtATime) {
    TTerminationSignals first([](int) {});
    EXPECT_THROW(TTerminationSignals([](int) {}), std::logic_error);
}

} // namespace
