/*
 * Tests the launching of an opener and of programs through a script that SetShellOpener installs
 * in place of the real opener, and the splitting of a parameter string into arguments. The script
 * writes its working folder and arguments into a temporary record, lists its open descriptors into
 * a second file, and then renames the record into place. Each test calls ShellExecuteOpen or
 * ShellExecuteProgram, then reads the record back with WaitForRecord. TearDown puts the default
 * opener back, so no test leaves the script installed.
 */
#include "Platform.Files.h"
#include "Platform.Shell.h"
#include "TestSupport.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A stand-in opener: a script that records its working folder and its
// arguments (each ended by a zero byte) and then renames the record into
// place, so the test sees it complete or not at all.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        // The script writes to Record + ".tmp" and to Record + ".fds", and moves the first onto
        // Record last, so once Record exists the ".fds" listing is complete as well.
        Record = Dir.File("record");
        Opener = WriteFile(
            Dir.File("opener.sh"),
            "#!/bin/sh\n"
            "{ pwd; printf '\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" +
                Record +
                ".tmp'\n"
                "ls /proc/$$/fd > '" +
                Record +
                ".fds'\n"
                "mv '" +
                Record + ".tmp' '" + Record + "'\n");
        // The script is run directly, so it needs the execute bit; WriteFile alone leaves it
        // unset, as the failing case with "not-executable" relies on.
        ASSERT_EQ(::chmod(Opener.c_str(), 0700), 0);
        SetShellOpener(Opener);
    }
    // An empty opener brings back the default, which the xdg-open test checks.
    void TearDown() override { SetShellOpener({}); }

    // The recorded folder and arguments, waiting for the detached program.
    std::vector<std::string> WaitForRecord() {
        // The record is written by a detached process, so its arrival is polled every 10 ms for up
        // to 20 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!FileExists(Record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> parts;
        const std::string bytes = ReadFile(Record);
        std::string::size_type start = 0;
        // Splits at each zero byte and drops any text after the last one, so "/d\n\0x\0" gives
        // {"/d\n", "x"}: entry 0 is pwd's output, and the rest are the arguments in order.
        for (auto end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
            parts.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    TTempDir Dir;
    std::string Record;
    std::string Opener;
};

TEST_F(Shell, TheTargetReachesTheOpenerAsOneArgument) {
    // Quotes, a semicolon, $(...) and backticks must all reach the opener untouched; if a shell
    // read them, one of the touch commands would create a file in Dir.
    const std::string target =
        Dir.Path() + "it's a \"file\"; touch pwned $(touch pwned2) `touch pwned3`";
    ASSERT_TRUE(ShellExecuteOpen(target));
    const auto record = WaitForRecord();
    // Two entries: the working folder plus exactly one argument, so the target was not split.
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[1], target);
    for (const char* name : {"pwned", "pwned2", "pwned3"})
        EXPECT_FALSE(FileExists(Dir.File(name))) << name;
}

TEST_F(Shell, ATargetThatLooksLikeAnOptionIsNotTakenForOne) {
    ASSERT_TRUE(ShellExecuteOpen("--help"));
    const auto record = WaitForRecord();
    ASSERT_EQ(record.size(), 2u);
    // A relative target starting with '-' arrives prefixed with "./", so the opener reads it as a
    // path.
    EXPECT_EQ(record[1], "./--help");
}

TEST_F(Shell, TheOpenerStartsInTheGivenFolder) {
    TTempDir folder;
    ASSERT_TRUE(ShellExecuteOpen("doc.txt", folder.Path()));
    const auto record = WaitForRecord();
    ASSERT_FALSE(record.empty());
    // Path() ends in '/', while pwd prints no trailing slash but ends with a newline, so "/tmp/x/"
    // is expected as "/tmp/x\n".
    EXPECT_EQ(record[0], folder.Path().substr(0, folder.Path().size() - 1) + "\n"); // pwd's line
}

TEST_F(Shell, NothingToOpenOrNoOpenerFails) {
    EXPECT_FALSE(ShellExecuteOpen(""));
    SetShellOpener(Dir.File("missing-opener"));
    EXPECT_FALSE(ShellExecuteOpen("x"));
    // The script is written but not made executable, so the launch must report false.
    SetShellOpener(WriteFile(Dir.File("not-executable"), "#!/bin/sh\n"));
    EXPECT_FALSE(ShellExecuteOpen("x"));
}

TEST_F(Shell, AMissingWorkingFolderIsReportedAsFailure) {
    EXPECT_FALSE(ShellExecuteOpen("x", Dir.File("no/such/folder")));
}

TEST_F(Shell, ProgramsGetTheirArgumentsVerbatim) {
    // An empty argument, an unexpanded $HOME and a shell command must each arrive as given; five
    // entries means the folder plus these four.
    const std::vector<std::string> arguments{"a b", "", "$HOME", "; rm -rf /"};
    ASSERT_TRUE(ShellExecuteProgram(Opener, arguments, Dir.Path()));
    const auto record = WaitForRecord();
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(record.begin() + 1, record.end()), arguments);
}

TEST_F(Shell, OurOpenFilesDoNotLeakIntoTheOpenedProgram) {
    // Opened without close-on-exec, like a file someone forgot to mark.
    const int fd = ::open(Opener.c_str(), O_RDONLY);
    // Descriptors 0 to 2 are open in every process, so only a descriptor of 3 or above can show a
    // leak.
    ASSERT_GE(fd, 3);
    ASSERT_TRUE(ShellExecuteOpen("x"));
    WaitForRecord();
    ::close(fd);
    const std::string fds = ReadFile(Record + ".fds");
    // The number is searched with a newline on both sides, so fd 3 does not match "13". It cannot
    // be the first line, because 0, 1 and 2 sort before it.
    EXPECT_EQ(fds.find(std::string("\n").append(std::to_string(fd)).append("\n")),
              std::string::npos)
        << fds;
}

TEST_F(Shell, TheOpenerDefaultsToXdgOpen) {
    SetShellOpener({});
    EXPECT_EQ(ShellOpener(), "xdg-open");
}

struct TSplitCase {
    const char* Text;
    std::vector<std::string> Expected;
};

// Lets gtest show the input text in brackets when a case fails.
void PrintTo(const TSplitCase& c, std::ostream* out) {
    *out << '[' << c.Text << ']';
}

class ParameterSplitting : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(ParameterSplitting, SplitsLikeACommandLine) {
    EXPECT_EQ(SplitParameters(GetParam().Text), GetParam().Expected) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterSplitting,
    ::testing::Values(TSplitCase{"", {}}, TSplitCase{"  a  b\tc ", {"a", "b", "c"}},
                      TSplitCase{"\"a b\" c", {"a b", "c"}}, TSplitCase{"\"\"", {""}},
                      TSplitCase{"\"say \"\"hi\"\"\"", {"say \"hi\""}},
                      TSplitCase{"a\\b c\\\\d", {"a\\b", "c\\\\d"}}, TSplitCase{"a\\\"b", {"a\"b"}},
                      TSplitCase{"\"a\\\\\" b", {"a\\", "b"}}, TSplitCase{"x\"y z\"w", {"xy zw"}}));

} // namespace
