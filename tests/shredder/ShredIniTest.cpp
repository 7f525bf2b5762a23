// The shredder's settings: their defaults, the file they make and what a
// file with odd values does to them.
#include "Platform.MemoryStreams.h"
#include "Shred.Ini.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>

namespace {

// Saves the settings uncompressed into a memory stream and returns the text, after checking that
// the save succeeded.
std::string Document(TXShredIni& ini) {
    TStringStream stream;
    EXPECT_TRUE(ini.SaveToStream(stream, false));
    return stream.DataString();
}

// ShredIni() hands out one shared object. Its empty name is what the saved document writes as the
// object's name attribute.
TEST(ShredIni, TheProcessHasOneSettingsObjectWithoutOwnerOrName) {
    ASSERT_NE(ShredIni(), nullptr);
    EXPECT_EQ(ShredIni()->Owner(), nullptr);
    EXPECT_EQ(ShredIni()->Name(), "");
}

// Level 0 means the Basic method, a zero date means no update check has been made yet, and the
// mini window starts at the primary screen's centre. A 1920 by 1080 screen, for example, gives 960
// and 540. The assertion stops the test early when no screen size is available.
TEST(ShredIni, DefaultsAreBasicNoCheckYetAndTheScreenCentre) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_GT(screen.width(), 0);
    TXShredIni ini;
    EXPECT_EQ(ini.ShredLevel(), 0);
    EXPECT_EQ(ini.Method(), TShredMethod::Basic);
    EXPECT_EQ(ini.LastUpdatesDate(), 0.0);
    EXPECT_EQ(ini.MiniLeft(), screen.width() / 2);
    EXPECT_EQ(ini.MiniTop(), screen.height() / 2);
}

// The wizard puts the defaults back before it loads the file, so a file
// that cannot be read leaves nothing of what was there before.
TEST(ShredIni, SetDefaultsPutsEverySettingBack) {
    // Every setting is changed away from its default first, so the test can show that SetDefaults
    // resets each one.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    TXShredIni ini;
    ini.SetShredLevel(2);
    ini.SetMiniLeft(7);
    ini.SetMiniTop(8);
    ini.SetLastUpdatesDate(45000.5);
    ini.SetVerify(true);
    ini.SetDefaults();
    EXPECT_EQ(ini.ShredLevel(), 0);
    EXPECT_FALSE(ini.Verify());
    EXPECT_EQ(ini.LastUpdatesDate(), 0.0);
    EXPECT_EQ(ini.MiniLeft(), screen.width() / 2);
    EXPECT_EQ(ini.MiniTop(), screen.height() / 2);
}

// The integers are written even when they hold their defaults, and negative coordinates are
// written as they are.
TEST(ShredIni, TheFileHoldsTheThreeIntegersAlwaysAndTheDateOnceSet) {
    TXShredIni ini;
    ini.SetMiniLeft(17);
    ini.SetMiniTop(-3); // a second monitor left of or above the primary one
    EXPECT_EQ(Document(ini), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<objects>\n"
                             "  <o name=\"\">\n"
                             "    <p name=\"DocVer\">0</p>\n"
                             "    <p name=\"lgID\">9</p>\n"
                             "    <p name=\"ShredLevel\">0</p>\n"
                             "    <p name=\"MiniLeft\">17</p>\n"
                             "    <p name=\"MiniTop\">-3</p>\n"
                             "  </o>\n"
                             "</objects>\n");
    // Once the date is set, it is written just before ShredLevel.
    ini.SetLastUpdatesDate(46371.25);
    EXPECT_NE(Document(ini).find("<p name=\"LastUpdatesDate\">46371.25</p>\n"
                                 "    <p name=\"ShredLevel\">0</p>"),
              std::string::npos);
}

// The same file name is written in both passes. Loading is never told whether the file is
// compressed, so it must handle both forms. Level 2 loads back as the Thorough method.
TEST(ShredIni, SettingsSurviveTheFileCompressedOrNot) {
    TTempDir dir;
    for (const bool compress : {true, false}) {
        TXShredIni saved;
        saved.SetShredLevel(2);
        saved.SetMiniLeft(1200);
        saved.SetMiniTop(30);
        saved.SetLastUpdatesDate(46371.5);
        ASSERT_TRUE(saved.SaveToFile(dir.File("vuravuz.ini"), compress));
        TXShredIni loaded;
        ASSERT_TRUE(loaded.LoadFromFile(dir.File("vuravuz.ini")));
        EXPECT_EQ(loaded.ShredLevel(), 2);
        EXPECT_EQ(loaded.Method(), TShredMethod::Thorough);
        EXPECT_EQ(loaded.MiniLeft(), 1200);
        EXPECT_EQ(loaded.MiniTop(), 30);
        EXPECT_EQ(loaded.LastUpdatesDate(), 46371.5);
    }
}

// A level the program never writes is kept as it is, and shreds like Basic.
TEST(ShredIni, AnUnknownLevelIsKeptAndMeansBasic) {
    // None of these levels is written by the program. Each one is read back unchanged, saved again
    // unchanged, and shreds as Basic.
    for (const int32_t level : {7, -1, 3}) {
        SCOPED_TRACE(level);
        // A minimal document that holds only ShredLevel.
        TStringStream stream("<?xml version=\"1.0\"?><objects><o name=\"\">"
                             "<p name=\"ShredLevel\">" +
                             std::to_string(level) + "</p></o></objects>");
        TXShredIni ini;
        ASSERT_TRUE(ini.LoadFromStream(stream));
        EXPECT_EQ(ini.ShredLevel(), level);
        EXPECT_EQ(ini.Method(), TShredMethod::Basic);
        EXPECT_NE(Document(ini).find("<p name=\"ShredLevel\">" + std::to_string(level) + "</p>"),
                  std::string::npos);
    }
}

// The default MiniLeft is recorded before loading. After a file that sets only MiniTop, MiniLeft
// and ShredLevel must still be at their defaults.
TEST(ShredIni, AFileMissingSomeSettingsKeepsTheOthersAtTheirDefaults) {
    TStringStream stream(
        "<?xml version=\"1.0\"?><objects><o name=\"\"><p name=\"MiniTop\">5</p></o></objects>");
    TXShredIni ini;
    const int32_t left = ini.MiniLeft();
    ASSERT_TRUE(ini.LoadFromStream(stream));
    EXPECT_EQ(ini.MiniTop(), 5);
    EXPECT_EQ(ini.MiniLeft(), left);
    EXPECT_EQ(ini.ShredLevel(), 0);
}

} // namespace
