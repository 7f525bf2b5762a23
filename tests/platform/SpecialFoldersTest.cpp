/*
 * Tests GetSpecialFolder, which turns each TSpecialFolder into a path ending in '/', built from
 * HOME, the XDG base-directory variables, TMPDIR, TMP or TEMP, and the user-dirs.dirs file. It
 * also tests UserDirFromText, which reads one XDG_<name>_DIR entry from that file's text. The
 * fixture points HOME at a fresh temporary folder and unsets the other variables, so only what a
 * test sets itself affects the result. TEnvGuard is given every variable the tests touch, and is
 * declared before Home, so it is built before SetUp changes anything.
 */
#include "EnvGuard.h"
#include "Platform.Files.h"
#include "Platform.SpecialFolders.h"
#include "TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class SpecialFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", Home.Path().c_str(), 1);
        // Clearing these makes the defaults independent of the machine running the tests;
        // XDG_RUNTIME_DIR is guarded but left as it is.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                                 "XDG_DATA_DIRS", "TMPDIR", "TMP", "TEMP"})
            ::unsetenv(name);
    }
    // The temporary home starts empty, so .config is made first; the file is found there only
    // while XDG_CONFIG_HOME is unset.
    void WriteUserDirs(const std::string& text) {
        ASSERT_TRUE(ForceDirectories(Home.Path() + ".config"));
        WriteFile(Home.Path() + ".config/user-dirs.dirs", text);
    }
    TEnvGuard Environment{"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                          "XDG_DATA_DIRS", "XDG_RUNTIME_DIR", "TMPDIR",        "TMP",
                          "TEMP"};
    TTempDir Home;
};

TEST_F(SpecialFolders, DefaultsFollowTheBaseDirectoryRules) {
    const std::string home = Home.Path();
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Home), home);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::AppData), home + ".config/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::LocalAppData), home + ".local/share/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Documents), home + "Documents/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Desktop), home + "Desktop/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Music), home + "Music/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Pictures), home + "Pictures/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Downloads), home + "Downloads/");
    // With none of TMPDIR, TMP or TEMP set, Temp falls back to /tmp/.
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Temp), "/tmp/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::CommonAppData), "/etc/xdg/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::CommonData), "/usr/local/share/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Windows), "/usr/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::System), "/usr/bin/");
    const std::string pf = GetSpecialFolder(TSpecialFolder::ProgramFiles);
    // Either answer is accepted, so the expectation does not depend on the machine.
    EXPECT_TRUE(pf == "/opt/" || pf == "/usr/local/") << pf;
}

// An absolute value gets a trailing slash only if it lacks one. In the list variable, the relative
// first entry is skipped, so "relative:/etc/one:/etc/two" gives "/etc/one/".
TEST_F(SpecialFolders, BaseDirectoryVariablesWinWhenAbsolute) {
    ::setenv("XDG_CONFIG_HOME", "/srv/conf", 1);
    ::setenv("XDG_DATA_HOME", "/srv/data/", 1);
    ::setenv("XDG_CONFIG_DIRS", "relative:/etc/one:/etc/two", 1);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::AppData), "/srv/conf/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::LocalAppData), "/srv/data/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::CommonAppData), "/etc/one/");
}

TEST_F(SpecialFolders, RelativeBaseDirectoryVariablesAreIgnored) {
    ::setenv("XDG_CONFIG_HOME", "conf", 1);
    // A relative XDG_CONFIG_HOME is ignored as if it were unset, giving the default under HOME.
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::AppData), Home.Path() + ".config/");
}

// Each variable set here outranks the one set before it, so the order TMPDIR, then TMP, then TEMP
// shows up as the result changes each time.
TEST_F(SpecialFolders, TempTakesTheFirstVariableSet) {
    ::setenv("TEMP", "/t/temp", 1);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Temp), "/t/temp/");
    ::setenv("TMP", "/t/tmp", 1);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Temp), "/t/tmp/");
    ::setenv("TMPDIR", "/t/tmpdir", 1);
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Temp), "/t/tmpdir/");
}

