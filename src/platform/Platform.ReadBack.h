#pragma once
// Reading an overwritten file back from the storage device, to prove that
// its last pass (zeros) is what the device now holds.
//
// ReadBackZeros drops the file's cached pages (posix_fadvise DONTNEED; the
// caller has flushed the pass, so none is dirty) and reads the file's first
// size bytes again: with O_DIRECT and aligned buffers where the file system
// allows it, so the bytes come from the device and not from memory, else
// with ordinary reads after the drop. Every byte must be zero. The
// descriptor's flags are restored and its position is not used (pread).
//
// Tests may replace the block read (SetReadBlockSeam), because a device that
// returns wrong data cannot be made on demand; the seam is process-wide and
// must be reset by whoever sets it.

#include <sys/types.h>

#include <cstdint>
#include <functional>

enum class TReadBackResult : uint8_t {
    AllZero,   // every byte read back was zero
    Mismatch,  // a byte that is not zero
    ReadError, // the device could not be read, or the file ended early
};

struct TReadBack {
    TReadBackResult Result = TReadBackResult::ReadError;
    bool Direct = false; // read with O_DIRECT, past the page cache
    int64_t Offset = -1; // where the first non-zero byte or the error was
};

[[nodiscard]] TReadBack ReadBackZeros(int fd, int64_t size);

// Reads count bytes at offset into buffer: answers the bytes read, 0 at the
// end of the file, -1 with errno set on failure. Empty: pread.
using TReadBlockSeam = std::function<ssize_t(int fd, void* buffer, size_t count, off_t offset)>;
void SetReadBlockSeam(TReadBlockSeam seam);
