#pragma once
// Stream wrappers: a stream that forwards to another one, and a sub-stream
// that shows a byte range of another stream as a stream of its own.
//
// TXStreamWrapper forwards size, read, write and seek to its inner stream.
// It owns the inner stream when created with the ownership flag set (it
// then frees it when it goes); otherwise the inner stream must outlive it.
// An inner read or write that reports -1 counts as 0 bytes.
//
// TXCustomSubStream shows the window [Start, Start + Size) of the inner
// stream; its positions are relative to Start. Invariants: 0 <= Start, and
// 0 <= Size <= the inner stream's size - Start at creation (a window never
// reaches past the inner stream's end then; a negative size, or a start past
// the end, gives an empty window). Reads and writes never touch a byte
// outside the window: a transfer first moves the inner stream to Start when
// it stands before it, and stops at the window's end.
//
// Seeking: from the beginning adds Start, from the current position passes
// through, from the end counts from the window's end; the answer is the
// inner position relative to Start. Setting the size resizes the window
// (within the same limits), never the inner stream.
//
// TXWriteLimit passes writes on to its inner stream until a given number of
// bytes went through; a write that would go past that takes nothing, so the
// transfer that writes fails (WriteBuffer raises EWriteError). Readers of
// outside bytes put it in front of their destination to bound what
// compressed data may inflate to: a few hundred kilobytes of zlib data can
// otherwise ask for gigabytes.

#include "Platform.Streams.h"

#include <cstdint>

class TXStreamWrapper : public TStream {
    X_CLASS(TXStreamWrapper, TStream)
public:
    TXStreamWrapper(TStream* stream, bool ownsStream) : FStream(stream), FOwnsStream(ownsStream) {}
    ~TXStreamWrapper() override;

    [[nodiscard]] TStream* Stream() const noexcept { return FStream; }
    [[nodiscard]] bool OwnsStream() const noexcept { return FOwnsStream; }

    [[nodiscard]] int64_t GetSize() override { return FStream->GetSize(); }
    void SetSize(int64_t newSize) override { FStream->SetSize(newSize); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        return FStream->Seek(offset, origin);
    }
    [[nodiscard]] int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

protected:
    // The inner transfers with -1 taken as 0.
    [[nodiscard]] int32_t InnerRead(void* buffer, int32_t count);
    int32_t InnerWrite(const void* buffer, int32_t count);

private:
    TStream* FStream;
    bool FOwnsStream;
};

class TXCustomSubStream : public TXStreamWrapper {
    X_CLASS(TXCustomSubStream, TXStreamWrapper)
public:
    TXCustomSubStream(TStream* stream, int64_t size, int64_t start, bool ownsStream);

    [[nodiscard]] int64_t Start() const noexcept { return FStart; }

    [[nodiscard]] int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

private:
    // Bytes from the inner position (moved to Start first when it stands
    // before it) to the window's end, at most count.
    [[nodiscard]] int32_t RoomInWindow(int32_t count);
    // size limited to the inner stream's end, never negative.
    [[nodiscard]] int64_t ClampSize(int64_t size);

    int64_t FStart;
    int64_t FSize = 0;
};

class TXSubStream : public TXCustomSubStream {
    X_CLASS(TXSubStream, TXCustomSubStream)
public:
    using TXCustomSubStream::TXCustomSubStream;
};

class TXWriteLimit : public TXStreamWrapper {
    X_CLASS(TXWriteLimit, TXStreamWrapper)
public:
    // limit: the most bytes that may be written through this wrapper (a
    // negative limit counts as 0). The inner stream is not owned.
    TXWriteLimit(TStream& stream, int64_t limit) noexcept;

    int32_t Write(const void* buffer, int32_t count) override;

    [[nodiscard]] int64_t Limit() const noexcept { return FLimit; }
    // The bytes written through so far.
    [[nodiscard]] int64_t Written() const noexcept { return FWritten; }
    // True once a write was refused for the limit.
    [[nodiscard]] bool Exceeded() const noexcept { return FExceeded; }

private:
    int64_t FLimit;
    int64_t FWritten = 0;
    bool FExceeded = false;
};