TEST_F(SpecialFolders, UserDirsFileNamesTheUserFolders) {
    // $HOME is expanded, spaces are kept and absolute paths are taken as they are; Pictures, which
    // is not listed, keeps its default.
    WriteUserDirs("# written by xdg-user-dirs-update\n"
                  "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                  "XDG_MUSIC_DIR=\"/media/music\"\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads auf Platte\"\n");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Downloads), Home.Path() + "Downloads auf Platte/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Documents), Home.Path() + "Dokumente/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Music), "/media/music/");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Pictures), Home.Path() + "Pictures/");
}

TEST_F(SpecialFolders, UserDirsFileIsFoundUnderTheConfigFolder) {
    // Moving XDG_CONFIG_HOME moves where user-dirs.dirs is looked for too.
    TTempDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    WriteFile(config.File("user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Desktop), Home.Path() + "Schreibtisch/");
}

// Without the second argument the path is only computed; with true, the missing folder is made and
// the same path is returned.
TEST_F(SpecialFolders, CreateMakesAMissingFolderOnlyWhenAsked) {
    const std::string docs = Home.Path() + "Documents/";
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Documents), docs);
    EXPECT_FALSE(DirectoryExists(docs));
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Documents, true), docs);
    EXPECT_TRUE(DirectoryExists(docs));
}

TEST_F(SpecialFolders, AFolderThatCannotBeCreatedIsEmpty) {
    // "plain" is a file, so a folder beneath it cannot be made, and the request with create set
    // gives an empty string.
    WriteFile(Home.File("plain"), "x");
    WriteUserDirs("XDG_PICTURES_DIR=\"$HOME/plain/sub\"\n");
    EXPECT_EQ(GetSpecialFolder(TSpecialFolder::Pictures, true), "");
}

struct TUserDirCase {
    const char* Name;
    const char* Text;
    const char* Expected; // nullptr: no usable entry
};

void PrintTo(const TUserDirCase& c, std::ostream* out) {
    *out << c.Name;
}

class UserDirParsing : public ::testing::TestWithParam<TUserDirCase> {};

TEST_P(UserDirParsing, ReadsTheEntry) {
    // The home is passed without a trailing slash, so "$HOME/Docs" gives "/home/u/Docs".
    const auto result = UserDirFromText(GetParam().Text, "DOCUMENTS", "/home/u");
    if (GetParam().Expected == nullptr)
        EXPECT_FALSE(result.has_value()) << *result;
    else
        EXPECT_EQ(result.value_or("<none>"), GetParam().Expected);
}

// A trailing comment and indentation are allowed, and later lines override earlier ones. An
// unterminated quote voids only that line. $HOME must be followed by '/', and relative or backtick
// values give nothing. The last argument names each case after its Name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirParsing,
    ::testing::Values(
        TUserDirCase{"HomeRelative", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/u/Docs"},
        TUserDirCase{"HomeItself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u/"},
        TUserDirCase{"Absolute", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n", "/data/docs"},
        TUserDirCase{"Escapes", "XDG_DOCUMENTS_DIR=\"$HOME/a \\\"b\\\" \\$c\"\n",
                     "/home/u/a \"b\" $c"},
        TUserDirCase{"Indented", "  XDG_DOCUMENTS_DIR=\"/x\"  # note\n", "/x"},
        TUserDirCase{"LastWins", "XDG_DOCUMENTS_DIR=\"/one\"\nXDG_DOCUMENTS_DIR=\"/two\"\n",
                     "/two"},
        TUserDirCase{"BadLineKeepsEarlier",
                     "XDG_DOCUMENTS_DIR=\"/one\"\nXDG_DOCUMENTS_DIR=\"/open\n", "/one"},
        TUserDirCase{"Comment", "# XDG_DOCUMENTS_DIR=\"/x\"\n", nullptr},
        TUserDirCase{"OtherKey", "XDG_MUSIC_DIR=\"/x\"\n", nullptr},
        TUserDirCase{"Relative", "XDG_DOCUMENTS_DIR=\"Docs\"\n", nullptr},
        TUserDirCase{"HomeGlued", "XDG_DOCUMENTS_DIR=\"$HOMEDocs\"\n", nullptr},
        TUserDirCase{"CommandSubstitution", "XDG_DOCUMENTS_DIR=\"`rm -rf /`\"\n", nullptr},
        TUserDirCase{"Unquoted", "XDG_DOCUMENTS_DIR=/bare/path\n", "/bare/path"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
