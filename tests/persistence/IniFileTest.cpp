// Settings files: loading, and saving through a temporary file that
// replaces the old file in one step, so that a failed save never costs the
// settings that were there.
#include "IniTestClasses.h"
#include "Platform.Files.h"
#include "Platform.MemoryStreams.h"
#include "Platform.Streams.h"
#include "TestSupport.h"
#include "XCore.Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every name in the folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records the file each save writes into, and can fail a save half-way.
class TProbeIni : public TTestShredIni {
public:
    enum class TFault { None, ReturnFalse, Throw };

    bool SaveToStream(TStream& stream, bool compress) override {
        if (auto* file = dynamic_cast<TFileStream*>(&stream))
            WrittenTo.push_back(file->FileName());
        if (Fault == TFault::None)
            return TTestShredIni::SaveToStream(stream, compress);
        // Half of a real document reaches the file, then the save fails.
        TBytesStream whole;
        EXPECT_TRUE(TTestShredIni::SaveToStream(whole, compress));
        stream.WriteBuffer(whole.Bytes().data(), static_cast<int32_t>(whole.Size() / 2));
        if (Fault == TFault::Throw)
            throw EWriteError("disk full");
        return false;
    }

    TFault Fault = TFault::None;
    std::vector<std::string> WrittenTo;
};

TEST(IniFile, SavedSettingsLoadBackAndNoTemporaryFileStays) {
    TTempDir dir;
    const std::string name = dir.File("vuravuz.ini");
    TTestShredIni source;
    source.ShredLevel = 2;
    source.LastUpdatesDate = 41990.5;
    ASSERT_TRUE(source.SaveToFile(name, true));
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"vuravuz.ini"}));

    const TParsedDocument document(Inflate(ReadFile(name)));
    EXPECT_STREQ(document.Root().find_child_by_attribute("p", "name", "ShredLevel").text().get(),
                 "2");

    TTestShredIni target;
    ASSERT_TRUE(target.LoadFromFile(name));
    EXPECT_EQ(target.ShredLevel, 2);
    EXPECT_EQ(target.LastUpdatesDate, 41990.5);

    // Uncompressed, the file is the document itself.
    ASSERT_TRUE(source.SaveToFile(name, false));
    EXPECT_EQ(ReadFile(name).rfind("<?xml", 0), 0u);
}

TEST(IniFile, AMissingOrLockedFileLoadsNothingAndStillCallsAfterLoad) {
    TTempDir dir;
    TAllKindsIni ini;
    ini.Count = 3;
    EXPECT_FALSE(ini.LoadFromFile(dir.File("missing.ini")));
    EXPECT_EQ(ini.AfterLoadCalls, 1);
    EXPECT_EQ(ini.Count, 3);

    // A writer holding the file exclusively keeps the reader out.
    TAllKindsIni source;
    source.Count = 8;
    const std::string name = dir.File("locked.ini");
    ASSERT_TRUE(source.SaveToFile(name, true));
    {
        TFileStream writer(name, fmOpenReadWrite | fmShareExclusive);
        EXPECT_FALSE(ini.LoadFromFile(name));
        EXPECT_EQ(ini.AfterLoadCalls, 2);
        EXPECT_EQ(ini.Count, 3);
    }
    EXPECT_TRUE(ini.LoadFromFile(name));
    EXPECT_EQ(ini.Count, 8);
}

TEST(IniFile, AMissingFolderIsCreated) {
    TTempDir dir;
    const std::string name = dir.Path() + "Tavrin/Shredder/vuravuz.ini";
    TTestShredIni ini;
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_TRUE(FileExists(name));
}

TEST(IniFile, SavingOverAReadOnlySettingsFileSucceeds) {
    TTempDir dir;
    const std::string name = WriteFile(dir.File("vuravuz.ini"), "old settings");
    ASSERT_TRUE(FileSetReadOnly(name, true));
    TTestShredIni ini;
    ini.ShredLevel = 1;
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_NE(ReadFile(name), "old settings");
    EXPECT_FALSE(FileIsReadOnly(name));
    TTestShredIni target;
    ASSERT_TRUE(target.LoadFromFile(name));
    EXPECT_EQ(target.ShredLevel, 1);
}

