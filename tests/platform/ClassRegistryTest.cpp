// The class registry: registration, lookup by name, creation, and the
// registry's life between its unit's start-up and shut-down.
#include "Platform.ClassRegistry.h"
#include "Platform.Exceptions.h"
#include "Platform.Persistent.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// TShape serves as the ancestor of TSquare, showing that registering a descendant does not
// register its ancestor.
class TShape : public TPersistent {
    X_CLASS(TShape, TPersistent)
public:
    int Sides = 0;
};

class TSquare : public TShape {
    X_CLASS(TSquare, TShape)
public:
    TSquare() { Sides = 4; }
};

// A global counter of MakeCountedSquare calls; each test that reads it resets it first.
int GFactoryCalls = 0;

TObject* MakeCountedSquare() {
    ++GFactoryCalls;
    return new TSquare();
}

} // namespace

namespace other {
// Another class that happens to share a registered class's name.
class TSquare : public TObject {
    X_CLASS(TSquare, TObject)
};
} // namespace other

namespace {

// Leaves the registry as the test found it.
class ClassRegistryTest : public ::testing::Test {
protected:
    // The registry outlives each test, so all three classes are removed here; this relies on
    // removing an unregistered class being ignored.
    void TearDown() override {
        UnRegisterClass(ClassOf<TShape>());
        UnRegisterClass(ClassOf<TSquare>());
        UnRegisterClass(ClassOf<other::TSquare>());
    }
};

TEST_F(ClassRegistryTest, FindsRegisteredClassesByNameIgnoringCase) {
    RegisterClass<TSquare>();
    EXPECT_EQ(FindClass("TSquare"), ClassOf<TSquare>());
    EXPECT_EQ(FindClass("tsquare"), ClassOf<TSquare>());
    EXPECT_EQ(FindClass("TShape"), nullptr); // an ancestor is not registered by its descendant
    // An empty name finds nothing.
    EXPECT_EQ(FindClass(""), nullptr);
    EXPECT_TRUE(IsClassRegistered(ClassOf<TSquare>()));
    EXPECT_FALSE(IsClassRegistered(ClassOf<TShape>()));
}

TEST_F(ClassRegistryTest, CreatesInstancesOfTheRegisteredClass) {
    RegisterClass<TSquare>();
    const TClass found = FindClass("TSquare");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->InheritsFrom(ClassOf<TShape>()));
    // A class with the same name in another namespace is still a different class.
    EXPECT_FALSE(found->InheritsFrom(ClassOf<other::TSquare>()));

    std::unique_ptr<TObject> object(CreateInstance(found));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassType(), ClassOf<TSquare>());
    EXPECT_EQ(object->ClassName(), "TSquare");
    auto* square = dynamic_cast<TSquare*>(object.get());
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->Sides, 4); // built by its constructor
}

TEST_F(ClassRegistryTest, UsesTheGivenFactory) {
    GFactoryCalls = 0;
    RegisterClass<TSquare>();
    RegisterClass(ClassOf<TSquare>(), &MakeCountedSquare); // the same class again: new factory
    std::unique_ptr<TObject> object(CreateInstance(ClassOf<TSquare>()));
    // One call shows that CreateInstance used the second factory, so registering a class again
    // replaces its factory.
    EXPECT_EQ(GFactoryCalls, 1);
    EXPECT_EQ(object->ClassType(), ClassOf<TSquare>());
}

TEST_F(ClassRegistryTest, UnregisteredClassesAreNotFoundNorCreated) {
    EXPECT_EQ(FindClass("TShape"), nullptr);
    EXPECT_THROW((void)CreateInstance(ClassOf<TShape>()), EClassNotFound);
    // A null class raises the same EClassNotFound as an unregistered one.
    EXPECT_THROW((void)CreateInstance(nullptr), EClassNotFound);

    RegisterClass<TShape>();
    UnRegisterClass(ClassOf<TShape>());
    EXPECT_EQ(FindClass("TShape"), nullptr);
    try {
        (void)CreateInstance(ClassOf<TShape>());
        FAIL();
    } catch (const EClassNotFound& e) {
        // The message names the missing class.
        EXPECT_EQ(e.Message(), "Class TShape not found");
    }
    UnRegisterClass(ClassOf<TShape>()); // unknown: ignored
}

TEST_F(ClassRegistryTest, RefusesASecondClassOfTheSameName) {
    RegisterClass<TSquare>();
    // A different class under an already registered name throws EFilerError, and the first
    // registration stays in place.
    EXPECT_THROW(RegisterClass<other::TSquare>(), EFilerError);
    EXPECT_EQ(FindClass("TSquare"), ClassOf<TSquare>());
}

TEST_F(ClassRegistryTest, RegistryLivesBetweenItsUnitsStartAndEnd) {
    RegisterClass<TSquare>();
    // After Finalize, registering and finding raise EInvalidOperation, but unregistering still
    // does not throw, so TearDown keeps working.
    PlatformClassRegistryUnit.Finalize();
    EXPECT_THROW(RegisterClass<TShape>(), EInvalidOperation);
    EXPECT_THROW((void)FindClass("TSquare"), EInvalidOperation);
    EXPECT_NO_THROW(UnRegisterClass(ClassOf<TSquare>()));
    // Initialize brings the registry back for later tests, and nothing registered before Finalize
    // carries over.
    PlatformClassRegistryUnit.Initialize();
    EXPECT_EQ(FindClass("TSquare"), nullptr); // a new start begins empty
}

} // namespace
