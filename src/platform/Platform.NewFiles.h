#pragma once
// Files that this process makes new, for replacing a file safely: a
// temporary file is created under a name that nothing else holds, so that a
// file, a folder or a symbolic link planted at that name (a dangling link
// included) can never redirect what is written; and the permission bits of
// the file it replaces can be read and given to it.
//
// TNewFileStream creates its file with O_CREAT | O_EXCL | O_NOFOLLOW: when
// anything exists at the name, the open fails with EFCreateError whose
// ErrorCode is EEXIST, and the caller tries another name. The stream owns
// the descriptor and closes it when it goes; the file stays.

#include "Platform.Streams.h"

#include <cstdint>
#include <optional>
#include <string>

class TNewFileStream : public THandleStream {
    X_CLASS(TNewFileStream, THandleStream)
public:
    // Creates path for reading and writing with the permission bits
    // permissions (the process's umask applies, as to any new file); raises
    // EFCreateError with the system's error number when it cannot.
    TNewFileStream(const std::string& path, uint32_t permissions);
    ~TNewFileStream() override;
    TNewFileStream(const TNewFileStream&) = delete;
    TNewFileStream& operator=(const TNewFileStream&) = delete;

    [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
    // Sets the file's permission bits exactly (no umask); false when the
    // system refuses.
    [[nodiscard]] bool SetPermissions(uint32_t permissions);

private:
    std::string FFileName;
};

// The permission bits (the low twelve bits of the mode) of the file at path,
// a link's target for a link; empty when nothing is there.
[[nodiscard]] std::optional<uint32_t> FilePermissions(const std::string& path);
