// The framework's persistent classes: construction hooks and flags, the
// assign protocol, names, counted lifetimes, collection items, components.
#include "XCore.Classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records the flags at each hook; AssignFrom can refuse or raise.
class TProbe : public TXPersistent {
    X_CLASS(TProbe, TXPersistent)
public:
    // Initialize and Clear record the flags seen at each point, and Clear also resets Value.
    void Initialize() override { Seen.push_back("Initialize:" + std::to_string(Flags())); }
    void Clear() override {
        Seen.push_back("Clear:" + std::to_string(Flags()));
        Value = 0;
    }
    // Records the flags, throws if Raise is set, and copies Value from another TProbe before the
    // base finishes. For any other source it returns Accept, so with Accept false the source is
    // refused.
    bool AssignFrom(TPersistent* source) override {
        FlagsInAssignFrom = Flags();
        if (Raise)
            throw std::runtime_error("copy failed");
        if (auto* other = dynamic_cast<TProbe*>(source)) {
            Value = other->Value;
            return TXPersistent::AssignFrom(source);
        }
        return Accept;
    }
    void BeforeDestruction() override {
        // The base runs first, so the flags recorded are those set for destruction; the test
        // expects XFlagDestroying.
        TXPersistent::BeforeDestruction();
        if (FlagsAtFree)
            *FlagsAtFree = Flags();
    }

    std::vector<std::string> Seen;
    int Value = 0;
    int FlagsInAssignFrom = -1;
    bool Accept = false;
    bool Raise = false;
    int* FlagsAtFree = nullptr;
};

class TOther : public TXPersistent {
    X_CLASS(TOther, TXPersistent)
};

TEST(Persistent, ConstructionRunsInitializeThenResetWhileConstructing) {
    std::unique_ptr<TProbe> probe(XCreate<TProbe>());
    // Initialize and Clear both see the flags value 1 during construction, and the flags are 0
    // once XCreate returns.
    EXPECT_EQ(probe->Seen, (std::vector<std::string>{"Initialize:1", "Clear:1"}));
    EXPECT_EQ(probe->Flags(), 0);
}

TEST(Persistent, FreeMarksDestroying) {
    int flags = -1;
    TProbe* probe = XCreate<TProbe>();
    probe->FlagsAtFree = &flags;
    probe->Free();
    EXPECT_EQ(flags, XFlagDestroying);
}

TEST(Persistent, AssignMarksTheAssignmentAndClearsTheMarkAfterwards) {
    std::unique_ptr<TProbe> source(XCreate<TProbe>());
    std::unique_ptr<TProbe> target(XCreate<TProbe>());
    source->Value = 7;
    target->Assign(source.get());
    // During AssignFrom the flags are XFlagAssigning, and they are back to 0 afterwards.
    EXPECT_EQ(target->FlagsInAssignFrom, XFlagAssigning);
    EXPECT_EQ(target->Value, 7);
    EXPECT_EQ(target->Flags(), 0);
}

TEST(Persistent, AssignClearsTheFlagsWhenAnExceptionPasses) {
    std::unique_ptr<TProbe> source(XCreate<TProbe>());
    std::unique_ptr<TProbe> target(XCreate<TProbe>());
    target->Raise = true;
    EXPECT_THROW(target->Assign(source.get()), std::runtime_error);
    // The flags are cleared even when AssignFrom throws.
    EXPECT_EQ(target->Flags(), 0);
}

TEST(Persistent, RefusedSourceFallsBackToItsAssignTo) {
    std::unique_ptr<TOther> source(XCreate<TOther>());
    std::unique_ptr<TProbe> target(XCreate<TProbe>());
    try {
        // TProbe refuses a TOther, so Assign falls back to the source's AssignTo, which throws
        // EConvertError naming both classes.
        target->Assign(source.get());
        FAIL() << "EConvertError expected";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TOther to a TProbe");
    }
    EXPECT_EQ(target->Flags(), 0);

    // A null source is refused, and because there is no fallback nothing is thrown.
    target->Assign(nullptr); // refused, but there is nothing to fall back to
    target->Accept = true;
    // With Accept set, AssignFrom takes the TOther without copying anything.
    target->Assign(source.get());
    SUCCEED();
}

TEST(Persistent, BaseTakesAnySourceAndCopiesNothing) {
    std::unique_ptr<TOther> a(XCreate<TOther>());
    std::unique_ptr<TProbe> b(XCreate<TProbe>());
    // TOther uses the base AssignFrom, which accepts any source, null included, and copies
    // nothing, so the object stays empty.
    a->Assign(b.get());
    a->Assign(nullptr);
    EXPECT_TRUE(a->IsEmpty());
}

