#pragma once
// Shared pieces of the application framework's tests: a process environment
// that points every user folder into a temporary home, and a stand-in for
// the desktop's opener that records what it was asked to open.

#include "Platform.Files.h"
#include "Platform.Registry.h"
#include "Platform.Shell.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

// Puts the named environment variables back as they were when it goes, so
// tests that run one after another in a process do not see each other's.
class TEnvGuard {
public:
    TEnvGuard(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;
    ~TEnvGuard() {
        for (const auto& [name, value] : FSaved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

class TAppEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", Home.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path().c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR", "TMP", "TEMP"})
            ::unsetenv(name);
        SetRegistryFileName(Home.Path() + "registry.ini");
    }
    void TearDown() override {
        SetRegistryFileName({});
        SetShellOpener({});
    }

    // Installs an opener script that records its working folder and its
    // arguments, one per line; returns the record's path.
    std::string InstallRecordingOpener() {
        const std::string record = Home.File("opened");
        const std::string script =
            WriteFile(Home.File("opener.sh"),
                      "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" + record +
                          ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
        ::chmod(script.c_str(), 0700);
        SetShellOpener(script);
        return record;
    }
    // The recorded lines, once the detached program has written them.
    static std::string WaitForRecord(const std::string& record) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!FileExists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadFile(record);
    }

    TEnvGuard Environment{"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                          "XDG_DATA_DIRS", "XDG_RUNTIME_DIR", "TMPDIR",        "TMP",
                          "TEMP"};
    TTempDir Home;
    TTempDir Runtime;
};

// Runs work on another thread while the main thread's event loop turns.
template <class F> auto WhileLoopRuns(F work) {
    auto future = std::async(std::launch::async, work);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.get();
}
