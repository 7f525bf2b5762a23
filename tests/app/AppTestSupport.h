#pragma once
// Shared pieces of the application framework's tests: a process environment
// that points every user folder into a temporary home, and a stand-in for
// the desktop's opener that records what it was asked to open.

#include "EnvGuard.h"
#include "EventLoopSupport.h"
#include "Platform.Files.h"
#include "Platform.Registry.h"
#include "Platform.Shell.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>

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
