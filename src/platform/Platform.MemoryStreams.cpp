#include "Platform.MemoryStreams.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Allocation granularity: small growth never costs an allocation per write.
constexpr int64_t MemoryDelta = 8192;

int64_t RoundUpCapacity(int64_t capacity) {
    return (capacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
}

// The largest count one Read/Write call of TStream can carry.
constexpr int64_t MaxTransfer = std::numeric_limits<int32_t>::max() & ~int64_t{0xFFFF};

} // namespace

// --- TCustomMemoryStream ---------------------------------------------------

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t position = offset;
    if (origin == TSeekOrigin::soCurrent)
        position += FPosition;
    else if (origin == TSeekOrigin::soEnd)
        position += FSize;
    if (position < 0)
        throw EStreamError("Invalid stream position");
    FPosition = position;
    return FPosition;
}

int32_t TCustomMemoryStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || FPosition >= FSize)
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, FSize - FPosition));
    std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

void TCustomMemoryStream::SaveToStream(TStream& stream) const {
    for (int64_t done = 0; done < FSize;) {
        const auto n = static_cast<int32_t>(std::min(FSize - done, MaxTransfer));
        stream.WriteBuffer(FMemory + done, n);
        done += n;
    }
}

void TCustomMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// --- TMemoryStream -----------------------------------------------------------

void TMemoryStream::Clear() {
    SetPointer(Memory(), 0);
    MovePosition(0);
    SetCapacity(0);
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    const int64_t count = stream.GetSize();
    SetSize(count);
    try {
        char* memory = static_cast<char*>(Memory());
        for (int64_t done = 0; done < count;) {
            const auto n = static_cast<int32_t>(std::min(count - done, MaxTransfer));
            stream.ReadBuffer(memory + done, n);
            done += n;
        }
    } catch (...) {
        // Half a content would pass for the whole; leave none instead.
        Clear();
        throw;
    }
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SetCapacity(int64_t capacity) {
    capacity = std::max(capacity, Size());
    const int64_t rounded = capacity == 0 ? 0 : RoundUpCapacity(capacity);
    if (rounded == FCapacity)
        return;
    void* memory = Realloc(rounded);
    SetBlock(memory, Size(), rounded);
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    const int64_t oldSize = Size();
    if (newSize > FCapacity)
        SetCapacity(newSize);
    if (newSize > oldSize)
        std::memset(static_cast<char*>(Memory()) + oldSize, 0,
                    static_cast<size_t>(newSize - oldSize));
    SetPointer(Memory(), newSize);
    // Give memory back when most of it is no longer used; a small shrink is
    // not worth copying the content for.
    if (newSize < FCapacity / 2)
        SetCapacity(newSize);
    if (Position() > newSize)
        MovePosition(newSize);
}

void TMemoryStream::Reserve(int64_t newSize) {
    if (newSize <= FCapacity)
        return;
    // Doubling keeps the bytes copied by all regrowths below the final size.
    SetCapacity(std::max(newSize, FCapacity * 2));
}

char* TMemoryStream::PrepareInPlace(int32_t count) {
    const int64_t position = Position();
    const int64_t oldSize = Size();
    Reserve(position + count);
    // The gap becomes content only with the written bytes, but zeroed now.
    if (position > oldSize)
        std::memset(static_cast<char*>(Memory()) + oldSize, 0,
                    static_cast<size_t>(position - oldSize));
    return static_cast<char*>(Memory()) + position;
}

int32_t TMemoryStream::CommitInPlace(int32_t written, int32_t count) {
    written = std::clamp(written, 0, count);
    const int64_t end = Position() + written;
    if (end > Size())
        SetPointer(Memory(), end);
    MovePosition(end);
    return written;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const int64_t position = Position();
    const int64_t end = position + count;
    const int64_t oldSize = Size();
    if (end > oldSize) {
        Reserve(end);
        // A write after a seek past the end leaves no stale bytes in the gap.
        if (position > oldSize)
            std::memset(static_cast<char*>(Memory()) + oldSize, 0,
                        static_cast<size_t>(position - oldSize));
        SetPointer(Memory(), end);
    }
    std::memcpy(static_cast<char*>(Memory()) + position, buffer, static_cast<size_t>(count));
    MovePosition(end);
    return count;
}

void* TMemoryStream::Realloc(int64_t capacity) {
    if (capacity == 0) {
        FBlock.reset();
        return nullptr;
    }
    // realloc keeps the content, and for large blocks moves the pages
    // instead of copying them, so growing a big stream stays cheap.
    void* block = std::realloc(FBlock.get(), static_cast<size_t>(capacity));
    if (block == nullptr)
        throw EOutOfMemory("Out of memory");
    (void)FBlock.release();
    FBlock.reset(static_cast<char*>(block));
    return block;
}

// --- TBytesStream ------------------------------------------------------------

TBytesStream::TBytesStream(std::string bytes) : FBytes(std::move(bytes)) {
    const auto size = static_cast<int64_t>(FBytes.size());
    SetBlock(FBytes.data(), size, size);
}

void* TBytesStream::Realloc(int64_t capacity) {
    FBytes.resize(static_cast<size_t>(capacity));
    if (capacity == 0)
        FBytes.shrink_to_fit();
    return FBytes.data();
}

// --- TStringStream -----------------------------------------------------------

std::string TStringStream::ReadString(int32_t count) {
    std::string text(static_cast<size_t>(std::max(count, 0)), '\0');
    text.resize(static_cast<size_t>(Read(text.data(), static_cast<int32_t>(text.size()))));
    return text;
}

void TStringStream::WriteString(std::string_view text) {
    WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}
