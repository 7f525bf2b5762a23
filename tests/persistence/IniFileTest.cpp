// Settings files: loading, and saving through a temporary file that
// replaces the old file in one step, so that a failed save never costs the
// settings that were there.
#include "IniTestClasses.h"
#include "Platform.Files.h"
#include "Platform.MemoryStreams.h"
#include "Platform.NewFiles.h"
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
        if (auto* file = dynamic_cast<TNewFileStream*>(&stream))
            WrittenTo.push_back(file->FileName());
        if (OnWrite)
            OnWrite();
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
    std::function<void()> OnWrite; // runs while the temporary file is open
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

// The file at the temporary name is never written to: the save goes to the
// next name. Once the new settings are in place, the file counts as what a
// crashed save left behind and goes.
TEST(IniFile, AnExistingTmpFileIsLeftAloneAndTheTemporaryNameGetsADigit) {
    TTempDir dir;
    const std::string name = dir.File("vuravuz.ini");
    WriteFile(dir.File("vuravuz.tmp"), "left by a crashed save");
    TProbeIni ini;
    ini.ShredLevel = 2;
    std::string duringSave;
    ini.OnWrite = [&] { duringSave = ReadFile(dir.File("vuravuz.tmp")); };
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_EQ(ini.WrittenTo, (std::vector<std::string>{dir.File("vuravuz1.tmp")}));
    EXPECT_EQ(duringSave, "left by a crashed save");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"vuravuz.ini"}));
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

// A link planted at the temporary name, dangling or not, redirects
// nothing: the temporary file is created new under the next free name, and
// the link and what it points to stay as they were.
TEST(IniFile, APlantedLinkAtTheTemporaryNameRedirectsNothing) {
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        TTempDir dir;
        TTempDir elsewhere;
        const std::string target = elsewhere.File("victim");
        if (!dangling)
            WriteFile(target, "precious");
        std::filesystem::create_symlink(target, dir.File("vuravuz.tmp"));
        const std::string name = dir.File("vuravuz.ini");
        TProbeIni ini;
        ini.ShredLevel = 2;
        ASSERT_TRUE(ini.SaveToFile(name, true));
        EXPECT_EQ(ini.WrittenTo, (std::vector<std::string>{dir.File("vuravuz1.tmp")}));
        EXPECT_EQ(FileExists(target), !dangling);
        if (!dangling) {
            EXPECT_EQ(ReadFile(target), "precious");
        }
        EXPECT_FALSE(std::filesystem::is_symlink(name));
        TTestShredIni loaded;
        ASSERT_TRUE(loaded.LoadFromFile(name));
        EXPECT_EQ(loaded.ShredLevel, 2);
    }
}

TEST(IniFile, CreateUniqueTempFileSkipsEveryKindOfTakenName) {
    TTempDir dir;
    WriteFile(dir.File("s.tmp"), "x");
    ASSERT_TRUE(CreateDir(dir.File("s1.tmp")));
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("s2.tmp"));
    std::string path;
    const auto file = CreateUniqueTempFile(dir.File("s.ini"), path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(path, dir.File("s3.tmp"));
    EXPECT_FALSE(FileExists(dir.File("nowhere")));

    // A folder that cannot be made gives no file and no name.
    const std::string blocked = WriteFile(dir.File("blocked"), "a file, not a folder");
    EXPECT_EQ(CreateUniqueTempFile(blocked + "/s.ini", path), nullptr);
    EXPECT_TRUE(path.empty());
}

// The new file keeps the permission bits of the file it replaces; only the
// read-only attribute is cleared.
TEST(IniFile, SavingKeepsTheModeOfTheReplacedFile) {
    const struct {
        std::filesystem::perms Before;
        std::filesystem::perms After;
    } cases[] = {
        {std::filesystem::perms(0600), std::filesystem::perms(0600)},
        {std::filesystem::perms(0640), std::filesystem::perms(0640)},
        {std::filesystem::perms(0664), std::filesystem::perms(0664)},
        {std::filesystem::perms(0400), std::filesystem::perms(0600)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Before));
        TTempDir dir;
        const std::string name = WriteFile(dir.File("vuravuz.ini"), "old settings");
        std::filesystem::permissions(name, c.Before);
        TTestShredIni ini;
        ini.ShredLevel = 1;
        ASSERT_TRUE(ini.SaveToFile(name, true));
        EXPECT_EQ(std::filesystem::status(name).permissions(), c.After);
        EXPECT_NE(ReadFile(name), "old settings");
    }
}

// Files of the program's temporary naming pattern that crashed saves left
// go with the next successful save; nothing else in the folder is touched.
TEST(IniFile, ASuccessfulSaveRemovesLeftoverTemporaryFiles) {
    TTempDir dir;
    const std::string name = dir.File("vuravuz.ini");
    for (const char* leftover : {"vuravuz.tmp", "vuravuz1.tmp", "vuravuz17.tmp"})
        WriteFile(dir.File(leftover), "half a save");
    std::filesystem::create_symlink(dir.File("gone"), dir.File("vuravuz2.tmp"));
    for (const char* other : {"vuravuz01.tmp", "vuravuz1x.tmp", "vuravuz.tmp.bak", "other.tmp",
                              "vuravuz.corrupt", "vuravuz2147483647.tmp"})
        WriteFile(dir.File(other), "not ours");
    ASSERT_TRUE(CreateDir(dir.File("vuravuz3.tmp")));

    // A failed save removes nothing.
    TProbeIni failing;
    failing.Fault = TProbeIni::TFault::ReturnFalse;
    EXPECT_FALSE(failing.SaveToFile(name, true));
    EXPECT_TRUE(FileExists(dir.File("vuravuz1.tmp")));

    TTestShredIni ini;
    ASSERT_TRUE(ini.SaveToFile(name, true));
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{"other.tmp", "vuravuz.corrupt", "vuravuz.ini",
                                        "vuravuz.tmp.bak", "vuravuz01.tmp", "vuravuz1x.tmp",
                                        "vuravuz2147483647.tmp", "vuravuz3.tmp"}));
}

TEST(IniFile, TemporaryNamesOfTheSettingsFileAreKnown) {
    const struct {
        const char* Name;
        bool Ours;
    } cases[] = {
        {"s.tmp", true},
        {"s1.tmp", true},
        {"s2147483646.tmp", true},
        {"s0.tmp", false},
        {"s01.tmp", false},
        {"s2147483647.tmp", false},
        {"s-1.tmp", false},
        {"s+1.tmp", false},
        {"s1.TMP", false},
        {"s.ini", false},
        {"t.tmp", false},
        {"s 1.tmp", false},
        {"s99999999999999999999.tmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsTempNameOf("s.ini", c.Name), c.Ours);
    }
}

} // namespace
