#pragma once
// zlib compression between streams and buffers.
//
// All compressed data of the framework is the zlib format (RFC 1950) made
// with window bits 15, memory level 8 and the default strategy. Levels are
// given as the framework's four steps: 0 none, 1 fastest, 2 default, 3 best
// (zlib levels 0, 1, -1 (= 6) and 9).
//
// TXZCompressionStream is a write-only stream that compresses what is
// written into a destination stream; Finish ends the zlib stream (the
// destructor finishes too, unless a failure came first, and swallows its
// errors, so call Finish to see them). TXZDecompressionStream is a read-only
// stream that decompresses a source stream; it stops at the end of the zlib
// stream, gives back to the source what it read past that end, and raises
// EZDecompressionError for damaged data. A source that ends before the zlib
// stream does reads as a short stream: Finished() tells the two apart.
// Neither stream owns the stream it works on; that stream must outlive it.
//
// Progress: a stream given a worker and a non-zero expected total sets the
// worker's progress position to the percentage processed (rounded to the
// nearest, halves to even, at most 100) after each transfer. Compression
// counts the bytes taken in; decompression counts the bytes given out, or,
// with ProgressOnInput, the compressed bytes consumed. Exceptions from the
// progress are swallowed: reporting never stops a transfer.
//
// The transfers below take a raise flag and an optional worker (the
// progress target), return true on success, and record their outcome in the
// calling thread's error record: success clears it, a failed write records
// 45, a failed read 44, a checksum mismatch 41 (raising EXError with that
// code when the flag is set). Data moves in blocks of 65536 bytes; a failed
// transfer leaves in the destination what was written before the failure.

#include "Platform.Exceptions.h"
#include "Platform.Streams.h"
#include "XCore.Classes.h"
#include "XCore.Engine.Worker.h"

#include <cstdint>
#include <memory>
#include <string>

X_EXCEPTION(EZLibError, Exception);
X_EXCEPTION(EZCompressionError, EZLibError);
X_EXCEPTION(EZDecompressionError, EZLibError);

// The framework's compression steps.
inline constexpr uint8_t XZLevelNone = 0;
inline constexpr uint8_t XZLevelFastest = 1;
inline constexpr uint8_t XZLevelDefault = 2;
inline constexpr uint8_t XZLevelBest = 3;

// The block size of every transfer.
inline constexpr int32_t XZBlockSize = 65536;

// Error codes the transfers record.
inline constexpr int32_t XErrorChecksum = 41;
inline constexpr int32_t XErrorRead = 44;
inline constexpr int32_t XErrorWrite = 45;

// The zlib level of a framework step; a step above 3 raises
// EArgumentOutOfRangeException.
[[nodiscard]] int ZLibLevel(uint8_t level);

// The standard CRC-32 (zlib's), continued from crc (0 to start).
[[nodiscard]] uint32_t Crc32(const void* buffer, int64_t count, uint32_t crc = 0);

struct TXZStreamState;

// What the two zlib streams share: the zlib state, the 64 KiB buffer and the
// progress target.
class TXZCustomStream : public TStream {
    X_CLASS(TXZCustomStream, TStream)
public:
    ~TXZCustomStream() override;

    [[nodiscard]] int64_t Expected() const noexcept { return FExpected; }
    void SetExpected(int64_t total) noexcept { FExpected = total; }
    [[nodiscard]] IXWorker* ProgressTarget() const noexcept { return FWorker.Get(); }
    void SetProgressTarget(IXWorker* worker) noexcept { FWorker = worker; }
    // Bytes taken in and given out by zlib so far.
    [[nodiscard]] int64_t TotalIn() const noexcept;
    [[nodiscard]] int64_t TotalOut() const noexcept;

    void SetSize(int64_t newSize) override;

protected:
    TXZCustomStream();
    // Reports processed bytes of the expected total to the progress target.
    void Progress(int64_t processed) noexcept;

    std::unique_ptr<TXZStreamState> FState;

private:
    int64_t FExpected = 0;
    TIntf<IXWorker> FWorker;
};

class TXZCompressionStream : public TXZCustomStream {
    X_CLASS(TXZCompressionStream, TXZCustomStream)
public:
    // Compresses into dest at a framework level (0..3).
    explicit TXZCompressionStream(TStream& dest, uint8_t level = XZLevelDefault);
    ~TXZCompressionStream() override;

    // Compresses count bytes; the compressed output goes to the destination
    // as the 64 KiB buffer fills. A zlib failure raises EZCompressionError,
    // a destination that takes fewer bytes than given EWriteError.
    int32_t Write(const void* buffer, int32_t count) override;
    // Nothing can be read: answers 0.
    [[nodiscard]] int32_t Read(void* buffer, int32_t count) override;
    // Only the current position (the bytes taken in) can be asked for.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Ends the zlib stream and writes the rest to the destination. Once.
    void Finish();
    [[nodiscard]] bool Finished() const noexcept { return FFinished; }
    // Gives the stream up after a failure elsewhere: nothing more reaches
    // the destination, not even from the destructor.
    void Abandon() noexcept { FFailed = true; }

private:
    void FlushOutput();

