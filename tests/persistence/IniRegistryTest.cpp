// Settings under a registry key: values named after the properties,
// subkeys for objects and collection items, the colon rule for owned
// components, and what a load does with what it finds.
#include "IniTestClasses.h"
#include "Platform.Registry.h"
#include "TestSupport.h"
#include "XCore.Registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Key ends in a backslash, so the subkey paths built below as Key + "Font" and Key +
// "Items\\Item11" need no separator of their own.
const std::string Key = "Software\\Tavrin\\Test\\";

// Each test points the registry at a registry.ini file inside its own temporary directory, so no
// test sees values another left behind; TearDown sets the name back to empty, undoing SetUp.
class IniRegistry : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFileName(FDir.File("registry.ini")); }
    void TearDown() override { SetRegistryFileName(""); }

private:
    TTempDir FDir;
};

// Appends count items to the collection, item i holding Value i and Caption "item i"; for example
// count 3 gives values 0, 1 and 2.
void AddItems(TAllKindsIni& ini, int count) {
    for (int i = 0; i < count; ++i) {
        TTestItem* item = ini.GetItems()->Add();
        item->Value = i;
        item->Caption = "item " + std::to_string(i);
    }
}

// Numbers travel as strings (Count is stored as "-7" with type rdString), enumerations by
// identifier, and string lists as CRLF-joined text. Big is -(2^53 + 1), one beyond what a double
// holds exactly, so it shows that 64-bit integers do not pass through a double. The target starts
// with two items of its own and must end with the twelve saved ones.
TEST_F(IniRegistry, SettingsRoundTripThroughAKey) {
    TAllKindsIni source;
    source.Count = -7;
    source.Mode = TTestMode::tmThird;
    source.Active = true;
    source.Ratio = 0.5;
    source.Title = "title";
    source.Wide = u"wide \u2713";
    source.Modes = {TTestMode::tmSecond};
    source.Big = -9007199254740993;
    source.Letter = 'q';
    source.GetLines()->Add("one");
    source.GetLines()->Add("two");
    source.GetFont()->Face = "Tahoma";
    AddItems(source, 12); // more than ten: Item10 must not come before Item2
    ASSERT_TRUE(source.SaveToRegistry(Key));
    EXPECT_EQ(source.BeforeSaveCalls, 1);

    TXRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(Key));
    EXPECT_EQ(registry.GetDataType("Count"), TRegDataType::rdString);
    EXPECT_EQ(registry.ReadString("Count"), "-7");
    EXPECT_EQ(registry.ReadString("Ratio"), "0.5");
    EXPECT_EQ(registry.ReadString("Mode"), "tmThird");
    EXPECT_EQ(registry.ReadString("Lines"), "one\r\ntwo\r\n");
    // The subkey checks take a path with a leading backslash; the Font object and the twelfth item
    // (Item11) each get a key of their own.
    EXPECT_TRUE(registry.KeyExists("\\" + Key + "Font"));
    EXPECT_TRUE(registry.KeyExists("\\" + Key + "Items\\Item11"));

    TAllKindsIni target;
    AddItems(target, 2);
    ASSERT_TRUE(target.LoadFromRegistry(Key));
    EXPECT_EQ(target.AfterLoadCalls, 1);
    EXPECT_EQ(target.Count, -7);
    EXPECT_EQ(target.Mode, TTestMode::tmThird);
    EXPECT_TRUE(target.Active);
    EXPECT_EQ(target.Ratio, 0.5);
    EXPECT_EQ(target.Title, "title");
    EXPECT_EQ(target.Wide, u"wide \u2713");
    EXPECT_EQ(target.Modes, TSet<TTestMode>{TTestMode::tmSecond});
    EXPECT_EQ(target.Big, -9007199254740993);
    EXPECT_EQ(target.Letter, 'q');
    EXPECT_EQ(target.GetLines()->Text(), "one\r\ntwo\r\n");
    EXPECT_EQ(target.GetFont()->Face, "Tahoma");
    ASSERT_EQ(target.GetItems()->Count(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(target.GetItems()->Items(i)->Value, i);
        EXPECT_EQ(target.GetItems()->Items(i)->Caption, "item " + std::to_string(i));
    }
}

// Five items are saved, then two over the same key; the load must find two, so the second save has
// to drop the Item2 to Item4 subkeys that the first one left.
TEST_F(IniRegistry, AShorterCollectionLeavesNoStaleItems) {
    TAllKindsIni ini;
    AddItems(ini, 5);
    ASSERT_TRUE(ini.SaveToRegistry(Key));
    ini.GetItems()->Clear();
    AddItems(ini, 2);
    ASSERT_TRUE(ini.SaveToRegistry(Key));
    TAllKindsIni target;
    ASSERT_TRUE(target.LoadFromRegistry(Key));
    EXPECT_EQ(target.GetItems()->Count(), 2);
}

// The values are written directly, some as DWORDs. Count as DWORD 12 loads as a number, and lgID
// written as -1 comes back as 0xFFFFFFFF. "Child:Count" reaches the owned component named Child,
// while "Nobody:Count" names no component and "Unknown" names no property, and the load still
// succeeds. Mode and Ratio are preset so the checks can tell a kept value from a reset one.
TEST_F(IniRegistry, DwordValuesReadAsNumbersAndColonsAddressOwnedComponents) {
    {
        TXRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, true));
        registry.WriteInteger("Count", 12);
        registry.WriteInteger("lgID", -1);
        registry.WriteString("Child:Count", "5");
        registry.WriteString("Nobody:Count", "6");
        registry.WriteString("Unknown", "1");
        registry.WriteString("Mode", "tmNope");
        registry.WriteString("Ratio", "x");
    }
    TAllKindsIni ini;
    ini.Mode = TTestMode::tmSecond;
    ini.Ratio = 2;
    auto* child = new TAllKindsIni(&ini); // owned, freed with ini
    child->SetName("Child");
    ASSERT_TRUE(ini.LoadFromRegistry(Key));
    EXPECT_EQ(ini.Count, 12);
    EXPECT_EQ(ini.LgID(), 0xFFFFFFFFu);
    EXPECT_EQ(child->Count, 5);
    EXPECT_EQ(ini.Mode, TTestMode::tmSecond); // a bad identifier keeps the value
    EXPECT_EQ(ini.Ratio, 0.0);                // a bad number gives 0
}

// A missing key makes the load return false, yet AfterLoad still runs once and Count keeps its
// value.
TEST_F(IniRegistry, AMissingKeyLoadsNothing) {
    TAllKindsIni ini;
    ini.Count = 3;
    EXPECT_FALSE(ini.LoadFromRegistry("Software\\Nothing\\Here\\"));
    EXPECT_EQ(ini.AfterLoadCalls, 1);
    EXPECT_EQ(ini.Count, 3);
}

} // namespace
