/*
 * Tests a registry kept in one text store file, chosen for each test through SetRegistryFileName.
 * A TRegistry opens a key by a backslash path, either absolute with a leading backslash or
 * relative to its open key. Key and value names match without regard to case, and values are typed
 * strings or integers. The tests check that data survives reopening, that damaged store lines are
 * dropped one at a time, and that rewriting leaves no extra files and keeps private permissions.
 * They also check that concurrent writers lose no values and that limits and unwritable stores
 * fail without throwing from OpenKey.
 */
#include "EnvGuard.h"
#include "Platform.Files.h"
#include "Platform.Registry.h"
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Dir is declared before Store, so it is constructed first and Dir.Path() is ready when Store's
// initializer runs.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryFileName(Store); }
    void TearDown() override { SetRegistryFileName({}); }
    TTempDir Dir;
    std::string Store = Dir.Path() + "reg/registry.ini";
};

// The writer lives in its own block, so it is destroyed before the reader opens the key. The
// reader uses a leading backslash, no trailing separator, and other letter cases for both key and
// value names. Listed value names keep the case they were written in.
TEST_F(Registry, ValuesSurviveInTheStoreFile) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Tavrin\\Shredder\\", true));
        reg.WriteString("DataFolder", "/home/u/.config/Tavrin/Shredder/");
        reg.WriteInteger("LgID", 9);
        reg.WriteInteger("Negative", -5);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\TAVRIN\\shredder"));
    EXPECT_EQ(reg.ReadString("datafolder"), "/home/u/.config/Tavrin/Shredder/");
    EXPECT_EQ(reg.ReadInteger("LgID"), 9);
    EXPECT_EQ(reg.ReadInteger("Negative"), -5);
    EXPECT_EQ(reg.GetDataType("LgID"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"DataFolder", "LgID", "Negative"}));
}

// Names and texts with tabs, line breaks, percent signs, '=', brackets, multi-byte UTF-8, an
// embedded zero byte, and the empty name must all come back byte for byte. This holds even though
// the store separates fields by tabs and records by line breaks.
TEST_F(Registry, AwkwardTextsAndNamesComeBackUnchanged) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"tab\tname", "a\tb"},
        {"line\nbreak", "one\r\ntwo\n"},
        {"percent%41", "100% %0A"},
        {"equals=sign [x]", "K\tfake line"},
        {"", "the default value"},
        {"unicode \xC3\xA4", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"zero", std::string("a\0b", 3)},
        {"empty", ""},
    };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Odd\tKey\n", true));
        for (const auto& [name, text] : values)
            reg.WriteString(name, text);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Odd\tKey\n", false));
    for (const auto& [name, text] : values)
        EXPECT_EQ(reg.ReadString(name), text) << name;
}

// A failed open without create must not leave the key or its parents behind; with create, every
// missing parent is made too.
TEST_F(Registry, OpenKeyCreatesOnlyWhenAskedAndMakesParents) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\A\\B", false));
    EXPECT_FALSE(reg.KeyExists("Software"));
    ASSERT_TRUE(reg.OpenKey("Software\\A\\B", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\A\\B");
    EXPECT_TRUE(reg.KeyExists("\\Software\\A"));
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"A"});
}

// A path without a leading backslash opens below the current key; one with it starts again from
// the root.
TEST_F(Registry, RelativeKeysOpenBelowTheOpenKey) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    ASSERT_TRUE(reg.OpenKey("Tavrin", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tavrin");
    ASSERT_TRUE(reg.OpenKey("\\Other", true));
    EXPECT_EQ(reg.CurrentPath(), "Other");
}

// Only direct children are listed, so A's deeper subkeys don't appear. Sorting ignores case: "A",
// "a b", "b", "C".
TEST_F(Registry, SubkeysAreListedOnceAndSortedWithoutCase) {
    TRegistry reg;
    for (const char* key : {"Root\\b", "Root\\A\\deep\\er", "Root\\a b", "Root\\C"})
        ASSERT_TRUE(reg.OpenKey(std::string("\\") + key, true));
    ASSERT_TRUE(reg.OpenKey("\\Root", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "a b", "b", "C"}));
}