    TStream& FDest;
    bool FFinished = false;
    bool FFailed = false;
};

class TXZDecompressionStream : public TXZCustomStream {
    X_CLASS(TXZDecompressionStream, TXZCustomStream)
public:
    explicit TXZDecompressionStream(TStream& source);
    ~TXZDecompressionStream() override;

    // Up to count decompressed bytes; fewer when the zlib stream or the
    // source ends. Damaged data raises EZDecompressionError.
    [[nodiscard]] int32_t Read(void* buffer, int32_t count) override;
    // Nothing can be written: answers 0.
    int32_t Write(const void* buffer, int32_t count) override;
    // The current position (bytes given out), or a forward move that reads
    // and drops the bytes in between; anything else raises.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // True once the end of the zlib stream was met.
    [[nodiscard]] bool Finished() const noexcept { return FFinished; }
    void SetProgressOnInput(bool onInput) noexcept { FProgressOnInput = onInput; }

private:
    // Refills the input from the source; false when the source has no more.
    bool FillInput();
    // The source read past the zlib stream's end; give those bytes back.
    void ReturnUnusedInput() noexcept;
    void ReportProgress() noexcept;

    TStream& FSource;
    bool FFinished = false;
    bool FProgressOnInput = false;
};

// Where a block went and how many bytes it took there, and the CRC-32 of
// its uncompressed bytes (the *WithCrc transfers only).
struct TXStoredBlock {
    int64_t Position = 0;
    int64_t StoredSize = 0;
    uint32_t Crc = 0;
};

// --- Writing (failures record 45) -----------------------------------------
//
// The block goes to dest at its position: compressed at levels 1..3 (the
// stored size is the bytes written), unchanged at level 0. A count of 0
// writes nothing and gives stored size 0.

[[nodiscard]] bool WriteBlock(TStream& dest, const void* buffer, int64_t count, uint8_t level,
                              TXStoredBlock& stored, bool raise = false,
                              IXWorker* worker = nullptr);
// count bytes of source from start.
[[nodiscard]] bool WriteRange(TStream& dest, TStream& source, int64_t start, int64_t count,
                              uint8_t level, TXStoredBlock& stored, bool raise = false,
                              IXWorker* worker = nullptr);
// The whole of source.
[[nodiscard]] bool WriteAll(TStream& dest, TStream& source, uint8_t level, TXStoredBlock& stored,
                            bool raise = false, IXWorker* worker = nullptr);
// As above, and stored.Crc := the CRC-32 of the uncompressed bytes.
[[nodiscard]] bool WriteBlockWithCrc(TStream& dest, const void* buffer, int64_t count,
                                     uint8_t level, TXStoredBlock& stored, bool raise = false,
                                     IXWorker* worker = nullptr);
[[nodiscard]] bool WriteRangeWithCrc(TStream& dest, TStream& source, int64_t start, int64_t count,
                                     uint8_t level, TXStoredBlock& stored, bool raise = false,
                                     IXWorker* worker = nullptr);

// --- Reading (failures record 44, checksum mismatches 41) ------------------

// From position: compressed, decompresses up to count bytes into buffer (a
// zlib stream that ends sooner is no failure; one cut short or damaged is);
// else reads exactly count bytes.
[[nodiscard]] bool ReadBlock(TStream& source, int64_t position, void* buffer, int64_t count,
                             bool compressed, bool raise = false, IXWorker* worker = nullptr);
// The stored range [position, position + storedSize) into dest, which is
// first set to position 0 and afterwards ends where the data ends (nothing
// of an earlier content stays behind it). Compressed, the range must hold a
// whole zlib stream; the decompressor never reads past the range.
[[nodiscard]] bool ReadRange(TStream& source, int64_t position, int64_t storedSize, bool compressed,
                             TStream& dest, bool raise = false, IXWorker* worker = nullptr);
// As ReadRange, into a text: decompressed bytes are taken one byte per
// character through the ANSI code page, uncompressed bytes decoded as UTF-8.
[[nodiscard]] bool ReadText(TStream& source, int64_t position, int64_t storedSize, bool compressed,
                            std::string& text, bool raise = false, IXWorker* worker = nullptr);
// The read, then the CRC-32 of what was read compared with expectedCrc; a
// mismatch fails with 41 and leaves the data read in place.
[[nodiscard]] bool ReadBlockWithCrc(TStream& source, int64_t position, void* buffer, int64_t count,
                                    bool compressed, uint32_t expectedCrc, bool raise = false,
                                    IXWorker* worker = nullptr);
[[nodiscard]] bool ReadRangeWithCrc(TStream& source, int64_t position, int64_t storedSize,
                                    bool compressed, TStream& dest, uint32_t expectedCrc,
                                    bool raise = false, IXWorker* worker = nullptr);
