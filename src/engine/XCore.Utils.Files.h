#pragma once
// File utilities of the framework, built on the platform's file operations.

#include <string>

// Removes one file even when it is read-only.
// - Nothing at path (a symbolic link counts as existing only when its target
//   exists; a folder is not a file): true, and nothing is touched.
// - Otherwise the read-only attribute of the file (of a link's target) is
//   cleared, keeping every other permission bit, and the file (the link
//   itself, never its target) is deleted; the result is whether the deletion
//   succeeded. Root gets no special treatment.
[[nodiscard]] bool ForceDeleteFile(const std::string& path);
