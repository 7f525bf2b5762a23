#pragma once
// Shared helpers of the test programs.

#include "Platform.Units.h"

#include <filesystem>
#include <string>
#include <vector>

class QObject;

// Every test binary defines the process-wide units it needs, in start-up order.
std::vector<TUnit> TestUnits();

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes. Path() ends with '/'.
class TTempDir {
public:
    TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir();
    [[nodiscard]] std::string Path() const { return FPath.string() + '/'; }
    [[nodiscard]] std::string File(const std::string& name) const { return Path() + name; }

private:
    std::filesystem::path FPath;
};

// Writes bytes to a file (created or replaced); returns the path.
std::string WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// An object that lives until the running test ends: timers and connections
// a test leaves behind (a poll for a modal window that never came, a
// delayed clean-up) take it as their parent or context, so none of them
// fires in a later test with references to a finished test's locals.
// Created on first use; the test program's entry deletes it after every
// test.
[[nodiscard]] QObject* TestScope();
// Deletes the running test's scope object, and with it every timer and
// connection bound to it (the entry does this after every test).
void EndTestScope();
