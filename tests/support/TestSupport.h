#pragma once
// Shared helpers of the test programs.

#include "Platform.Units.h"

#include <filesystem>
#include <string>
#include <vector>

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