TEST(Persistent, FailedConstructionDestroysTheObject) {
    // Static so the local class can reach it without a capture. The exception from Initialize
    // leaves XCreate only after the object has been destroyed.
    static bool destroyed = false;
    class TFails : public TXPersistent {
    public:
        ~TFails() override { destroyed = true; }
        void Initialize() override { throw std::runtime_error("no"); }
    };
    EXPECT_THROW((void)XCreate<TFails>(), std::runtime_error);
    EXPECT_TRUE(destroyed);
}

// --- Named persistents -----------------------------------------------------

// A named persistent that records the flags seen by AssignFrom.
class TNamed : public TXNamedPersistent {
    X_CLASS(TNamed, TXNamedPersistent)
public:
    using TXNamedPersistent::TXNamedPersistent;
    // Copies Data from another TNamed and leaves it to the base to copy the name, depending on the
    // flags.
    bool AssignFrom(TPersistent* source) override {
        FlagsInAssignFrom = Flags();
        if (auto* other = dynamic_cast<TNamed*>(source))
            Data = other->Data;
        return TXNamedPersistent::AssignFrom(source);
    }
    std::string Data;
    int FlagsInAssignFrom = -1;
};

TEST(NamedPersistent, AssignCopiesTheNameAndAssignDataKeepsIt) {
    std::unique_ptr<TNamed> source(XCreate<TNamed>());
    std::unique_ptr<TNamed> target(XCreate<TNamed>());
    source->SetName("source");
    source->Data = "payload";
    target->SetName("target");

    // AssignData copies Data but keeps the target's name. AssignFrom sees XFlagKeepName alone.
    target->AssignData(source.get());
    EXPECT_EQ(target->FlagsInAssignFrom, XFlagKeepName) << "no assigning flag with keep-name";
    EXPECT_EQ(target->GetName(), "target");
    EXPECT_EQ(target->Data, "payload");
    EXPECT_EQ(target->Flags(), 0);

    // Assign sets XFlagAssigning and copies the name.
    target->Assign(source.get());
    EXPECT_EQ(target->FlagsInAssignFrom, XFlagAssigning);
    EXPECT_EQ(target->GetName(), "source");
    EXPECT_EQ(target->Flags(), 0);
}

TEST(NamedPersistent, AssignInterfaceTakesTheNameOrFallsBackToThePersistent) {
    std::unique_ptr<TNamed> named(XCreate<TNamed>());
    named->SetName("other");
    std::unique_ptr<TNamed> target(XCreate<TNamed>());
    // Through IXNameable, AssignInterface takes the name, while AssignDataInterface keeps the
    // target's own name.
    target->AssignInterface(static_cast<IXNameable*>(named.get()));
    EXPECT_EQ(target->GetName(), "other");

    target->SetName("kept");
    target->AssignDataInterface(static_cast<IXNameable*>(named.get()));
    EXPECT_EQ(target->GetName(), "kept");
    EXPECT_EQ(target->Flags(), 0);

    // A managed persistent without a name: the interface offers nothing, so
    // the object behind it is assigned.
    std::unique_ptr<TXManagedPersistent> plain(XCreate<TXManagedPersistent>());
    target->FlagsInAssignFrom = -1;
    // The managed persistent has no name to offer, so the object behind the interface is assigned.
    // AssignFrom runs with XFlagAssigning and the name stays "kept".
    target->AssignInterface(static_cast<IXAssignable*>(plain.get()));
    EXPECT_EQ(target->FlagsInAssignFrom, XFlagAssigning);
    EXPECT_EQ(target->GetName(), "kept");
}

TEST(NamedPersistent, ClearLeavesTheName) {
    std::unique_ptr<TNamed> named(XCreate<TNamed>());
    named->SetName("n");
    // Reset clears the data but leaves the name.
    named->Reset();
    EXPECT_EQ(named->GetName(), "n");
}

// --- Counted lifetimes -----------------------------------------------------

class TCountedPersistent : public TXNamedPersistent {
    X_CLASS(TCountedPersistent, TXNamedPersistent)
public:
    // RefCounted mode: the object's lifetime follows its references.
    explicit TCountedPersistent(bool* freed)
        : TXNamedPersistent(TXManagedObject::RefCounted), FFreed(freed) {}
    ~TCountedPersistent() override { *FFreed = true; }

private:
    bool* FFreed;
};

TEST(ManagedPersistent, CountedObjectLivesAsLongAsItsReferences) {
    bool freed = false;
    TCountedPersistent* object = XCreate<TCountedPersistent>(&freed);
    // The count starts at 0 here, while a notification starts at 1 because of the builder's
    // reference.
    EXPECT_EQ(object->RefCount(), 0);
    {
        TIntf<IXNameable> ref(object);
        EXPECT_EQ(object->RefCount(), 1);
        // Free while a reference is held throws EInvalidOperation and leaves the object alive,
        // with its flags at 0. When the reference leaves the block, the object is freed.
        EXPECT_THROW(object->Free(), EInvalidOperation);
        EXPECT_FALSE(freed);
        try {
            object->Free();
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "Interface Destruction Error");
        }
        EXPECT_EQ(object->Flags(), 0) << "a refused object stays alive";
    }
    EXPECT_TRUE(freed);
}

