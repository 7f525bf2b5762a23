// Installation: cmake --install puts both programs and everything the
// desktop reads in their standard places, and cpack -G DEB packs exactly
// those files with the dependencies the programs need.
#include "ProcessSupport.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace {

// The application id names the desktop entry, the metainfo file, every icon and two of the
// file-manager menus, so each of those paths is built from it.
constexpr const char* AppId = "com.tavrin.Shredder";

// What an installation under the prefix /usr holds, relative to the root.
std::set<std::string> ExpectedFiles() {
    // The binary folder comes from the build; if it is "bin", both programs are expected under
    // "usr/bin/".
    const std::string bin = std::string("usr/") + TAVRIN_INSTALL_BINDIR + "/";
    std::set<std::string> files = {
        bin + "tavrin-shredder",
        bin + "tavrin-shred",
        std::string("usr/share/applications/") + AppId + ".desktop",
        std::string("usr/share/metainfo/") + AppId + ".metainfo.xml",
        std::string("usr/share/icons/hicolor/scalable/apps/") + AppId + ".svg",
        "usr/share/man/man1/tavrin-shredder.1",
        "usr/share/man/man1/tavrin-shred.1",
        std::string("usr/share/kio/servicemenus/") + AppId + ".desktop",
        "usr/share/nemo/actions/tavrin-shredder.nemo_action",
        std::string("usr/share/file-manager/actions/") + AppId + ".desktop",
    };
    // One PNG per size: 48, for example, gives
    // "usr/share/icons/hicolor/48x48/apps/com.tavrin.Shredder.png".
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        files.insert("usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                     std::to_string(size) + "/apps/" + AppId + ".png");
    return files;
}

// Lists only non-directory entries, relative to root, so the result compares directly with
// ExpectedFiles: "<root>usr/share/man/man1/tavrin-shred.1" becomes
// "usr/share/man/man1/tavrin-shred.1".
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(std::filesystem::relative(entry.path(), root).string());
    return files;
}

bool Executable(const std::string& path) {
    struct stat st {};
    // Only the execute bit for others counts, so a file with mode 0750 fails; a path that cannot
    // be stat'ed also answers false.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) != 0;
}

TEST(Install, CmakeInstallPutsEverythingInItsPlace) {
    TTempDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DESTDIR places the installation under the temporary root while the prefix stays /usr, which
    // is why every installed path is the root followed by "usr/".
    environment.insert("DESTDIR", QString::fromStdString(root.Path()));
    const TRunResult result =
        RunProgram(TAVRIN_CMAKE_COMMAND, {"--install", TAVRIN_BINARY_DIR, "--prefix", "/usr"},
                   environment, 120000);
    ASSERT_TRUE(result.Finished);
    ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    // Set equality fails on any missing file and on any extra one.
    EXPECT_EQ(FilesUnder(root.Path()), ExpectedFiles());
    EXPECT_TRUE(Executable(root.Path() + "usr/" + TAVRIN_INSTALL_BINDIR + "/tavrin-shredder"));
    // KDE runs service menus only when they are executable.
    EXPECT_TRUE(Executable(root.Path() + "usr/share/kio/servicemenus/" + AppId + ".desktop"));
}

TEST(Install, TheDebianPackageHoldsTheseFilesAndNamesItsDependencies) {
    const std::string dpkgDeb = FindProgram("dpkg-deb");
    // CMake leaves a value ending in NOTFOUND when it could not find cpack.
    if (dpkgDeb.empty() || FindProgram("dpkg-shlibdeps").empty() ||
        std::string(TAVRIN_CPACK_COMMAND).find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "dpkg-deb, dpkg-shlibdeps (package dpkg-dev) or cpack is missing";
    TTempDir out;
    // Packs what the build made (cpack first brings the build up to date,
    // which it already is when the tests run).
    const TRunResult packed =
        RunProgram(TAVRIN_CPACK_COMMAND,
                   {"-G", "DEB", "-B", out.Path(), "--config",
                    std::string(TAVRIN_BINARY_DIR) + "/CPackConfig.cmake"},
                   QProcessEnvironment::systemEnvironment(), 600000, TAVRIN_BINARY_DIR);
    ASSERT_TRUE(packed.Finished);
    ASSERT_EQ(packed.ExitCode, 0) << packed.Out << packed.Err;
    std::string package;
    // The output folder is new, so any .deb in it came from this cpack run.
    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
        if (entry.path().extension() == ".deb")
            package = entry.path().string();
    ASSERT_FALSE(package.empty());

    const TRunResult listing = RunProgram(dpkgDeb, {"-c", package});
    ASSERT_EQ(listing.ExitCode, 0);
    std::set<std::string> files;
    std::istringstream lines(listing.Out);
    for (std::string line; std::getline(lines, line);) {
        // Lines whose mode field starts with 'd' are directories; skipping them matches
        // FilesUnder, which leaves directories out too.
        if (line.empty() || line[0] == 'd')
            continue;
        // Each listed path starts with "./", so the text after it, such as
        // "usr/share/man/man1/tavrin-shred.1", matches ExpectedFiles.
        const auto at = line.find("./");
        files.insert(line.substr(at + 2));
    }
    EXPECT_EQ(files, ExpectedFiles());

    // Prints the two control fields as "Field: value" lines; the checks below search for
    // substrings, so each dependency may appear anywhere in Depends, version constraints included.
    const TRunResult fields = RunProgram(dpkgDeb, {"-f", package, "Package", "Depends"});
    ASSERT_EQ(fields.ExitCode, 0);
    EXPECT_NE(fields.Out.find("Package: tavrin-shredder"), std::string::npos) << fields.Out;
    for (const char* dependency :
         {"libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6dbus6", "libcurl4", "libpugixml1v5",
          "zlib1g", "libxcb1", "libc6", "libstdc++6", "xdg-utils"})
        EXPECT_NE(fields.Out.find(dependency), std::string::npos) << dependency << "\n"
                                                                  << fields.Out;
}

} // namespace
