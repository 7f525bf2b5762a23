#pragma once
// Streams: the byte-sequence abstraction the framework reads and writes
// through, and the file stream over a POSIX descriptor.
//
// TStream is the abstract base: position, size, read and write of raw bytes.
// Read and Write answer how many bytes were transferred and never throw for
// a short or failed transfer (a failed write reports 0); ReadBuffer and
// WriteBuffer are the all-or-nothing forms that raise EReadError/EWriteError.
//
// THandleStream owns nothing but the descriptor it wraps; TFileStream opens
// the descriptor itself and closes it when destroyed.
//
// Streams are framework objects (TObject), so that a class can publish a
// stream it owns as an object property.

#include "Platform.Classes.h"
#include "Platform.Exceptions.h"

#include <cstdint>
#include <string>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
    X_CLASS(TStream, TObject)
public:
    TStream() = default;

    [[nodiscard]] virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    [[nodiscard]] virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;

    [[nodiscard]] int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies count bytes from source's position (all of source when count is
    // 0, from its beginning); returns the count copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// File access modes and sharing, combined with '|' as in the original
// platform. Sharing maps onto advisory locks (see docs/platform.md).
enum TFileMode : uint32_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class THandleStream : public TStream {
    X_CLASS(THandleStream, TStream)
public:
    explicit THandleStream(int handle) : FHandle(handle) {}
    [[nodiscard]] int Handle() const { return FHandle; }
    [[nodiscard]] int64_t GetSize() override;
    void SetSize(int64_t newSize) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

protected:
    int FHandle;
};

// Opens fileName in the given mode or raises EFOpenError (EFCreateError for
// fmCreate) with a message that names the file and the reason, and the
// system's error number in ErrorCode (EISDIR or EINVAL for what is not a
// regular file, EACCES for a read-only file, the lock's error for a file in
// use).
//
// Only regular files are opened: a device, pipe or socket is refused, so that
// no stream of the framework can write through to a disk or block on a pipe.
// Opening for writing refuses a file whose read-only attribute is set, for
// every user including root. fmShareExclusive fails when any other open of
// the file holds a share lock; fmShareDenyWrite takes a shared lock.
class TFileStream : public THandleStream {
    X_CLASS(TFileStream, THandleStream)
public:
    TFileStream(const std::string& fileName, uint32_t mode);
    ~TFileStream() override;
    [[nodiscard]] const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// Forces what was written through the stream's descriptor out to the storage
// device (fsync). Returns false when the system reports a failure.
[[nodiscard]] bool FlushFileBuffers(THandleStream& stream);
