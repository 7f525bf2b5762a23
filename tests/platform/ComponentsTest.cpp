// Components: ownership, free notification, names; persistent assignment.
#include "Platform.Components.h"
#include "Platform.Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Components are logged by address, taken while they live: a test compares
// the log after some of them were freed, and a freed pointer may not be
// used, not even to compare it.
using TAddress = std::uintptr_t;
[[nodiscard]] TAddress AddressOf(const TComponent* component) {
    return reinterpret_cast<TAddress>(component);
}

// One notification: who heard it, about which component, and which operation; the defaulted
// equality lets whole logs be compared.
struct TEvent {
    TAddress Receiver;
    TAddress Subject;
    TOperation Operation;
    friend bool operator==(const TEvent&, const TEvent&) = default;
};

// Logs every notification it hears and its own destruction.
class TLogged : public TComponent {
    X_CLASS(TLogged, TComponent)
public:
    TLogged(TComponent* owner, std::vector<TEvent>& events, std::vector<std::string>& freed,
            std::string tag)
        : TComponent(owner), FEvents(events), FFreed(freed), FTag(std::move(tag)) {}
    // Appends its tag when destroyed, so Freed records the order of destruction.
    ~TLogged() override { FFreed.push_back(FTag); }

protected:
    // Logs the notification, then calls the inherited one so the base class still does its own
    // bookkeeping.
    void Notification(TComponent* component, TOperation operation) override {
        FEvents.push_back({AddressOf(this), AddressOf(component), operation});
        TComponent::Notification(component, operation);
    }

private:
    // These refer to the fixture's vectors, which outlive each test body and thus every TLogged it
    // makes.
    std::vector<TEvent>& FEvents;
    std::vector<std::string>& FFreed;
    std::string FTag;
};

// A watcher whose Notification forgets to call the inherited one.
class TCareless : public TComponent {
    X_CLASS(TCareless, TComponent)
public:
    int Removed = 0;

protected:
    // Counts removals but never calls the inherited Notification.
    void Notification(TComponent*, TOperation operation) override {
        if (operation == TOperation::opRemove)
            ++Removed;
    }
};

struct PlatformComponents : ::testing::Test {
    std::vector<TEvent> Events;
    std::vector<std::string> Freed;
    TLogged* Make(TComponent* owner, const std::string& tag) {
        return new TLogged(owner, Events, Freed, tag);
    }
};

TEST_F(PlatformComponents, OwnerFreesItsComponentsLastFirst) {
    auto* owner = Make(nullptr, "owner");
    auto* a = Make(owner, "a");
    auto* b = Make(owner, "b");
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(a->Owner(), owner);
    delete owner;
    // The owner's tag comes first because ~TLogged runs before the base destructor frees the owned
    // components; those then go last-inserted first, b before a.
    EXPECT_EQ(Freed, (std::vector<std::string>{"owner", "b", "a"}));
}

TEST_F(PlatformComponents, DestroyedComponentLeavesItsOwner) {
    TComponent owner;
    auto* a = Make(&owner, "a");
    auto* b = Make(&owner, "b");
    delete a;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    // One component is left, so index 1 is out of range.
    EXPECT_THROW((void)owner.Components(1), EArgumentOutOfRangeException);
}

TEST_F(PlatformComponents, SiblingsHearOfInsertionAndRemovalThroughTheOwner) {
    TComponent owner;
    auto* watcher = Make(&owner, "watcher");
    // Drops the events logged while the watcher itself was created.
    Events.clear();
    auto* other = new TComponent(&owner);
    const TAddress otherAt = AddressOf(other);
    // A plain component gives no log of its own, so the only event is the watcher, a sibling under
    // the same owner, hearing of the insert.
    EXPECT_EQ(Events, (std::vector<TEvent>{{AddressOf(watcher), otherAt, TOperation::opInsert}}));
    Events.clear();
    delete other;
    EXPECT_EQ(Events, (std::vector<TEvent>{{AddressOf(watcher), otherAt, TOperation::opRemove}}));
}

TEST_F(PlatformComponents, FreeNotificationWorksBothWaysAndOnlyOnce) {
    auto* a = Make(nullptr, "a");
    auto* b = Make(nullptr, "b");
    auto* c = Make(nullptr, "c");
    // b will hear when a goes; c->FreeNotification(a) links a and c, and since the link works both
    // ways c also hears of a.
    a->FreeNotification(b);
    a->FreeNotification(b); // a second request adds nothing
    c->FreeNotification(a);

    const TAddress aAt = AddressOf(a);
    delete a;
    EXPECT_EQ(Events, (std::vector<TEvent>{{AddressOf(c), aAt, TOperation::opRemove},
                                           {AddressOf(b), aAt, TOperation::opRemove}}));
    Events.clear();
    delete b; // the link went with a
    delete c;
    EXPECT_TRUE(Events.empty());
}

TEST_F(PlatformComponents, RemoveFreeNotificationDropsTheLink) {
    auto* a = Make(nullptr, "a");
    auto* b = Make(nullptr, "b");
    a->FreeNotification(b);
    // Removing the link from b's side is enough: deleting a tells no one.
    b->RemoveFreeNotification(a);
    delete a;
    EXPECT_TRUE(Events.empty());
    delete b;
}

TEST_F(PlatformComponents, WatcherThatSkipsTheInheritedNotificationStillEndsTheLink) {
    auto* subject = Make(nullptr, "subject");
    TCareless watcher;
    subject->FreeNotification(&watcher);
    // Although the watcher skips the inherited Notification, the link still ends and the removal
    // is reported exactly once.
    delete subject; // must not loop
    EXPECT_EQ(watcher.Removed, 1);
}

TEST_F(PlatformComponents, InsertComponentMovesOwnership) {
    TComponent first;
    auto* owned = Make(&first, "moved");
    {
        TComponent second;
        // InsertComponent takes the component from its first owner, and RemoveComponent leaves it
        // with none.
        second.InsertComponent(owned);
        EXPECT_EQ(first.ComponentCount(), 0);
        EXPECT_EQ(owned->Owner(), &second);
        second.RemoveComponent(owned);
        EXPECT_EQ(owned->Owner(), nullptr);
    }
    // second's destruction did not free the component because it had been removed from second.
    EXPECT_TRUE(Freed.empty()) << "a removed component is not freed";
    delete owned;
}

TEST_F(PlatformComponents, FindComponentIgnoresCase) {
    TComponent owner;
    auto* a = new TComponent(&owner);
    a->SetName("Timer1");
    EXPECT_EQ(owner.FindComponent("timer1"), a);
    EXPECT_EQ(owner.FindComponent("Timer2"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

class TSource : public TPersistent {
    X_CLASS(TSource, TPersistent)
};
class TTarget : public TPersistent {
    X_CLASS(TTarget, TPersistent)
};

// Assign with a source class the target does not know, or with null, throws EConvertError naming
// both sides, with "nil" for null.
TEST(PlatformPersistent, UnknownSourceRaisesTheAssignError) {
    TSource source;
    TTarget target;
    try {
        target.Assign(&source);
        FAIL() << "EConvertError expected";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TSource to a TTarget");
    }
    try {
        target.Assign(nullptr);
        FAIL() << "EConvertError expected";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a nil to a TTarget");
    }
}

} // namespace