TEST(IniFile, AnExistingTmpFileIsLeftAloneAndTheTemporaryNameGetsADigit) {
    TTempDir dir;
    const std::string name = dir.File("vuravuz.ini");
    WriteFile(dir.File("vuravuz.tmp"), "someone else's file");
    TProbeIni ini;
    ini.ShredLevel = 2;
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_EQ(ini.WrittenTo, (std::vector<std::string>{dir.File("vuravuz1.tmp")}));
    EXPECT_EQ(ReadFile(dir.File("vuravuz.tmp")), "someone else's file");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"vuravuz.ini", "vuravuz.tmp"}));
    TTestShredIni target;
    ASSERT_TRUE(target.LoadFromFile(name));
    EXPECT_EQ(target.ShredLevel, 2);
}

TEST(IniFile, TemporaryNamesSkipWhatExists) {
    const struct {
        const char* Settings;
        std::vector<const char*> Files;
        std::vector<const char*> Folders;
        const char* Expected;
    } cases[] = {
        {"s.ini", {}, {}, "s.tmp"},
        {"s.ini", {"s.tmp"}, {}, "s1.tmp"},
        {"s.ini", {"s.tmp", "s1.tmp"}, {}, "s2.tmp"},
        {"s.ini", {"s.tmp", "s2.tmp"}, {}, "s1.tmp"},
        {"s.ini", {}, {"s.tmp"}, "s1.tmp"},
        {"settings", {}, {}, "settings.tmp"},
        {"archive.tar.gz", {}, {}, "archive.tar.tmp"},
        {"s.tmp", {}, {}, "s.tmp"},
        {"s.tmp", {"s.tmp"}, {}, "s1.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Settings);
        TTempDir dir;
        for (const char* file : c.Files)
            WriteFile(dir.File(file), "x");
        for (const char* folder : c.Folders)
            ASSERT_TRUE(CreateDir(dir.File(folder)));
        EXPECT_EQ(UniqueTempFileName(dir.File(c.Settings)), dir.File(c.Expected));
    }
}

TEST(IniFile, AFailedSaveLeavesTheOldFileByteForByteAndNoTemporaryFile) {
    for (const TProbeIni::TFault fault :
         {TProbeIni::TFault::ReturnFalse, TProbeIni::TFault::Throw}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TTempDir dir;
        const std::string name = dir.File("vuravuz.ini");
        TTestShredIni previous;
        previous.ShredLevel = 1;
        ASSERT_TRUE(previous.SaveToFile(name, true));
        const std::string before = ReadFile(name);

        TProbeIni ini;
        ini.ShredLevel = 2;
        ini.Fault = fault;
        EXPECT_FALSE(ini.SaveToFile(name, true));
        ASSERT_EQ(ini.WrittenTo.size(), 1u); // it did get as far as the temporary file
        EXPECT_EQ(ReadFile(name), before);
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"vuravuz.ini"}));
    }
}

TEST(IniFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    // A folder holds the settings name: the rename cannot replace it.
    TTempDir dir;
    const std::string name = dir.File("vuravuz.ini");
    ASSERT_TRUE(CreateDir(name));
    WriteFile(name + "/inside", "kept");
    TTestShredIni ini;
    EXPECT_FALSE(ini.SaveToFile(name, true));
    EXPECT_EQ(ReadFile(name + "/inside"), "kept");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"vuravuz.ini"}));
}

TEST(IniFile, ASettingsFileNamedTmpIsWrittenDirectlyWhileItDoesNotExist) {
    TTempDir dir;
    const std::string name = dir.File("settings.tmp");
    TProbeIni ini;
    ini.ShredLevel = 1;
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_EQ(ini.WrittenTo, (std::vector<std::string>{name}));

    // Once it exists it is replaced through a temporary file like any other.
    ini.ShredLevel = 2;
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_EQ(ini.WrittenTo.back(), dir.File("settings1.tmp"));
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"settings.tmp"}));
    TTestShredIni target;
    ASSERT_TRUE(target.LoadFromFile(name));
    EXPECT_EQ(target.ShredLevel, 2);

    // A direct write that fails leaves no half-written settings behind.
    const std::string fresh = dir.File("fresh.tmp");
    ini.Fault = TProbeIni::TFault::ReturnFalse;
    EXPECT_FALSE(ini.SaveToFile(fresh, true));
    EXPECT_FALSE(FileExists(fresh));
}

} // namespace
