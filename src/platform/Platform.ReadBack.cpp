#include "Platform.ReadBack.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// O_DIRECT wants the buffer, the offset and the length aligned to the
// device's logical block; 4 KiB covers every common device.
constexpr size_t Alignment = 4096;
constexpr size_t BlockSize = 1 << 20;
static_assert(BlockSize % Alignment == 0);

std::mutex GSeamLock;
TReadBlockSeam GSeam;

ssize_t ReadBlock(int fd, void* buffer, size_t count, off_t offset) {
    {
        const std::lock_guard guard(GSeamLock);
        if (GSeam)
            return GSeam(fd, buffer, count, offset);
    }
    ssize_t n;
    do
        n = ::pread(fd, buffer, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

struct TFreeAligned {
    void operator()(void* p) const noexcept { std::free(p); }
};

// Switches the descriptor to direct reads while it lives, where the file
// system takes them, and back to its own flags after.
class TDirectReads {
public:
    explicit TDirectReads(int fd) : FFd(fd), FFlags(::fcntl(fd, F_GETFL)) {
        FDirect = FFlags >= 0 && ::fcntl(fd, F_SETFL, FFlags | O_DIRECT) == 0;
    }
    ~TDirectReads() {
        if (FDirect)
            (void)::fcntl(FFd, F_SETFL, FFlags);
    }
    TDirectReads(const TDirectReads&) = delete;
    TDirectReads& operator=(const TDirectReads&) = delete;
    [[nodiscard]] bool Direct() const noexcept { return FDirect; }
    // Some file systems accept the flag and refuse the read itself.
    void GiveUp() {
        if (FDirect)
            (void)::fcntl(FFd, F_SETFL, FFlags);
        FDirect = false;
    }

private:
    int FFd;
    int FFlags;
    bool FDirect = false;
};

} // namespace

void SetReadBlockSeam(TReadBlockSeam seam) {
    const std::lock_guard guard(GSeamLock);
    GSeam = std::move(seam);
}

TReadBack ReadBackZeros(int fd, int64_t size) {
    TReadBack answer;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::unique_ptr<uint8_t, TFreeAligned> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(Alignment, BlockSize)));
    if (!buffer)
        return answer;
    TDirectReads direct(fd);
    int64_t offset = 0;
    while (offset < size) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(size - offset, BlockSize));
        // Direct reads ask for whole aligned blocks; the file's end answers
        // short, and only the bytes of the file are looked at.
        const size_t ask = direct.Direct() ? (want + Alignment - 1) / Alignment * Alignment : want;
        ssize_t n = ReadBlock(fd, buffer.get(), ask, offset);
        if (n < 0 && errno == EINVAL && direct.Direct()) {
            direct.GiveUp();
            continue; // the same block again, through the page cache (dropped above)
        }
        if (n <= 0) {
            answer.Offset = offset;
            return answer; // ReadError: failed, or the file ended early
        }
        const size_t got = std::min(static_cast<size_t>(n), want);
        const uint8_t* data = buffer.get();
        const uint8_t* nonZero = std::find_if(data, data + got, [](uint8_t b) { return b != 0; });
        if (nonZero != data + got) {
            answer.Result = TReadBackResult::Mismatch;
            answer.Offset = offset + (nonZero - data);
            answer.Direct = direct.Direct();
            return answer;
        }
        offset += static_cast<int64_t>(got);
    }
    answer.Result = TReadBackResult::AllZero;
    answer.Direct = direct.Direct();
    return answer;
}
