// The real programs as processes: no display, the command line, and the
// requests to end that reach a running program from outside -- the
// signals of the session and the activation message of another program --
// each ending it normally, as Exit does, with the single-instance lock
// given back.
#include "EnvGuard.h"
#include "EventLoopSupport.h"
#include "Platform.Desktop.h"
#include "Platform.Instance.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

constexpr const char* Title = "Tavrin File Shredder";

// A private home and runtime folder for the program, shown offscreen.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override { ::chmod(Runtime.Path().c_str(), 0700); }

    QProcessEnvironment Environment(bool display = true) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            environment.remove(name);
        environment.insert("HOME", QString::fromStdString(Home.Path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path()));
        if (display)
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        return environment;
    }
    [[nodiscard]] std::string SettingsFile() const {
        return Home.Path() + ".config/Tavrin/Shredder/vuravuz.ini";
    }
    // Starts the program and waits until it has come up (its first start
    // writes the settings after the signals are caught).
    void StartAndWait() {
        ASSERT_TRUE(Program.Start(TAVRIN_SHREDDER_EXE, {}, Environment()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(SettingsFile()) && Program.Running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(Program.Running()) << Program.ReadErr();
        ASSERT_TRUE(std::filesystem::exists(SettingsFile()));
    }
    // The program ended by itself, normally, with 0, and gave the title back.
    void ExpectNormalEnd() {
        ASSERT_TRUE(Program.WaitForEnd(20000));
        EXPECT_FALSE(Program.Crashed());
        EXPECT_EQ(Program.ExitCode(), 0) << Program.ReadErr();
        TEnvGuard guard{"XDG_RUNTIME_DIR"};
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        TInstanceLock lock;
        EXPECT_TRUE(lock.Acquire(Title));
    }

    TTempDir Home;
    TTempDir Runtime;
    TBackgroundProgram Program;
};

TEST_F(RealProgram, WithoutADisplayItSaysSoInOneLineAndEndsWithOne) {
    const TRunResult result = RunProgram(TAVRIN_SHREDDER_EXE, {}, Environment(false));
    ASSERT_TRUE(result.Finished);
    EXPECT_FALSE(result.Crashed);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, std::string(SNoDisplay) + "\n");
    EXPECT_EQ(result.Out, "");
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(RealProgram, HelpAndVersionNeedNoDisplayAndUnknownOptionsAreRefused) {
    const TRunResult help = RunProgram(TAVRIN_SHREDDER_EXE, {"--help"}, Environment(false));
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("Usage: tavrin-shredder", 0), 0u) << help.Out;
    const TRunResult version = RunProgram(TAVRIN_SHREDDER_EXE, {"--version"}, Environment(false));
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out.rfind("tavrin-shredder ", 0), 0u);
    const TRunResult unknown = RunProgram(TAVRIN_SHREDDER_EXE, {"--shred-now"}, Environment());
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_NE(unknown.Err.find("unknown option --shred-now"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

class RealProgramSignal : public RealProgram, public ::testing::WithParamInterface<int> {};

TEST_P(RealProgramSignal, EndsItNormallyAsExitDoes) {
    StartAndWait();
    ASSERT_EQ(::kill(static_cast<pid_t>(Program.Pid()), GetParam()), 0);
    ExpectNormalEnd();
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, RealProgramSignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(RealProgram, AnotherProgramsRequestToEndEndsIt) {
    StartAndWait();
    TEnvGuard guard{"XDG_RUNTIME_DIR"};
    ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
    TInstanceMessage message;
    message.Name = "TVMActivateApplication";
    message.WParam = 2;
    EXPECT_EQ(SendInstanceMessage(Title, message), std::optional<int64_t>(1));
    ExpectNormalEnd();
}

// A second start without paths ends at once and leaves the first alone.
TEST_F(RealProgram, ASecondStartWithoutPathsEndsAtOnce) {
    StartAndWait();
    const TRunResult second = RunProgram(TAVRIN_SHREDDER_EXE, {}, Environment(), 20000);
    ASSERT_TRUE(second.Finished);
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_TRUE(Program.Running());
}

} // namespace