// A missing string reads as empty, but a missing integer throws. Either typed read of a value of
// the other type throws, even when the text "12" looks like a number.
TEST_F(Registry, TypedReadsOfMissingOrMismatchedValuesRaise) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", 12);
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_THROW(static_cast<void>(reg.ReadInteger("Missing")), ERegistryException);
    EXPECT_THROW(static_cast<void>(reg.ReadInteger("Text")), ERegistryException);
    EXPECT_THROW(static_cast<void>(reg.ReadString("Number")), ERegistryException);
}

// Writing throws with no key open and with a read-only key. DeleteValue on a read-only key returns
// false and leaves the value in place.
TEST_F(Registry, WritingNeedsAKeyOpenForWriting) {
    TRegistry reg;
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("x", "y");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\K"));
    EXPECT_THROW(reg.WriteString("x", "z"), ERegistryException);
    EXPECT_FALSE(reg.DeleteValue("x"));
    EXPECT_EQ(reg.ReadString("x"), "y");
}

// The second write matches the first name regardless of case and replaces both value and type, but
// the stored name keeps its first spelling.
TEST_F(Registry, OverwritingKeepsTheNameAndChangesTheType) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("Value", "text");
    reg.WriteInteger("VALUE", 7);
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Value"});
    EXPECT_EQ(reg.ReadInteger("value"), 7);
}

// Because DeleteValue matches without case, the second attempt finds nothing. DeleteKey removes
// the whole subtree and leaves the parent and unrelated keys alone. Deleting the same key again
// returns false, and the root refuses deletion.
TEST_F(Registry, DeleteValueAndDeleteKeyWithItsSubkeys) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    reg.WriteString("v", "1");
    ASSERT_TRUE(reg.OpenKey("\\A", false));
    reg.WriteString("keep", "1");
    ASSERT_TRUE(reg.OpenKey("\\Other", true));
    reg.WriteString("keep", "2");

    ASSERT_TRUE(reg.OpenKey("\\A", false));
    EXPECT_TRUE(reg.DeleteValue("KEEP"));
    EXPECT_FALSE(reg.DeleteValue("keep"));
    EXPECT_TRUE(reg.DeleteKey("\\A\\B"));
    EXPECT_FALSE(reg.KeyExists("\\A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("\\A"));
    EXPECT_FALSE(reg.DeleteKey("\\A\\B"));
    EXPECT_FALSE(reg.DeleteKey("\\")); // the root stays
    ASSERT_TRUE(reg.OpenKey("\\Other", false));
    EXPECT_EQ(reg.ReadString("keep"), "2");
}

// Both objects work on the same store file, so a key deleted through one is gone for the other.
// The pending write throws instead of recreating the key.
TEST_F(Registry, AWriteToAKeyDeletedMeanwhileFails) {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("\\Gone", true));
    TRegistry other;
    ASSERT_TRUE(other.DeleteKey("\\Gone"));
    EXPECT_THROW(writer.WriteString("x", "y"), ERegistryException);
    EXPECT_FALSE(other.KeyExists("\\Gone"));
}

