/*
 * Creates a file that must not exist yet and gives its descriptor to THandleStream, plus a helper
 * that reads another file's permission bits so the new file can be given them.
 */
#include "Platform.NewFiles.h"

#include "Platform.Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TNewFileStream::TNewFileStream(const std::string& path, uint32_t permissions)
    : THandleStream(-1), FFileName(path) {
    // O_EXCL with O_NOFOLLOW makes the open fail if anything, even a dangling link, is at path.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(permissions & 07777));
    if (fd < 0) {
        // errno is saved first because building the message below may call functions that change
        // it.
        const int error = errno;
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(error), error);
    }
    FHandle = fd;
}

TNewFileStream::~TNewFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

bool TNewFileStream::SetPermissions(uint32_t permissions) {
    // fchmod is not subject to the umask, so the masked bits are set as given.
    return ::fchmod(FHandle, static_cast<mode_t>(permissions & 07777)) == 0;
}

std::optional<uint32_t> FilePermissions(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<uint32_t>(st.st_mode & 07777);
}
