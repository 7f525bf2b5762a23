/*
 * Implements stream wrappers in which Read and Write funnel through InnerRead and InnerWrite, and
 * subclasses decide how many bytes may pass before calling them. The sub-stream trims each
 * transfer to its window, and the write limit refuses any write that would cross its budget. The
 * sub-stream keeps no position of its own: it reads and moves the inner stream's position, so any
 * other code that moves the inner stream also moves the sub-stream.
 */
#include "XCore.Streams.h"

#include <algorithm>

// --- TXStreamWrapper ---------------------------------------------------------

TXStreamWrapper::~TXStreamWrapper() {
    if (FOwnsStream)
        delete FStream;
}

int32_t TXStreamWrapper::InnerRead(void* buffer, int32_t count) {
    return std::max(FStream->Read(buffer, count), 0);
}

int32_t TXStreamWrapper::InnerWrite(const void* buffer, int32_t count) {
    return std::max(FStream->Write(buffer, count), 0);
}

int32_t TXStreamWrapper::Read(void* buffer, int32_t count) {
    return InnerRead(buffer, count);
}

int32_t TXStreamWrapper::Write(const void* buffer, int32_t count) {
    return InnerWrite(buffer, count);
}

// --- TXCustomSubStream -------------------------------------------------------

TXCustomSubStream::TXCustomSubStream(TStream* stream, int64_t size, int64_t start, bool ownsStream)
    : TXStreamWrapper(stream, ownsStream), FStart(std::max<int64_t>(start, 0)) {
    // ClampSize reads FStart, which the initializer list has already set. With an inner size of
    // 100 and a start of 30, a size of 200 becomes 70, a size of -5 becomes 0, and a start of 120
    // gives room -20 and so 0.
    FSize = ClampSize(size);
}

int64_t TXCustomSubStream::ClampSize(int64_t size) {
    const int64_t room = Stream()->GetSize() - FStart;
    return std::max<int64_t>(std::min(size, room), 0);
}

void TXCustomSubStream::SetSize(int64_t newSize) {
    FSize = ClampSize(newSize);
}

int64_t TXCustomSubStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soBeginning:
        // The seek result is not clamped to the window. Start 30 and offset 5 seek the inner
        // stream to 35, and the call returns 5. A position outside the window is corrected by the
        // next transfer instead.
        return Stream()->Seek(FStart + offset, TSeekOrigin::soBeginning) - FStart;
    case TSeekOrigin::soCurrent:
        // A relative move is the same distance in both coordinate systems, so the offset passes
        // through unchanged and only the result is shifted.
        return Stream()->Seek(offset, TSeekOrigin::soCurrent) - FStart;
    default:
        // For the end origin with Start 30, Size 70 and offset -10, the inner stream goes to 90,
        // and the call returns 60.
        return Stream()->Seek(FStart + FSize + offset, TSeekOrigin::soBeginning) - FStart;
    }
}

// With Start 30 and Size 70: an inner position of 95 and a count of 10 give 5. A position of 10 is
// first moved to 30, giving 10. A position of 120 gives -20, clamped to 0.
int32_t TXCustomSubStream::RoomInWindow(int32_t count) {
    if (count <= 0)
        return 0;
    int64_t position = Stream()->GetPosition();
    if (position < FStart)
        position = Stream()->Seek(FStart, TSeekOrigin::soBeginning);
    const int64_t left = FStart + FSize - position;
    return static_cast<int32_t>(std::clamp<int64_t>(left, 0, count));
}

int32_t TXCustomSubStream::Read(void* buffer, int32_t count) {
    const int32_t room = RoomInWindow(count);
    // No room returns before the inner stream is touched.
    return room == 0 ? 0 : InnerRead(buffer, room);
}

int32_t TXCustomSubStream::Write(const void* buffer, int32_t count) {
    // Writing past the window would overwrite whatever follows it in the
    // inner stream, so a write stops at the window's end as a read does.
    const int32_t room = RoomInWindow(count);
    return room == 0 ? 0 : InnerWrite(buffer, room);
}

// --- TXWriteLimit ---------------------------------------------------------------

TXWriteLimit::TXWriteLimit(TStream& stream, int64_t limit) noexcept
    : TXStreamWrapper(&stream, false), FLimit(std::max<int64_t>(limit, 0)) {}

int32_t TXWriteLimit::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    // The whole write is refused, so no partial write ever happens. With a limit of 100 and 95
    // bytes written, a write of 10 sets FExceeded and returns 0, while a write of 5 passes and
    // leaves no room for even 1 more byte.
    if (count > FLimit - FWritten) {
        FExceeded = true;
        return 0;
    }
    const int32_t written = InnerWrite(buffer, count);
    // FWritten counts what the inner stream actually accepted, not the requested count.
    FWritten += written;
    return written;
}