// The hand-written store has a header line, then K lines that start a key and S or D lines that
// hold string or integer values under the latest key, all separated by tabs. Each of these lines
// is dropped while the valid lines around it stay: a bad number, a bad escape, a line without
// tabs, binary junk, a key with a bad escape together with the value under it, and a final line
// lacking its line break.
TEST_F(Registry, DamagedLinesCostOnlyThemselves) {
    ASSERT_TRUE(ForceDirectories(ExtractFilePath(Store)));
    WriteFile(Store, "TavrinRegistry\t1\n"
                     "K\tGood\n"
                     "S\tname\tvalue\n"
                     "D\tbad number\t12x\n"
                     "S\tbroken%zz\tvalue\n"
                     "garbage line without tabs\n"
                     "\x01\x02\xff\xfe\n"
                     "D\tcount\t42\n"
                     "K\tBad%g0\n"
                     "S\torphan\tbelongs to no key\n"
                     "K\tSecond\n"
                     "S\tx\ty\n"
                     "D\ttruncated\t12"); // no line break: possibly cut short
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Good", false));
    EXPECT_EQ(reg.ReadString("name"), "value");
    EXPECT_EQ(reg.ReadInteger("count"), 42);
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"name", "count"}));
    // A change rewrites the file and keeps every readable value of every key.
    reg.WriteString("new", "1");
    ASSERT_TRUE(reg.OpenKey("\\Second", false));
    EXPECT_EQ(reg.ReadString("x"), "y");
    EXPECT_FALSE(reg.ValueExists("truncated"));
    ASSERT_TRUE(reg.OpenKey("\\Good", false));
    EXPECT_EQ(reg.ReadInteger("count"), 42);
}

// After five rewrites the folder holds only the store and its lock file; the store has mode 0600
// and the folder 0700.
TEST_F(Registry, ReplacingTheFileLeavesNoTemporaryFilesAndKeepsItPrivate) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    for (int i = 0; i < 5; ++i)
        reg.WriteInteger("n" + std::to_string(i), i);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ExtractFilePath(Store)))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
    struct stat st {};
    ASSERT_EQ(::stat(Store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(ExtractFilePath(Store).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Four threads each write 20 integers to their own key. If a rewrite of the store did not include
// the other threads' latest writes, some key would end with fewer than 20 values. A thread that
// cannot open its key returns early, and the ASSERT below then reports it.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
    constexpr int Threads = 4;
    constexpr int Writes = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            TRegistry reg;
            if (!reg.OpenKey("\\Shared\\T" + std::to_string(t), true))
                return;
            for (int i = 0; i < Writes; ++i)
                reg.WriteInteger(std::string("v").append(std::to_string(i)), t * 100 + i);
        });
    for (auto& writer : writers)
        writer.join();
    TRegistry reg;
    for (int t = 0; t < Threads; ++t) {
        ASSERT_TRUE(reg.OpenKey("\\Shared\\T" + std::to_string(t), false));
        EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(Writes)) << t;
    }
}

// A string one byte over 1 << 20 and a 20000-character value name throw. A 5000-character key
// makes OpenKey return false instead of throwing.
TEST_F(Registry, ValuesBeyondTheLimitsAreRefused) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    EXPECT_THROW(reg.WriteString("big", std::string((1 << 20) + 1, 'x')), ERegistryException);
    EXPECT_THROW(reg.WriteString(std::string(20000, 'n'), "v"), ERegistryException);
    EXPECT_FALSE(reg.OpenKey(std::string(5000, 'k'), true));
}

// With no file name set, the store goes to a fixed subpath under XDG_CONFIG_HOME. The plain
// concatenation relies on config.Path() ending in a separator. Opening a key with create makes the
// file exist.
TEST_F(Registry, TheDefaultStoreLivesInTheConfigFolder) {
    SetRegistryFileName({});
    TEnvGuard environment{"XDG_CONFIG_HOME"};
    TTempDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    EXPECT_EQ(RegistryFileName(), config.Path() + "tavrin/registry.ini");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    EXPECT_TRUE(FileExists(config.Path() + "tavrin/registry.ini"));
}

// A regular file where the store's folder should be makes the store impossible to create. OpenKey
// with create and KeyExists return false, the root still opens, and writing there throws.
TEST_F(Registry, AStoreThatCannotBeWrittenFailsCleanly) {
    WriteFile(Dir.File("plain"), "x");
    SetRegistryFileName(Dir.Path() + "plain/registry.ini");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("K", true));
    EXPECT_FALSE(reg.KeyExists("K"));
    ASSERT_TRUE(reg.OpenKey("", false)); // the root always exists
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
}

} // namespace
