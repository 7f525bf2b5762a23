/*
 * TXRegistry's defaulting reads are checked against a registry store kept in a file. For each
 * case, SetUp points the store at an ini file in a fresh temporary folder and writes one integer
 * and one string under a single key with plain TRegistry. TearDown points the store back at its
 * default. A read returns the stored value only when a key is open and the value exists with the
 * asked type; otherwise it gives the default.
 */
#include "Platform.Files.h"
#include "TestSupport.h"
#include "XCore.Registry.h"

#include <gtest/gtest.h>

namespace {

class XRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegistryFileName(Dir.Path() + "registry.ini");
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey("Software\\Tavrin\\Shredder", true));
        writer.WriteInteger("LgID", 1049);
        writer.WriteString("DataFolder", "/data/");
    }
    void TearDown() override { SetRegistryFileName({}); }
    TTempDir Dir;
};

TEST_F(XRegistry, ExistingValuesAreRead) {
    TXRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tavrin\\Shredder"));
    EXPECT_EQ(reg.ReadIntegerDef("LgID", 9), 1049);
    EXPECT_EQ(reg.ReadStringDef("DataFolder", "x"), "/data/");
}

TEST_F(XRegistry, MissingOrMismatchedValuesGiveTheDefault) {
    TXRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tavrin\\Shredder"));
    EXPECT_EQ(reg.ReadIntegerDef("Missing", 9), 9);
    EXPECT_EQ(reg.ReadIntegerDef("DataFolder", 9), 9);
    EXPECT_EQ(reg.ReadStringDef("Missing", "def"), "def");
    EXPECT_EQ(reg.ReadStringDef("LgID", "def"), "def");
}

TEST_F(XRegistry, NoOpenKeyOrAnUnreadableStoreGivesTheDefault) {
    TXRegistry closed;
    EXPECT_EQ(closed.ReadIntegerDef("LgID", 9), 9);
    EXPECT_EQ(closed.ReadStringDef("DataFolder", "def"), "def");

    TXRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Tavrin\\Shredder"));
    ASSERT_TRUE(DeleteFile(Dir.Path() + "registry.ini"));
    // A folder at the file's path makes the store unreadable while the key stays open.
    ASSERT_TRUE(CreateDir(Dir.Path() + "registry.ini")); // a folder where the file was
    EXPECT_EQ(reg.ReadIntegerDef("LgID", 9), 9);
    EXPECT_EQ(reg.ReadStringDef("DataFolder", "def"), "def");
}

} // namespace
