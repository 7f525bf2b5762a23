#include "Platform.Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int64_t TStream::GetSize() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    constexpr int32_t ChunkSize = 65536;
    std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(count, ChunkSize)));
    for (int64_t left = count; left > 0;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, ChunkSize));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

int64_t THandleStream::GetSize() {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        throw EStreamError(std::string("Cannot read the stream size: ") + std::strerror(errno));
    return st.st_size;
}

void THandleStream::SetSize(int64_t newSize) {
    if (::ftruncate(FHandle, newSize) != 0)
        throw EStreamError(std::string("Cannot set the stream size: ") + std::strerror(errno));
    if (GetPosition() > newSize)
        Seek(newSize, TSeekOrigin::soBeginning);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t result = ::lseek(FHandle, offset, Whence[static_cast<int>(origin)]);
    if (result < 0)
        throw EStreamError(std::string("Stream seek error: ") + std::strerror(errno));
    return result;
}

int32_t THandleStream::Read(void* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
    // A regular file may take fewer bytes than asked (a full disk): keep going
    // until it refuses, and report what it took, or 0 when it took nothing.
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

namespace {

// fmCreate may carry a sharing mode in its low bits (fmCreate |
// fmShareDenyWrite), as in the original platform; it is a create either way.
bool IsCreate(uint32_t mode) {
    return (mode & fmCreate) == fmCreate;
}

// errorCode is the system's error number of the refusal, for callers that
// record it.
[[noreturn]] void RaiseOpenError(const std::string& fileName, uint32_t mode, const char* reason,
                                 int errorCode) {
    const std::string message = (IsCreate(mode) ? "Cannot create file \"" : "Cannot open file \"") +
                                fileName + "\". " + reason;
    if (IsCreate(mode))
        throw EFCreateError(message, errorCode);
    throw EFOpenError(message, errorCode);
}

int OpenFlags(uint32_t mode) {
    if (IsCreate(mode))
        return O_RDWR | O_CREAT; // truncated only once the file passed the checks
    switch (mode & 0x3) {
    case fmOpenWrite:
        return O_WRONLY;
    case fmOpenReadWrite:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

int ShareLock(uint32_t mode) {
    // A create without a sharing mode of its own is exclusive.
    if (mode == fmCreate || (mode & fmShareExclusive))
        return LOCK_EX;
    if (mode & fmShareDenyWrite)
        return LOCK_SH;
    return 0;
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, uint32_t mode)
    : THandleStream(-1), FFileName(fileName) {
    const int flags = OpenFlags(mode);
    // O_NONBLOCK keeps an open of a pipe from hanging before we can refuse it.
    const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        RaiseOpenError(fileName, mode, std::strerror(error), error);
    }
    struct stat st {};
    // The error number is taken before close, which may change errno.
    const auto fail = [&](const char* reason, int error) {
        ::close(fd);
        RaiseOpenError(fileName, mode, reason, error);
    };
    const auto failWithErrno = [&]() {
        const int error = errno;
        fail(std::strerror(error), error);
    };
    if (::fstat(fd, &st) != 0)
        failWithErrno();
    if (!S_ISREG(st.st_mode))
        fail("It is not a regular file.", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // The read-only attribute is the owner-write bit; root is bound by it too.
    if ((flags & (O_WRONLY | O_RDWR)) && !(st.st_mode & S_IWUSR))
        fail("The file is read-only.", EACCES);
    if (const int lock = ShareLock(mode); lock != 0 && ::flock(fd, lock | LOCK_NB) != 0)
        fail("The file is in use by another process.", errno);
    if (IsCreate(mode) && ::ftruncate(fd, 0) != 0)
        failWithErrno();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FHandle = fd;
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle); // closing also drops the share lock
}

bool FlushFileBuffers(THandleStream& stream) {
    int rc;
    do
        rc = ::fsync(stream.Handle());
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}