TEST(ManagedPersistent, UncountedObjectIgnoresReferences) {
    TXManagedPersistent* object = XCreate<TXManagedPersistent>();
    // In the default RefNone mode references are ignored, so the object must be freed with Free.
    EXPECT_EQ(object->RefMode(), TXManagedObject::RefNone);
    { TIntf<IXAssignable> ref(object); }
    object->Free();
    SUCCEED();
}

// --- Collection items ------------------------------------------------------

class TItem : public TXManagedCollectionItem {
    X_CLASS(TItem, TXManagedCollectionItem)
public:
    using TXManagedCollectionItem::TXManagedCollectionItem;
    // The display name set here is cleared again by the Reset that construction runs after
    // Initialize.
    void Initialize() override { SetDisplayName("set by Initialize"); }
    void SetOptions(uint8_t options) override {
        // Records the flags when options are set; construction is expected to call this with
        // XFlagConstructing.
        OptionsFlags = Flags();
        TXManagedCollectionItem::SetOptions(options);
    }
    int OptionsFlags = -1;
};

TEST(CollectionItem, ConstructionSetsOptionsThenResetsWhileConstructing) {
    std::unique_ptr<TCollection> items(XNewCollection<TItem>());
    auto* item = static_cast<TItem*>(items->Add());
    EXPECT_EQ(item->Options(), 1);
    EXPECT_EQ(item->OptionsFlags, XFlagConstructing);
    EXPECT_EQ(item->GetDisplayName(), "") << "Reset runs after Initialize";
    EXPECT_EQ(item->Flags(), 0);
    EXPECT_EQ(item->Collection(), items.get());
    EXPECT_EQ(items->ItemClass(), ClassOf<TItem>());
}

TEST(CollectionItem, AssignCopiesTheDisplayNameUnlessAskedToKeepIt) {
    std::unique_ptr<TCollection> items(XNewCollection<TItem>());
    auto* a = static_cast<TItem*>(items->Add());
    auto* b = static_cast<TItem*>(items->Add());
    a->SetName("first");
    b->SetName("second");
    // AssignData keeps b's name, and Assign then copies a's.
    b->AssignData(a);
    EXPECT_EQ(b->GetName(), "second");
    b->Assign(a);
    EXPECT_EQ(b->GetName(), "first");
    EXPECT_EQ(b->Flags(), 0);

    std::unique_ptr<TNamed> named(XCreate<TNamed>());
    named->SetName("from a named persistent");
    // An item assigned through a named persistent's IXNameable takes that name as its display
    // name.
    b->AssignInterface(static_cast<IXNameable*>(named.get()));
    EXPECT_EQ(b->GetDisplayName(), "from a named persistent");
}

TEST(CollectionItem, CollectionAssignCopiesItemByItem) {
    std::unique_ptr<TCollection> source(XNewCollection<TItem>());
    std::unique_ptr<TCollection> target(XNewCollection<TItem>());
    source->Add()->SetDisplayName("x");
    source->Add()->SetDisplayName("y");
    target->Add();
    // The target's single item is replaced, so afterwards the target has the source's two items in
    // the same order.
    target->Assign(source.get());
    ASSERT_EQ(target->Count(), 2);
    EXPECT_EQ(target->Items(0)->GetDisplayName(), "x");
    EXPECT_EQ(target->Items(1)->GetDisplayName(), "y");
}

// --- Components ------------------------------------------------------------

class TBox : public TXComponent {
    X_CLASS(TBox, TXComponent)
public:
    using TXComponent::TXComponent;
    // Refuses any source that is not a TBox by returning false.
    bool AssignFrom(TXComponent* source) override {
        auto* box = dynamic_cast<TBox*>(source);
        if (!box)
            return false;
        Content = box->Content;
        return true;
    }
    int Content = 0;
};

TEST(XComponent, AssignAsksAssignFromThenFallsBackToTheSource) {
    TBox a;
    TBox b;
    a.Content = 3;
    b.Assign(&a);
    EXPECT_EQ(b.Content, 3);

    TXComponent plain;
    try {
        // A plain TXComponent is refused by TBox and the fallback fails too, raising EConvertError
        // naming both classes. A TOther, which is not a component, also raises EConvertError.
        b.Assign(&plain);
        FAIL() << "EConvertError expected";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TXComponent to a TBox");
    }
    std::unique_ptr<TOther> foreign(XCreate<TOther>());
    EXPECT_THROW(b.Assign(foreign.get()), EConvertError);
    EXPECT_EQ(plain.Query(), 0);
}

} // namespace
