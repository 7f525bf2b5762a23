// The sleep inhibitor against a stand-in for logind on a private bus: the
// lock is asked for with what logind needs, held until Release, and a lock
// that arrives after Release is let go at once. Without a bus nothing
// happens.
#include "EventLoopSupport.h"
#include "FakeLogindSupport.h"
#include "Platform.SleepInhibitor.h"

#include <gtest/gtest.h>

namespace {

class SleepInhibitor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Bus.Start())
            GTEST_SKIP() << "dbus-daemon is not installed or does not start";
    }
    TPrivateBus Bus;
};

TEST_F(SleepInhibitor, TheLockIsAskedForAndHeldUntilReleased) {
    TSleepInhibitor inhibitor(Bus.Client());
    inhibitor.Acquire("Tavrin File Shredder", "Shredding files");
    EXPECT_TRUE(inhibitor.Requested());
    ASSERT_TRUE(RunUntil([&] { return inhibitor.Held(); }));
    ASSERT_EQ(Bus.Logind.Calls.size(), 1u);
    const TFakeLogind::TCall& call = Bus.Logind.Calls[0];
    EXPECT_EQ(call.What, "sleep");
    EXPECT_EQ(call.Who, "Tavrin File Shredder");
    EXPECT_EQ(call.Why, "Shredding files");
    EXPECT_EQ(call.Mode, "block");
    EXPECT_TRUE(Bus.Logind.LockHeld());

    inhibitor.Acquire("Tavrin File Shredder", "Shredding files"); // held already
    RunFor(50);
    EXPECT_EQ(Bus.Logind.Calls.size(), 1u);

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(Bus.Logind.LockLetGo());
}

TEST_F(SleepInhibitor, ALockThatArrivesAfterReleaseIsLetGo) {
    TSleepInhibitor inhibitor(Bus.Client());
    inhibitor.Acquire("Tavrin File Shredder", "Shredding files");
    inhibitor.Release(); // before logind answered
    ASSERT_TRUE(RunUntil([&] { return !Bus.Logind.Calls.empty(); }));
    RunFor(100);
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_FALSE(Bus.Logind.LockHeld());
}

TEST_F(SleepInhibitor, TheObjectsEndLetsTheLockGo) {
    {
        TSleepInhibitor inhibitor(Bus.Client());
        inhibitor.Acquire("Tavrin File Shredder", "Shredding files");
        ASSERT_TRUE(RunUntil([&] { return inhibitor.Held(); }));
    }
    EXPECT_TRUE(Bus.Logind.LockLetGo());
}

TEST(SleepInhibitorWithoutABus, DoesNothing) {
    TSleepInhibitor inhibitor(QDBusConnection(QStringLiteral("tavrin-no-such-bus")));
    inhibitor.Acquire("Tavrin File Shredder", "Shredding files");
    RunFor(20);
    EXPECT_FALSE(inhibitor.Held());
    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Requested());
}

} // namespace
