/*
 * Exercises managed objects through TProbe. XCreate runs Initialize. A counted object dies when
 * its last interface reference goes, and Free is refused while references live. An uncounted
 * object ignores references, and class info walks the parent chain.
 */
#include "XCore.Classes.h"

#include <gtest/gtest.h>

namespace {

class TProbe : public TXManagedObject {
    X_CLASS(TProbe, TXManagedObject)
public:
    explicit TProbe(bool* freed, uint8_t mode = RefCounted)
        : TXManagedObject(mode), FFreed(freed) {}
    ~TProbe() override { *FFreed = true; }
    void Initialize() override { Initialized = true; }
    bool Initialized = false;

private:
    // Set true by the destructor, so a test sees the free without touching the freed object.
    bool* FFreed;
};

TEST(ManagedObject, CountedObjectStartsAtZeroAndDiesWithLastReference) {
    bool freed = false;
    TProbe* probe = XCreate<TProbe>(&freed);
    EXPECT_TRUE(probe->Initialized);
    // A counted object starts with no references; the first TIntf makes one, and its release at
    // the end of the block frees the object.
    EXPECT_EQ(probe->RefCount(), 0);
    {
        TIntf<IXThreadable> ref(probe);
        EXPECT_EQ(probe->RefCount(), 1);
    }
    EXPECT_TRUE(freed);
}

TEST(ManagedObject, FreeWithLiveReferencesIsRefused) {
    bool freed = false;
    // The reference lives to the end of the test, so Free must throw and leave the object alive;
    // the TIntf frees it afterwards.
    TIntf<IXThreadable> ref(XCreate<TProbe>(&freed));
    auto* probe = dynamic_cast<TProbe*>(ref.Get());
    EXPECT_THROW(probe->Free(), EInvalidOperation);
    EXPECT_FALSE(freed);
}

TEST(ManagedObject, UncountedObjectIgnoresReferences) {
    bool freed = false;
    TProbe* probe = XCreate<TProbe>(&freed, TXManagedObject::RefNone);
    { TIntf<IXThreadable> ref(probe); }
    // Releasing the reference left it alive; only Free ends an uncounted object.
    EXPECT_FALSE(freed);
    probe->Free();
    EXPECT_TRUE(freed);
}

TEST(ClassInfo, InheritsFromWalksTheParentChain) {
    bool freed = false;
    TProbe* probe = XCreate<TProbe>(&freed, TXManagedObject::RefNone);
    EXPECT_TRUE(probe->InheritsFrom(ClassOf<TXObject>()));
    EXPECT_TRUE(probe->InheritsFrom(ClassOf<TObject>()));
    EXPECT_FALSE(ClassOf<TXObject>()->InheritsFrom(ClassOf<TProbe>()));
    EXPECT_EQ(probe->ClassName(), "TProbe");
    // Uncounted, so a plain delete ends it.
    delete probe;
}

} // namespace
