// The component list: it never holds a destroyed component, and an owning
// list destroys what leaves it.
#include "Platform.ComponentList.h"
#include "Platform.Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Raises a counter owned by the test when it is destroyed, so tests can count frees without
// touching freed objects.
class TTracked : public TComponent {
    X_CLASS(TTracked, TComponent)
public:
    explicit TTracked(TComponent* owner = nullptr, int* freed = nullptr)
        : TComponent(owner), FFreed(freed) {}
    ~TTracked() override {
        if (FFreed)
            ++*FFreed;
    }

private:
    int* FFreed;
};

TEST(ComponentList, DestroyedComponentLeavesEveryEntry) {
    TComponentList list(false);
    auto kept = std::make_unique<TTracked>();
    auto* doomed = new TTracked();
    list.Add(doomed);
    list.Add(kept.get());
    list.Add(doomed);
    // doomed was added twice; destroying it removes both entries and leaves only kept.
    delete doomed;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), kept.get());
}

TEST(ComponentList, ComponentFreedByItsOwnerLeavesTheList) {
    int freed = 0;
    auto form = std::make_unique<TComponent>();
    TComponentList list(true);
    // The component has two owners, the form and the owning list; the form's destruction frees it
    // and takes it out of the list, so the list cannot free it again.
    list.Add(new TTracked(form.get(), &freed));
    form.reset();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Count(), 0) << "the owner's destruction took it out; no double free";
}

TEST(ComponentList, OwningListDestroysWhatLeavesIt) {
    int freed = 0;
    {
        TComponentList list(true);
        for (int i = 0; i < 4; ++i)
            list.Add(new TTracked(nullptr, &freed));
        // On an owning list Delete and Remove both destroy the component, Remove returning a
        // non-negative index, while Extract hands it back alive.
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        EXPECT_GE(list.Remove(list.Items(0)), 0);
        EXPECT_EQ(freed, 2);
        TComponent* extracted = list.Extract(list.Items(0));
        EXPECT_EQ(freed, 2);
        delete extracted;
        EXPECT_EQ(list.Count(), 1) << "an extracted component is no longer watched";
        EXPECT_EQ(freed, 3);
    }
    EXPECT_EQ(freed, 4) << "the list's destruction frees the rest";
}

TEST(ComponentList, NonOwningListLeavesComponentsAlive) {
    int freed = 0;
    auto component = std::make_unique<TTracked>(nullptr, &freed);
    {
        TComponentList list(false);
        list.Add(component.get());
        // Clear on a non-owning list frees nothing, and the same component can be added again.
        list.Clear();
        list.Add(component.get());
    }
    EXPECT_EQ(freed, 0);
    component.reset();
    EXPECT_EQ(freed, 1) << "the component outlived the list's watch";
}

TEST(ComponentList, OwningListWithANestedComponentFreesEachOnce) {
    int freed = 0;
    {
        TComponentList list(true);
        auto* parent = new TTracked(nullptr, &freed);
        // The child is owned both by parent and by the list; a count of three shows each component
        // was freed exactly once.
        list.Add(new TTracked(parent, &freed));
        list.Add(parent);
        list.Add(new TTracked(nullptr, &freed));
    }
    EXPECT_EQ(freed, 3);
}

TEST(ComponentList, BoundsAndNull) {
    TComponentList list(false);
    TComponent component;
    EXPECT_THROW((void)list.Items(0), EArgumentOutOfRangeException);
    // On an empty list the only valid position for Insert is 0.
    EXPECT_THROW(list.Insert(1, &component), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Add(nullptr), EArgumentOutOfRangeException);
    EXPECT_EQ(list.AddUnique(&component), 0);
    // AddUnique returns the existing index 0 rather than adding a second entry.
    EXPECT_EQ(list.AddUnique(&component), 0);
    EXPECT_EQ(list.Count(), 1);
    // Remove and Extract of null report "not found" with -1 and null.
    EXPECT_EQ(list.Remove(nullptr), -1);
    EXPECT_EQ(list.Extract(nullptr), nullptr);
}

} // namespace
