#pragma once
// Streams held in memory.
//
// TCustomMemoryStream reads from a block of memory that a descendant
// provides (Memory(), Size); it never writes. TMemoryStream owns its block
// and grows it as it is written: Capacity is what is allocated, Size what is
// in use, and bytes between an old end and a new one (SetSize to a larger
// size, a write after a seek past the end) read as zeros. TBytesStream keeps
// its bytes in a std::string, TStringStream adds text access to it.
//
// Read/Write semantics are those of TStream: Read answers the bytes taken
// (fewer at the end, 0 past it) and Write the bytes stored; neither throws
// for a short transfer. Seeking to a negative position raises EStreamError;
// seeking past the end is allowed and changes nothing until the next write.
//
// Invariants: 0 <= Size <= Capacity; Memory() is valid for Size bytes until
// the next operation that changes the size or capacity.

#include "Platform.Streams.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

class TCustomMemoryStream : public TStream {
    X_CLASS(TCustomMemoryStream, TStream)
public:
    [[nodiscard]] void* Memory() const noexcept { return FMemory; }
    [[nodiscard]] int64_t GetSize() override { return FSize; }
    [[nodiscard]] int64_t Size() const noexcept { return FSize; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    [[nodiscard]] int32_t Read(void* buffer, int32_t count) override;

    // Writes the whole content to stream (all or nothing: EWriteError).
    void SaveToStream(TStream& stream) const;
    // Creates (or replaces) the file and writes the whole content to it.
    void SaveToFile(const std::string& fileName) const;

protected:
    // Points the stream at a block of size bytes (the position stays).
    void SetPointer(void* memory, int64_t size) noexcept {
        FMemory = static_cast<char*>(memory);
        FSize = size;
    }
    [[nodiscard]] int64_t Position() const noexcept { return FPosition; }
    void MovePosition(int64_t position) noexcept { FPosition = position; }

private:
    char* FMemory = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
    X_CLASS(TMemoryStream, TCustomMemoryStream)
public:
    TMemoryStream() = default;

    // Size 0, position 0, memory released.
    void Clear();
    // Replaces the content with the whole of stream, read from its
    // beginning (all or nothing: EReadError). The position stays, limited
    // to the new size.
    void LoadFromStream(TStream& stream);
    // Replaces the content with the file's bytes (opened for reading,
    // other writers denied).
    void LoadFromFile(const std::string& fileName);

    void SetSize(int64_t newSize) override;
    int32_t Write(const void* buffer, int32_t count) override;

    [[nodiscard]] int64_t Capacity() const noexcept { return FCapacity; }
    // Allocates at least capacity bytes (never below Size).
    void SetCapacity(int64_t capacity);

    // Lets a producer write straight into the stream's memory, saving the
    // copy a Write would make: fill gets room for up to count bytes at the
    // position and answers how many it wrote there (0..count); those become
    // content and the position moves past them. Answers that number. When
    // fill raises, nothing it wrote becomes content.
    template <class F> int32_t WriteInPlace(int32_t count, F&& fill) {
        if (count <= 0)
            return 0;
        char* room = PrepareInPlace(count);
        const int32_t written = fill(room, count);
        return CommitInPlace(written, count);
    }

protected:
    // Moves the content to a block of capacity bytes (0: release) and
    // answers the new block. Descendants that keep the bytes elsewhere
    // override it.
    virtual void* Realloc(int64_t capacity);
    // Takes a block that a descendant filled: size bytes in use of capacity.
    void SetBlock(void* memory, int64_t size, int64_t capacity) noexcept {
        SetPointer(memory, size);
        FCapacity = capacity;
    }

private:
    // Makes room for newSize bytes; growing in steps keeps a run of small
    // writes from copying the content again and again.
    void Reserve(int64_t newSize);
    // The two halves of WriteInPlace: room for count bytes at the position
    // (a gap after the end is zeroed first), then the written bytes taken in.
    [[nodiscard]] char* PrepareInPlace(int32_t count);
    int32_t CommitInPlace(int32_t written, int32_t count);

    struct TFreeBlock {
        void operator()(char* block) const noexcept { std::free(block); }
    };
    std::unique_ptr<char, TFreeBlock> FBlock;
    int64_t FCapacity = 0;
};

// A memory stream whose bytes are a std::string (which may be longer than
// Size: its tail is spare capacity).
class TBytesStream : public TMemoryStream {
    X_CLASS(TBytesStream, TMemoryStream)
public:
    TBytesStream() = default;
    // Starts with these bytes, positioned at 0.
    explicit TBytesStream(std::string bytes);

    // The content: Size bytes.
    [[nodiscard]] std::string_view Bytes() const noexcept {
        return {static_cast<const char*>(Memory()), static_cast<size_t>(Size())};
    }

protected:
    void* Realloc(int64_t capacity) override;

private:
    std::string FBytes;
};

// A bytes stream with text access. Texts are UTF-8 byte strings.
class TStringStream : public TBytesStream {
    X_CLASS(TStringStream, TBytesStream)
public:
    TStringStream() = default;
    explicit TStringStream(std::string text) : TBytesStream(std::move(text)) {}

    // The whole content as text.
    [[nodiscard]] std::string DataString() const { return std::string(Bytes()); }
    // Up to count bytes from the position (fewer at the end).
    [[nodiscard]] std::string ReadString(int32_t count);
    // Writes the text's bytes at the position.
    void WriteString(std::string_view text);
};
