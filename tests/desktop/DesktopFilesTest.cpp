// The files a desktop reads about the program, checked by the standard
// validators (desktop-file-validate, appstreamcli) and for what the program
// relies on: the entry starts tavrin-shredder with the selected files, the
// file managers' entries pass them after "--", the icon exists at every
// size the hicolor theme asks for and as SVG.
#include "ProcessSupport.h"
#include "Shred.Images.h"

#include <QImage>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Text files are read from the source tree, icons from the build tree.
const std::string Data = std::string(TAVRIN_SOURCE_DIR) + "/data/";
const std::string Icons = std::string(TAVRIN_BINARY_DIR) + "/data/icons/hicolor/";
constexpr const char* AppId = "com.tavrin.Shredder";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// file-manager test turns into a failure.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Skips rather than fails when the validator is missing; any output, even a warning, fails the
// test, and the Exec and Icon lines are searched with their newlines so each must be a whole line.
TEST(DesktopFiles, TheDesktopEntryIsValidAndOpensTheSelectedFiles) {
    const std::string validator = FindProgram("desktop-file-validate");
    if (validator.empty())
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    const std::string entry = Data + AppId + ".desktop";
    const TRunResult result = RunProgram(validator, {entry});
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Out + result.Err, "");
    const std::string text = Slurp(entry);
    EXPECT_NE(text.find("\nExec=tavrin-shredder %F\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\nIcon=") + AppId + "\n"), std::string::npos);
}

TEST(DesktopFiles, TheAppStreamMetadataIsValid) {
    const std::string validator = FindProgram("appstreamcli");
    if (validator.empty())
        GTEST_SKIP() << "appstreamcli is not installed (package appstream)";
    // --no-net keeps validation offline; on failure the validator's output is printed.
    const TRunResult result =
        RunProgram(validator, {"validate", "--no-net", Data + AppId + ".metainfo.xml"});
    ASSERT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
}

// Each entry hands the selection to the program after "--", so a file whose
// name begins with "-" is a path, never an option.
TEST(DesktopFiles, TheFileManagersEntriesPassTheSelectionAsPaths) {
    // The three file-manager entries are checked one by one, each naming its file on failure.
    for (const char* file : {"com.tavrin.Shredder.servicemenu.desktop",
                             "tavrin-shredder.nemo_action", "com.tavrin.Shredder.fma.desktop"}) {
        const std::string text = Slurp(Data + "file-managers/" + file);
        ASSERT_FALSE(text.empty()) << file;
        EXPECT_NE(text.find("Exec=tavrin-shredder -- %F\n"), std::string::npos) << file;
        EXPECT_NE(text.find("Shred with Tavrin File Shredder"), std::string::npos) << file;
    }
}

TEST(DesktopFiles, TheManualPagesFormatWithoutWarnings) {
    const std::string man = FindProgram("man");
    if (man.empty())
        GTEST_SKIP() << "man is not installed";
    for (const char* page : {"tavrin-shredder.1", "tavrin-shred.1"}) {
        // man renders the local page with warnings on; an empty error stream, exit code 0 and more
        // than 500 bytes of output show it formatted.
        const TRunResult result =
            RunProgram(man, {"--warnings", "-l", "-Tutf8", Data + "man/" + page});
        ASSERT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, 0) << page;
        EXPECT_EQ(result.Err, "") << page;
        EXPECT_GT(result.Out.size(), 500u) << page;
    }
}

// Each PNG must load at the exact size, keep a transparent top-left corner and equal the image the
// program draws at that size, converted to the file's pixel format so a format difference alone
// does not fail the comparison.
TEST(DesktopFiles, TheIconIsDrawnAtEverySizeAndAsSvg) {
    for (const int size : AppIconSizes()) {
        const std::string file =
            Icons + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + AppId + ".png";
        QImage icon;
        ASSERT_TRUE(icon.load(QString::fromStdString(file))) << file;
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "a transparent corner";
        EXPECT_EQ(icon, AppIconImage(size).convertToFormat(icon.format())) << size;
    }
    pugi::xml_document svg;
    // The SVG must carry the SVG namespace on its root, a viewBox and more than five polygon
    // children.
    ASSERT_TRUE(svg.load_file((Icons + "scalable/apps/" + AppId + ".svg").c_str()));
    const pugi::xml_node root = svg.child("svg");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2000/svg");
    EXPECT_FALSE(root.attribute("viewBox").empty());
    EXPECT_GT(std::distance(root.children("polygon").begin(), root.children("polygon").end()), 5);
}

} // namespace
