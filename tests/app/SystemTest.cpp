/*
 * Tests for the system object: its folder and name getters, the path macros it adds to ExpandPath,
 * the expander registry, the built-in text markers, shell opening and its unit. The System fixture
 * makes one TXTVSystem after the base environment is set up and deletes it before that is torn
 * down. Making the object registers its macros with ExpandPath, and deleting it removes them. A
 * test that needs the environment read again must therefore make a second object or reset the
 * fixture's one.
 */
#include "AppTestSupport.h"
#include "XNimbra.System.h"

#include <memory>

namespace {

class System : public TAppEnvironment {
protected:
    void SetUp() override {
        TAppEnvironment::SetUp();
        // Made after the base SetUp has prepared Home, because the object reads the environment
        // only when it is created; the unique_ptr owns the pointer XCreate returns.
        Sys.reset(XCreate<TXTVSystem>());
    }
    void TearDown() override {
        // Deleted before the base TearDown, so its macros leave ExpandPath while the environment
        // it read still exists.
        Sys.reset();
        TAppEnvironment::TearDown();
    }
    std::unique_ptr<TXTVSystem> Sys;
};

TEST_F(System, FoldersAreTheUsersAndEndWithASlash) {
    // Home.Path() already ends in a slash, so each user folder is the home, its name and a slash,
    // e.g. home + "Music/".
    const std::string home = Home.Path();
    EXPECT_EQ(Sys->HomeFolder(), home);
    EXPECT_EQ(Sys->AppDataFolder(), home + ".config/");
    EXPECT_EQ(Sys->MyDocumentsFolder(), home + "Documents/");
    EXPECT_EQ(Sys->DesktopFolder(), home + "Desktop/");
    EXPECT_EQ(Sys->MyMusicFolder(), home + "Music/");
    EXPECT_EQ(Sys->MyPicturesFolder(), home + "Pictures/");
    EXPECT_EQ(Sys->TempFolder(), "/tmp/");
    EXPECT_EQ(Sys->WindowsFolder(), "/usr/");
    EXPECT_EQ(Sys->SystemFolder(), "/usr/bin/");
    EXPECT_EQ(Sys->WowProgramFilesFolder(), "");
    EXPECT_FALSE(Sys->ProgramFilesFolder().empty());
    // Shell folders are created when missing, as the shell was asked to.
    for (const char* name : {"Documents", "Desktop", "Music", "Pictures"})
        EXPECT_TRUE(DirectoryExists(home + name)) << name;
    EXPECT_LE(Sys->ComputerName().size(), 15u);
    EXPECT_FALSE(Sys->UserName().empty());
}

TEST_F(System, TheEnvironmentIsReadOnceAtStart) {
    ::setenv("TMPDIR", "/later", 1);
    // TMPDIR is changed after the fixture made its object, so both the getter and the <tmp> macro
    // keep the value read at creation.
    EXPECT_EQ(Sys->TempFolder(), "/tmp/");
    EXPECT_EQ(ExpandPath("<tmp>x"), "/tmp/x");
}

TEST_F(System, AppDataMacroGivesTheDataRoot) {
    EXPECT_EQ(ExpandPath("<appdata>Tavrin/Shredder/"), Home.Path() + ".config/Tavrin/Shredder/");
}

struct TMacroCase {
    const char* Macro;
    // Pointer to a const getter returning const std::string&, so every getter in the table below
    // must have exactly that signature.
    const std::string& (TXTVSystem::*Field)() const;
};

TEST_F(System, EveryMacroNamesItsFieldInEveryPlace) {
    const TMacroCase cases[] = {
        {"<win>", &TXTVSystem::WindowsFolder},
        {"<sys>", &TXTVSystem::SystemFolder},
        {"<tmp>", &TXTVSystem::TempFolder},
        {"<pf>", &TXTVSystem::ProgramFilesFolder},
        {"<wpf>", &TXTVSystem::WowProgramFilesFolder},
        {"<home>", &TXTVSystem::HomeFolder},
        {"<desk>", &TXTVSystem::DesktopFolder},
        {"<appdata>", &TXTVSystem::AppDataFolder},
        {"<mydoc>", &TXTVSystem::MyDocumentsFolder},
        {"<mymusic>", &TXTVSystem::MyMusicFolder},
        {"<mypictures>", &TXTVSystem::MyPicturesFolder},
        {"<com>", &TXTVSystem::ComputerName},
        {"<user>", &TXTVSystem::UserName},
    };
    for (const TMacroCase& c : cases) {
        const std::string value = (Sys.get()->*c.Field)();
        // Each macro appears twice, at the start and after other text, so every occurrence must be
        // replaced: with value V, "<m>a|<m>" must become "Va|V".
        EXPECT_EQ(ExpandPath(std::string(c.Macro) + "a|" + c.Macro), value + "a|" + value)
            << c.Macro;
    }
}

TEST_F(System, MacrosAreCaseSensitiveAndUnknownWordsStay) {
    EXPECT_EQ(ExpandPath("<WIN>x"), "<WIN>x");
    EXPECT_EQ(ExpandPath("<Tmp>"), "<Tmp>");
    EXPECT_EQ(ExpandPath("<nomacro>/a<b"), "<nomacro>/a<b");
}

TEST_F(System, TheTempFolderFollowsTheEnvironmentAtStart) {
    ::setenv("TMPDIR", "/scratch", 1);
    // A second object made after TMPDIR is set picks it up and adds the slash: "/scratch" becomes
    // "/scratch/".
    std::unique_ptr<TXTVSystem> other(XCreate<TXTVSystem>());
    EXPECT_EQ(other->TempFolder(), "/scratch/");
}

TEST_F(System, AnExpanderIsRemovedWithItsObject) {
    const std::string home = Sys->HomeFolder();
    Sys.reset();
    // With no system object, <home> has no expander and stays literal; a new object registers it
    // again.
    EXPECT_EQ(ExpandPath("<home>"), "<home>");
    Sys.reset(XCreate<TXTVSystem>());
    EXPECT_EQ(ExpandPath("<home>"), home);
}

// --- the registry of expanders ------------------------------------------------------

class TTagger : public TObject {
    X_CLASS(TTagger, TObject)
public:
    explicit TTagger(std::string tag) : FTag(std::move(tag)) {}
    // An expander is an object method from text to text; this one appends its tag, so a then b
    // turn "x" into "xab".
    std::string Tag(const std::string& text) { return text + FTag; }

private:
    std::string FTag;
};

TEST(Expanders, RunInRegistrationOrderAndOnlyOnce) {
    TTagger a("a");
    TTagger b("b");
    RegisterExpander(MethodOf<&TTagger::Tag>(&a));
    RegisterExpander(MethodOf<&TTagger::Tag>(&b));
    RegisterExpander(MethodOf<&TTagger::Tag>(&a)); // already there: stays first, runs once
    EXPECT_EQ(ExpandPath("x"), "xab");
    UnregisterExpander(MethodOf<&TTagger::Tag>(&a));
    UnregisterExpander(MethodOf<&TTagger::Tag>(&a)); // not there: nothing
    EXPECT_EQ(ExpandPath("x"), "xb");
    UnregisterExpander(MethodOf<&TTagger::Tag>(&b));
    EXPECT_EQ(ExpandPath("x"), "x");
}

// --- the built-in transformations ----------------------------------------------------

TEST(BuiltInMacros, NowIsTheDayCountAndTenThousandthsOfTheDay) {
    const TDateTime noon = EncodeDate(2024, 3, 1) + 0.5;
    const auto day = std::to_string(static_cast<int64_t>(EncodeDate(2024, 3, 1)));
    // Noon is half a day, 0.5 × 10000 = 5000, so each <now> becomes the whole day count, a dot and
    // 5000.
    EXPECT_EQ(ExpandPath("log<now>.txt|<now>", noon), "log" + day + ".5000.txt|" + day + ".5000");
    // One minute is 1/1440 of a day, about 6.94 ten-thousandths, shown as "6": the fraction is
    // cut, not rounded, and not padded to four digits.
    EXPECT_EQ(ExpandPath("<now>", EncodeDate(2024, 3, 1) + EncodeTime(0, 1, 0, 0)), day + ".6");
    EXPECT_EQ(ExpandPath("<now>", EncodeDate(2024, 3, 1)), day + ".0");
}

struct TBuiltInCase {
    const char* Name;
    std::string Text;
    std::string Expected;
};

void PrintTo(const TBuiltInCase& c, std::ostream* out) {
    *out << c.Name;
}

class BuiltIns : public ::testing::TestWithParam<TBuiltInCase> {};

TEST_P(BuiltIns, Transform) {
    // The cases show that <low> and <up> change the whole text, not just what follows the marker,
    // and leave non-ASCII letters such as Ä alone, while <reg> works line by line.
    EXPECT_EQ(ExpandPath(GetParam().Text, 45000.25), GetParam().Expected);
}

// Each case's Name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltIns,
    ::testing::Values(TBuiltInCase{"Low", "<low>/Data/ÄB<low>C", "/data/Äbc"},
                      TBuiltInCase{"Up", "a<up>b/ä", "AB/ä"},
                      TBuiltInCase{"LowThenUp", "<low><up>Ab", "AB"},
                      TBuiltInCase{"RegReplacesForbidden", "Key: <reg> a/b?c\\d ", "Key: a_b_c_d"},
                      TBuiltInCase{"RegKeepsAllowed", "<reg>Az09 !#*-.:_", "Az09 !#*-.:_"},
                      TBuiltInCase{"RegCountsCharactersNotBytes",
                                   "<reg>\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "____"},
                      TBuiltInCase{"RegPerLine", "one<reg>a/b\nplain/line\r\ntwo<reg>c?d\n",
                                   "onea_b\nplain/line\ntwoc_d"},
                      TBuiltInCase{"RegTrimsTheWhole", "  <reg> x  ", "x"},
                      TBuiltInCase{"ShortOfAMissingPath", "pre <short>/no/such/path", "pre"},
                      TBuiltInCase{"ShortOfAnExistingPath", "<short>/tmp", "/tmp"},
                      TBuiltInCase{"NoMarkerNoChange", "a<b>c", "a<b>c"}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- opening things ----------------------------------------------------------------------

TEST_F(System, OpenMailPutsMailtoInFrontOnce) {
    // The record's first line is skipped below; the rest holds one argument per line.
    const std::string record = InstallRecordingOpener();
    ASSERT_TRUE(Sys->OpenMail("someone@example.com"));
    const std::string first = WaitForRecord(record);
    EXPECT_EQ(first.substr(first.find('\n') + 1), "mailto:someone@example.com\n");
    // Deleting the record makes the next WaitForRecord wait for the second call instead of reading
    // the first one's output.
    ASSERT_TRUE(DeleteFile(record));
    // Text that already holds mailto: anywhere is passed unchanged, with no second prefix.
    ASSERT_TRUE(Sys->OpenMail("Write to mailto:x@y.z"));
    const std::string second = WaitForRecord(record);
    EXPECT_EQ(second.substr(second.find('\n') + 1), "Write to mailto:x@y.z\n");
}

TEST_F(System, OpenDocumentPassesTheTargetUnquotedAndAsItIs) {
    const std::string record = InstallRecordingOpener();
    // The outer quotes are dropped and each doubled quote inside becomes one.
    ASSERT_TRUE(Sys->OpenDocument("\"/files/my \"\"best\"\" file.txt\""));
    const std::string lines = WaitForRecord(record);
    EXPECT_EQ(lines.substr(lines.find('\n') + 1), "/files/my \"best\" file.txt\n");
}

TEST_F(System, OnlyTheOpenVerbExists) {
    InstallRecordingOpener();
    EXPECT_FALSE(Sys->ShellOpen("print", "/x", "", ""));
    EXPECT_FALSE(Sys->OpenDocument(""));
}

TEST_F(System, AProgramWithParametersIsStartedDirectly) {
    const std::string record = InstallRecordingOpener();
    // The shell opener is a file that does not exist, so a record can only appear if opener.sh is
    // started directly.
    SetShellOpener(Home.File("no-opener")); // must not be used for a program
    TTempDir folder;
    ASSERT_TRUE(
        Sys->ShellOpen("open", Home.File("opener.sh"), folder.Path(), "-v \"two words\" $HOME"));
    // The record's first line is the working folder without its trailing slash, e.g. "/tmp/abc/"
    // becomes "/tmp/abc".
    const std::string folderName = folder.Path().substr(0, folder.Path().size() - 1);
    // Parameters are split at spaces, quotes keep "two words" together, and $HOME arrives
    // literally, not expanded.
    EXPECT_EQ(WaitForRecord(record), folderName + "\n-v\ntwo words\n$HOME\n");
}

// --- the unit ----------------------------------------------------------------------------

TEST_F(System, TheUnitMakesTheSystemObjectAndItsServiceManager) {
    // The fixture's object goes first, so the unit's object and its macros are the only ones
    // registered.
    Sys.reset();
    {
        TUnitSequence units{{XNimbraSystemUnit}};
        ASSERT_NE(TVSystem(), nullptr);
        ASSERT_NE(SystemServices(), nullptr);
        EXPECT_EQ(SystemServices()->OwnedCount(), 0u);
        EXPECT_EQ(ExpandPath("<home>"), Home.Path());
    }
    // Once the unit finishes at the end of the scope, both globals are null again and <home> is no
    // longer expanded.
    EXPECT_EQ(TVSystem(), nullptr);
    EXPECT_EQ(SystemServices(), nullptr);
    EXPECT_EQ(ExpandPath("<home>"), "<home>");
}

} // namespace
