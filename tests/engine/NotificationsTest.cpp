// Notifications: counting across threads, ownership of the aspect, the
// typed view, and aspects that copy their data.
#include "XCore.Engine.Aspects.h"
#include "XCore.Engine.Notifications.h"
#include "XCore.Engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts TCountedAspect destructions. It is atomic because the threaded tests free aspects on
// worker threads. The fixture sets it to zero before each test, so a test sees only the aspects
// that it freed itself.
std::atomic<int> GAspectsFreed{0};

// An aspect that bumps GAspectsFreed when it is destroyed, so a test can tell the moment the
// notification carrying it let the aspect go.
class TCountedAspect : public TXCustomAspect {
    X_CLASS(TCountedAspect, TXCustomAspect)
public:
    ~TCountedAspect() override { ++GAspectsFreed; }
};

// An observer that keeps what it receives.
class TKeeper : public TXObject {
    X_CLASS(TKeeper, TXObject)
public:
    // Storing the pointer in a counted TIntf takes a reference of its own, so the notification
    // outlives the Notify call that delivered it.
    void Handle(IXNotification* n) { Kept = n; }
    TIntf<IXNotification> Kept;
};

struct TNotificationFixture : ::testing::Test {
    void SetUp() override { GAspectsFreed = 0; }
};

TEST_F(TNotificationFixture, BuilderStoresItsPartsAndTheTypedAspectIsTheAspect) {
    TObject sender;
    auto* aspect = new TXActionAspect(XActionAbout, 4);
    auto n = XNotification(aspect, &sender, "named");
    EXPECT_EQ(n->GetName(), "named");
    EXPECT_EQ(n->GetSender(), &sender);
    EXPECT_EQ(n->GetAspect(), aspect);
    // GetTypedAspect returns the same object as GetAspect, seen through the aspect class given to
    // the builder, so Action and Argument read the values the constructor stored.
    EXPECT_EQ(n->GetTypedAspect(), aspect);
    EXPECT_EQ(n->GetTypedAspect()->Action, -200);
    EXPECT_EQ(n->GetTypedAspect()->Argument, 4);

    // Built with only an aspect, the notification has a null sender and an empty name.
    auto bare = XNotification(new TXChangedAspect);
    EXPECT_EQ(bare->GetSender(), nullptr);
    EXPECT_TRUE(bare->GetName().empty());
}

TEST_F(TNotificationFixture, CountedFromZeroAndFreedWithItsAspectByTheLastReference) {
    TIntf<IXNotification> kept;
    {
        auto n = XNotification(new TCountedAspect);
        // RefCount and RefMode belong to the concrete AXNotification, so the interface is cast
        // down to reach them.
        auto* object = dynamic_cast<AXNotification*>(n.Get());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->RefCount(), 1) << "the builder's reference is the first";
        // Interlocked counting is what lets the threaded tests below drop references from several
        // threads at once.
        EXPECT_EQ(object->RefMode(), TXManagedObject::RefInterlocked);
        // Copying the TIntf raises the count from 1 to 2. Leaving the block drops n, which brings
        // it back to 1, so the aspect lives on until kept.Reset.
        kept = n;
        EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(GAspectsFreed, 0) << "an observer's reference extends the life";
    kept.Reset();
    EXPECT_EQ(GAspectsFreed, 1);
}

TEST_F(TNotificationFixture, ObserverMayKeepTheNotificationBeyondTheDelivery) {
    TKeeper keeper;
    std::unique_ptr<TXObservable> observable(XCreate<TXObservable>());
    observable->AttachAll(MethodOf<&TKeeper::Handle>(&keeper));
    // The builder's temporary reference ends with this statement, so afterwards only the reference
    // taken in TKeeper::Handle keeps the aspect alive.
    observable->Notify(XNotification(new TCountedAspect).Get());
    EXPECT_EQ(GAspectsFreed, 0);
    ASSERT_TRUE(keeper.Kept);
    keeper.Kept.Reset();
    EXPECT_EQ(GAspectsFreed, 1);
}

TEST_F(TNotificationFixture, ReleasedOnAnotherThreadItIsFreedExactlyOnce) {
    auto n = XNotification(new TCountedAspect);
    // The TIntf is moved into the lambda, so the only reference is dropped on the other thread and
    // the count has to reach zero there.
    std::thread other([held = std::move(n)]() mutable { held.Reset(); });
    other.join();
    EXPECT_EQ(GAspectsFreed, 1);
}

TEST_F(TNotificationFixture, SharedBetweenThreadsItIsFreedOnceAfterTheLastRelease) {
    constexpr int Threads = 4;
    constexpr int CopiesPerThread = 2000;
    // The latch has Threads + 1 participants, the four workers and this thread. All copying starts
    // together, and the main thread can drop n while the workers are still copying.
    std::latch start(Threads + 1);
    std::vector<std::thread> threads;
    {
        auto n = XNotification(new TCountedAspect);
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&start, n] {
                start.arrive_and_wait();
                // Each thread makes 2000 copies, 8000 in all, which raise and lower the shared
                // count at the same time. A lost update would free the aspect too early or never.
                std::vector<TIntf<IXNotification>> copies(CopiesPerThread, n);
                copies.clear();
            });
        start.arrive_and_wait();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(GAspectsFreed, 1);
}

TEST(Aspects, AssignCopiesTheFieldsOfItsOwnClass) {
    TXRequestActionAspect request(XActionSize, 9);
    request.Denied = true;
    TXRequestActionAspect copy;
    // Assign accepts a source of the same class and returns true, and all three fields are copied,
    // Denied included.
    EXPECT_TRUE(copy.Assign(&request));
    EXPECT_EQ(copy.Action, XActionSize);
    EXPECT_EQ(copy.Argument, 9);
    EXPECT_TRUE(copy.Denied);

    // An aspect of a different class is copied into a TXOperationTerminatedAspect; the caption and
    // the error's Code and Message are expected to carry over.
    TXCustomOperationTerminatedAspect source("task", TXErrorData::Build(5, 2, "failed"));
    TXOperationTerminatedAspect target;
    target.Assign(&source);
    EXPECT_EQ(target.Caption, "task");
    EXPECT_EQ(target.Error.Code, 5);
    EXPECT_EQ(target.Error.Message, "failed");

    TXProgressChangedAspect progress(400);
    TXActionAspect unrelated(XActionHelp);
    // The return value is not checked. Only the fact that Action keeps XActionHelp matters.
    unrelated.Assign(&progress);
    EXPECT_EQ(unrelated.Action, XActionHelp) << "another class copies nothing";
}

} // namespace
