// File-system operations: links are followed by the tests and attributes,
// never by deletion; the read-only attribute is the owner-write bit.
#include "Platform.Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Reads the permission bits of the path, following links, masked to the mode bits so they compare
// directly with values such as 0554.
fs::perms Mode(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// Gives each test one regular file, one folder and three links: one to the file, one to the folder
// and one to a name that never exists, so every kind of link is at hand.
class FilesLinks : public ::testing::Test {
protected:
    void SetUp() override {
        Target = WriteFile(Dir.File("target.txt"), "target");
        fs::create_directory(Dir.File("folder"));
        fs::create_symlink(Target, Dir.File("to-file"));
        fs::create_symlink(Dir.File("folder"), Dir.File("to-folder"));
        fs::create_symlink(Dir.File("nowhere"), Dir.File("dangling"));
    }
    TTempDir Dir;
    std::string Target;
};

// FileExists is true only for a regular file, reached directly or through a link. A folder, a link
// to a folder, a dangling link, a missing name and the empty string all answer false.
// DirectoryExists, by contrast, follows the folder link.
TEST_F(FilesLinks, ExistenceFollowsLinks) {
    EXPECT_TRUE(FileExists(Target));
    EXPECT_TRUE(FileExists(Dir.File("to-file")));
    EXPECT_FALSE(FileExists(Dir.File("dangling")));
    EXPECT_FALSE(FileExists(Dir.File("to-folder")));
    EXPECT_FALSE(FileExists(Dir.File("folder")));
    EXPECT_FALSE(FileExists(Dir.File("missing")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(Dir.File("to-folder")));
    EXPECT_FALSE(DirectoryExists(Target));
}

// Deletion acts on the link entry itself, so the target keeps its text. Links to a folder or to
// nothing are removed too, and the folder they point at stays.
TEST_F(FilesLinks, DeleteFileRemovesTheLinkNotItsTarget) {
    EXPECT_TRUE(DeleteFile(Dir.File("to-file")));
    // symlink_status does not follow the link, so this checks that the link entry itself is gone.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Dir.File("to-file"))));
    EXPECT_EQ(ReadFile(Target), "target");

    EXPECT_TRUE(DeleteFile(Dir.File("dangling")));
    EXPECT_TRUE(DeleteFile(Dir.File("to-folder")));
    EXPECT_TRUE(DirectoryExists(Dir.File("folder")));
}

// Both a folder and a name that does not exist give false, and the folder is left in place.
TEST_F(FilesLinks, DeleteFileNeverRemovesAFolderOrAMissingFile) {
    EXPECT_FALSE(DeleteFile(Dir.File("folder")));
    EXPECT_TRUE(DirectoryExists(Dir.File("folder")));
    EXPECT_FALSE(DeleteFile(Dir.File("missing")));
}

// Starting from 0754, setting read-only through the link clears just the 0200 bit on the target,
// giving 0554, and clearing it again restores 0754. A dangling link cannot be changed, and a
// missing file does not count as read-only.
TEST_F(FilesLinks, ReadOnlyAttributeIsTheOwnerWriteBitOfTheTarget) {
    fs::permissions(Target, fs::perms(0754));
    EXPECT_FALSE(FileIsReadOnly(Target));
    ASSERT_TRUE(FileSetReadOnly(Dir.File("to-file"), true));
    EXPECT_EQ(Mode(Target), fs::perms(0554)); // only the owner-write bit went
    EXPECT_TRUE(FileIsReadOnly(Dir.File("to-file")));
    ASSERT_TRUE(FileSetReadOnly(Target, false));
    EXPECT_EQ(Mode(Target), fs::perms(0754));
    EXPECT_FALSE(FileSetReadOnly(Dir.File("dangling"), false));
    EXPECT_FALSE(FileIsReadOnly(Dir.File("missing")));
}

// ForceDirectories creates the whole chain even with a trailing delimiter. RemoveDir refuses a
// folder that still holds c and accepts one once it is empty, with or without a trailing
// delimiter.
TEST(Files, RemoveDirRemovesOnlyEmptyFolders) {
    TTempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("a/b/c/")));
    EXPECT_TRUE(DirectoryExists(dir.File("a/b/c")));
    EXPECT_FALSE(RemoveDir(dir.File("a/b/")));
    EXPECT_TRUE(RemoveDir(dir.File("a/b/c/")));
    EXPECT_TRUE(RemoveDir(dir.File("a/b")));
}

// Size, kind and write time come from the link's target, which holds 1234 bytes. A missing path
// yields an empty result.
TEST(Files, GetFileInfoFollowsLinks) {
    TTempDir dir;
    const std::string path = WriteFile(dir.File("f.bin"), std::string(1234, 'x'));
    fs::create_symlink(path, dir.File("link"));
    const auto info = GetFileInfo(dir.File("link"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Size, 1234);
    EXPECT_FALSE(info->Directory);
    EXPECT_GT(info->LastWrite, 0.0);
    EXPECT_FALSE(GetFileInfo(dir.File("missing")));
}

// One table row: the input path, then the expected directory (kept with its trailing delimiter),
// file name and extension.
struct TPathCase {
    const char* Path;
    const char* Dir;
    const char* Name;
    const char* Ext;
};

// gtest prints each parameter with this, so a failing row is shown by its path.
void PrintTo(const TPathCase& c, std::ostream* os) {
    *os << c.Path;
}

class FilesPath : public ::testing::TestWithParam<TPathCase> {};

TEST_P(FilesPath, SplitsIntoDirectoryNameAndExtension) {
    const TPathCase& c = GetParam();
    EXPECT_EQ(ExtractFilePath(c.Path), c.Dir);
    EXPECT_EQ(ExtractFileName(c.Path), c.Name);
    EXPECT_EQ(ExtractFileExt(c.Path), c.Ext);
}

// The rows show that only the part after the last dot is the extension ("c.tar.gz" gives ".gz"),
// that a dot in the directory is no extension, and that a path ending in a delimiter has an empty
// name and extension.
INSTANTIATE_TEST_SUITE_P(Paths, FilesPath,
                         ::testing::Values(TPathCase{"/a/b/c.txt", "/a/b/", "c.txt", ".txt"},
                                           TPathCase{"c.tar.gz", "", "c.tar.gz", ".gz"},
                                           TPathCase{"/a.d/noext", "/a.d/", "noext", ""},
                                           TPathCase{"/a/b/", "/a/b/", "", ""}));

// Each call changes at most one delimiter, and the root "/" keeps its delimiter when trailing ones
// are removed.
TEST(Files, TrailingDelimiterIsAddedAndRemovedOnce) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

} // namespace
