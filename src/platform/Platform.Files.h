#pragma once
// File-system operations in the shape the framework expects of its platform.
// Paths use '/', and folder paths written by the framework end with '/'.
//
// The read-only attribute is the owner-write permission bit: a file whose
// owner-write bit is clear is read-only, whoever runs the program (root is
// not exempt, unlike for access()). Clearing it sets that bit only.
//
// Existence tests follow symbolic links; deletion removes the link itself.

#include <cstdint>
#include <optional>
#include <string>

// True when something that is not a folder exists at path (links followed).
[[nodiscard]] bool FileExists(const std::string& path);
[[nodiscard]] bool DirectoryExists(const std::string& path);
// The attribute of the file (of a link's target). False for missing files.
[[nodiscard]] bool FileIsReadOnly(const std::string& path);
// Sets or clears the attribute of the file (of a link's target).
[[nodiscard]] bool FileSetReadOnly(const std::string& path, bool readOnly);
[[nodiscard]] bool DeleteFile(const std::string& path);
[[nodiscard]] bool RenameFile(const std::string& oldName, const std::string& newName);
// Forces the folder's entries (a file created or renamed in it) out to the
// storage device: fsync of the folder, retried on EINTR. False when the
// folder cannot be opened or the system reports a failure.
[[nodiscard]] bool FlushDirectory(const std::string& path);
[[nodiscard]] bool CreateDir(const std::string& path);
[[nodiscard]] bool ForceDirectories(const std::string& path);
// Removes an empty folder; fails for a folder with content.
[[nodiscard]] bool RemoveDir(const std::string& path);

struct TFileInfo {
    int64_t Size = 0;
    double LastWrite = 0; // local date-time
    bool Directory = false;
};
// Looks a path up with links followed; empty when nothing is there.
[[nodiscard]] std::optional<TFileInfo> GetFileInfo(const std::string& path);

// Path pieces. The directory part keeps its trailing '/'.
[[nodiscard]] std::string ExtractFilePath(const std::string& path);
[[nodiscard]] std::string ExtractFileName(const std::string& path);
[[nodiscard]] std::string ExtractFileExt(const std::string& path);
[[nodiscard]] std::string IncludeTrailingPathDelimiter(const std::string& path);
[[nodiscard]] std::string ExcludeTrailingPathDelimiter(const std::string& path);
