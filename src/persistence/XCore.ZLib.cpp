/*
 * Wraps zlib's deflate and inflate in stream classes and builds block transfers on them: a buffer
 * or a stream range is written to a destination, plain or compressed and optionally with a CRC-32,
 * and read back into a buffer, a stream or a text. The compression stream runs written bytes
 * through deflate into a fixed block buffer, sends each full block to its destination, and writes
 * the zlib ending in Finish. The decompression stream pulls blocks from its source, inflates them
 * straight into the caller's buffer and, at the end of the zlib data, seeks the source back over
 * input it did not use. Each public transfer runs its body inside RunTransfer, which hands the
 * outcome and an error code to ReportResult; the CRC variants then compare checksums through
 * CheckCrc.
 */
#include "XCore.ZLib.h"

#include "Platform.CodePage.h"
#include "Platform.MemoryStreams.h"
#include "XCore.Errors.h"
#include "XCore.Streams.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>
#include <zlib.h>

namespace {

// 15 is zlib's largest window with the zlib header; both deflateInit2 and inflateInit2 use it, so
// the reader accepts what the writer makes.
constexpr int WindowBits = 15;
// 8 is zlib's usual memory level for deflate.
constexpr int MemoryLevel = 8;

} // namespace

// Maps a level to a zlib level through the four-entry table, e.g. level 2 gives
// Z_DEFAULT_COMPRESSION; a level above XZLevelBest raises before the table is indexed.
int ZLibLevel(uint8_t level) {
    static constexpr int Levels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION,
                                     Z_BEST_COMPRESSION};
    if (level > XZLevelBest)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    return Levels[level];
}

// Passing an earlier result as crc continues the checksum over the next block, as Put and
// CopyRange do block by block. A count of zero or less answers crc unchanged and keeps a negative
// count from reaching the size_t cast.
uint32_t Crc32(const void* buffer, int64_t count, uint32_t crc) {
    if (count <= 0)
        return crc;
    return static_cast<uint32_t>(
        crc32_z(crc, static_cast<const Bytef*>(buffer), static_cast<size_t>(count)));
}

// --- TXZCustomStream ---------------------------------------------------------

struct TXZStreamState {
    // Zero-initialised so zalloc, zfree and opaque are null, which makes zlib use its default
    // allocators.
    z_stream Z{};
    // One block: the compressor's output buffer, or the decompressor's input buffer.
    std::vector<Bytef> Buffer = std::vector<Bytef>(XZBlockSize);
};

TXZCustomStream::TXZCustomStream() : FState(std::make_unique<TXZStreamState>()) {}

TXZCustomStream::~TXZCustomStream() = default;

int64_t TXZCustomStream::TotalIn() const noexcept {
    return static_cast<int64_t>(FState->Z.total_in);
}

int64_t TXZCustomStream::TotalOut() const noexcept {
    return static_cast<int64_t>(FState->Z.total_out);
}

// A zlib stream's length follows from its data, so its size cannot be set.
void TXZCustomStream::SetSize(int64_t) {
    throw EZLibError("Invalid stream operation");
}

// Reports processed as a percentage of FExpected, e.g. 512 of 2048 gives 25. The clamp holds it to
// 0..100 when processed overruns the estimate. A zero FExpected returns early, which prevents a
// division by zero.
void TXZCustomStream::Progress(int64_t processed) noexcept {
    if (!FWorker || FExpected == 0)
        return;
    try {
        const double percent =
            std::nearbyint(static_cast<double>(processed) * 100.0 / static_cast<double>(FExpected));
        FWorker->GetProgress()->SetPosition(static_cast<int32_t>(std::clamp(percent, 0.0, 100.0)));
    } catch (...) {
        // A failing progress display must not fail the transfer.
    }
}

// --- TXZCompressionStream ----------------------------------------------------

TXZCompressionStream::TXZCompressionStream(TStream& dest, uint8_t level) : FDest(dest) {
    // The output buffer is set up here, so Write only has to flush it when deflate has filled it.
    z_stream& z = FState->Z;
    if (deflateInit2(&z, ZLibLevel(level), Z_DEFLATED, WindowBits, MemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZCompressionError("The compressor cannot start");
    z.next_out = FState->Buffer.data();
    z.avail_out = XZBlockSize;
}

TXZCompressionStream::~TXZCompressionStream() {
    // A failed stream gets no zlib ending; a stream that was never finished gets one now.
    if (!FFinished && !FFailed) {
        try {
            Finish();
        } catch (...) {
            // A destructor cannot report; Finish is there for callers who care.
        }
    }
    // Runs in every case and frees zlib's compression state.
    deflateEnd(&FState->Z);
}

void TXZCompressionStream::FlushOutput() {
    z_stream& z = FState->Z;
    // The bytes deflate has put in the buffer: block size minus the room still free.
    const auto pending = static_cast<int32_t>(XZBlockSize - z.avail_out);
    if (pending > 0)
        FDest.WriteBuffer(FState->Buffer.data(), pending);
    z.next_out = FState->Buffer.data();
    z.avail_out = XZBlockSize;
}

// Zero or negative counts write nothing. deflate may keep input inside zlib without producing
// output; everything is pushed out only by Finish. The answer is always the whole count, because a
// failure raises instead.
int32_t TXZCompressionStream::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    if (FFinished)
        throw EZCompressionError("The compressed stream is already finished");
    z_stream& z = FState->Z;
    // zlib declares next_in without const; deflate only reads through it.
    z.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    z.avail_in = static_cast<uInt>(count);
    try {
        while (z.avail_in > 0) {
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
                throw EZCompressionError("Compression error");
            if (z.avail_out == 0)
                FlushOutput();
        }
    } catch (...) {
        // Marks the stream so that the destructor does not try to write an ending after a
        // half-done write.
        FFailed = true;
        throw;
    }
    Progress(TotalIn());
    return count;
}

// Calls deflate with Z_FINISH until it answers Z_STREAM_END, flushing the buffer after each call,
// because the pending data can fill the buffer more than once. A second call does nothing.
void TXZCompressionStream::Finish() {
    if (FFinished)
        return;
    z_stream& z = FState->Z;
    try {
        for (;;) {
            const uInt roomBefore = z.avail_out;
            const int rc = deflate(&z, Z_FINISH);
            if (rc == Z_STREAM_ERROR)
                throw EZCompressionError("Compression error");
            const bool madeOutput = z.avail_out != roomBefore;
            FlushOutput();
            if (rc == Z_STREAM_END)
                break;
            // With room for output and no input left, zlib always moves on;
            // a call that made nothing would repeat forever.
            if (!madeOutput)
                throw EZCompressionError("Compression error");
        }
    } catch (...) {
        FFailed = true;
        throw;
    }
    FFinished = true;
    Progress(TotalIn());
}

int32_t TXZCompressionStream::Read(void*, int32_t) {
    return 0;
}

// Only answers the current position, which counts input bytes. Asking for the current offset 0, or
// for the beginning at that same position, succeeds; any real move raises.
int64_t TXZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t position = TotalIn();
    if ((origin == TSeekOrigin::soCurrent && offset == 0) ||
        (origin == TSeekOrigin::soBeginning && offset == position))
        return position;
    throw EZCompressionError("Invalid stream operation");
}

// --- TXZDecompressionStream --------------------------------------------------

TXZDecompressionStream::TXZDecompressionStream(TStream& source) : FSource(source) {
    z_stream& z = FState->Z;
    // Same window bits as the writer, so inflate expects the zlib header that deflate wrote.
    if (inflateInit2(&z, WindowBits) != Z_OK)
        throw EZDecompressionError("The decompressor cannot start");
}

TXZDecompressionStream::~TXZDecompressionStream() {
    inflateEnd(&FState->Z);
}

// Reads up to one block into the input buffer; false when the source has nothing more.
bool TXZDecompressionStream::FillInput() {
    const int32_t n = FSource.Read(FState->Buffer.data(), XZBlockSize);
    if (n <= 0)
        return false;
    FState->Z.next_in = FState->Buffer.data();
    FState->Z.avail_in = static_cast<uInt>(n);
    return true;
}

// zlib's end can come in the middle of a block already read from the source. Seeking back by what
// inflate left over puts the source just past the zlib data, e.g. 4096 bytes read with the stream
// ending after 1000 seeks back 3096.
void TXZDecompressionStream::ReturnUnusedInput() noexcept {
    z_stream& z = FState->Z;
    if (z.avail_in == 0)
        return;
    try {
        FSource.Seek(-static_cast<int64_t>(z.avail_in), TSeekOrigin::soCurrent);
    } catch (...) {
        // A source that cannot seek back just stands past the data.
    }
    z.avail_in = 0;
}

void TXZDecompressionStream::ReportProgress() noexcept {
    Progress(FProgressOnInput ? TotalIn() : TotalOut());
}

// Inflates straight into the caller's buffer and answers the bytes produced. The answer falls
// short when the source runs dry or the zlib stream ends. Once the stream has ended, every later
// call answers 0.
int32_t TXZDecompressionStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || FFinished)
        return 0;
    z_stream& z = FState->Z;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = static_cast<uInt>(count);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && !FillInput())
            break; // the source ended before the zlib stream did
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            FFinished = true;
            ReturnUnusedInput();
            break;
        }
        // Z_BUF_ERROR cannot occur with input and room for output, so every
        // code other than Z_OK means damaged data (or no memory).
        if (rc != Z_OK)
            throw EZDecompressionError(z.msg ? z.msg : "Decompression error");
    }
    ReportProgress();
    // E.g. a request for 100 bytes that leaves 30 bytes of room unfilled answers 70.
    return count - static_cast<int32_t>(z.avail_out);
}

int32_t TXZDecompressionStream::Write(const void*, int32_t) {
    return 0;
}

// Moves forward only, in output bytes: current offsets of zero or more, or a beginning offset at
// or past TotalOut. The skipped bytes are decompressed and thrown away. Anything else raises. The
// answer can stop short of the target when the data ends.
int64_t TXZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t skip;
    if (origin == TSeekOrigin::soCurrent && offset >= 0)
        skip = offset;
    else if (origin == TSeekOrigin::soBeginning && offset >= TotalOut())
        skip = offset - TotalOut();
    else
        throw EZDecompressionError("Invalid stream operation");
    // At most one block, so a short skip allocates only what it needs.
    std::vector<char> sink(static_cast<size_t>(std::min<int64_t>(skip, XZBlockSize)));
    while (skip > 0) {
        const int32_t n =
            Read(sink.data(), static_cast<int32_t>(std::min<int64_t>(skip, XZBlockSize)));
        if (n == 0)
            break;
        skip -= n;
    }
    return TotalOut();
}

// --- Transfers ---------------------------------------------------------------

namespace {

// Runs a transfer body, catching at the edge, and records the outcome: a
// false answer or an exception records code (raising when asked), success
// clears the record.
template <class F> bool RunTransfer(int32_t code, bool raise, F&& body) {
    // ok stays false when the body throws, so an exception counts as a failure. Only a
    // std::exception supplies a message; any other exception leaves it empty.
    bool ok = false;
    std::string message;
    try {
        ok = body();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message.clear();
    }
    return ReportResult(ok, code, 0, raise, message);
}

// Receives the uncompressed bytes of a write block by block.
class TXBlockSink {
public:
    // XZLevelNone writes the bytes unchanged; any other level puts a compression stream between
    // sink and dest, told the uncompressed count for its progress.
    TXBlockSink(TStream& dest, uint8_t level, int64_t count, IXWorker* worker, uint32_t* crc)
        : FDest(dest), FCrc(crc) {
        if (level != XZLevelNone) {
            FCompressor = std::make_unique<TXZCompressionStream>(dest, level);
            FCompressor->SetExpected(count);
            FCompressor->SetProgressTarget(worker);
        }
    }
    TXBlockSink(const TXBlockSink&) = delete;
    TXBlockSink& operator=(const TXBlockSink&) = delete;
    // A write that failed half-way must not be given a proper zlib ending:
    // the destination keeps only what was written before the failure.
    ~TXBlockSink() {
        if (FCompressor && !FCompressor->Finished())
            FCompressor->Abandon();
    }

    void Put(const void* block, int32_t count) {
        // The checksum covers the uncompressed bytes, before any compression.
        if (FCrc)
            *FCrc = Crc32(block, count, *FCrc);
        if (FCompressor)
            FCompressor->WriteBuffer(block, count);
        else
            FDest.WriteBuffer(block, count);
    }

    void Finish() {
        if (FCompressor)
            FCompressor->Finish();
    }

private:
    TStream& FDest;
    uint32_t* FCrc;
    std::unique_ptr<TXZCompressionStream> FCompressor;
};

// stored records where the block begins and, after Finish, how far dest grew (the compressed size
// when compressing). A zero count writes nothing at all, not even a zlib header, so readers must
// treat a stored size of 0 as empty, as DoReadRange does.
bool DoWriteBlock(TStream& dest, const void* buffer, int64_t count, uint8_t level,
                  TXStoredBlock& stored, IXWorker* worker, uint32_t* crc) {
    if (count < 0)
        return false;
    stored.Position = dest.GetPosition();
    stored.StoredSize = 0;
    if (count == 0)
        return true;
    TXBlockSink sink(dest, level, count, worker, crc);
    const char* bytes = static_cast<const char*>(buffer);
    for (int64_t done = 0; done < count;) {
        // Each piece is at most one block, so it fits int32; e.g. two and a half blocks go as two
        // full pieces and one half.
        const auto n = static_cast<int32_t>(std::min<int64_t>(count - done, XZBlockSize));
        sink.Put(bytes + done, n);
        done += n;
    }
    sink.Finish();
    stored.StoredSize = dest.GetPosition() - stored.Position;
    return true;
}

bool DoWriteRange(TStream& dest, TStream& source, int64_t start, int64_t count, uint8_t level,
                  TXStoredBlock& stored, IXWorker* worker, uint32_t* crc) {
    if (count < 0 || start < 0)
        return false;
    stored.Position = dest.GetPosition();
    stored.StoredSize = 0;
    if (count == 0)
        return true;
    TXBlockSink sink(dest, level, count, worker, crc);
    // Sized to the smaller of the range and one block, so a short range allocates little.
    std::vector<char> block(static_cast<size_t>(std::min<int64_t>(count, XZBlockSize)));
    // The range is absolute in source, whatever source's position was before.
    source.SetPosition(start);
    for (int64_t left = count; left > 0;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, XZBlockSize));
        source.ReadBuffer(block.data(), n);
        sink.Put(block.data(), n);
        left -= n;
    }
    sink.Finish();
    stored.StoredSize = dest.GetPosition() - stored.Position;
    return true;
}

// Reads into buffer and answers the bytes obtained through done; false when
// the data is cut short (or damaged: an exception).
bool DoReadBlock(TStream& source, int64_t position, void* buffer, int64_t count, bool compressed,
                 IXWorker* worker, int64_t& done) {
    // done always reports the bytes delivered, even on failure, so ReadBlockWithCrc can check
    // exactly those.
    done = 0;
    if (count < 0)
        return false;
    source.SetPosition(position);
    char* bytes = static_cast<char*>(buffer);
    if (!compressed) {
        while (done < count) {
            const auto want = static_cast<int32_t>(std::min<int64_t>(count - done, XZBlockSize));
            const int32_t n = source.Read(bytes + done, want);
            // A plain source that ends before count bytes fails.
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    TXZDecompressionStream decompressor(source);
    decompressor.SetExpected(count);
    decompressor.SetProgressTarget(worker);
    while (done < count) {
        const auto want = static_cast<int32_t>(std::min<int64_t>(count - done, XZBlockSize));
        const int32_t n = decompressor.Read(bytes + done, want);
        if (n == 0)
            break;
        done += n;
    }
    // Compressed data counts as read when every byte came or when the zlib stream ended earlier;
    // in the second case done is below count.
    return done == count || decompressor.Finished();
}

// Cuts dest at its position, so no byte of an earlier content follows the
// data just written. A stream that cannot tell or change its size keeps it.
void TrimTail(TStream& dest) noexcept {
    // E.g. dest held 1000 bytes and 600 new ones were written from position 0: the size is cut to
    // 600.
    try {
        const int64_t end = dest.GetPosition();
        if (dest.GetSize() > end)
            dest.SetSize(end);
    } catch (...) {
    }
}

// Copies storedSize raw bytes block by block, adding each to the checksum; false when the source
// ends early.
bool CopyRange(TStream& source, int64_t storedSize, TStream& dest, uint32_t* crc) {
    std::vector<char> block(static_cast<size_t>(std::min<int64_t>(storedSize, XZBlockSize)));
    for (int64_t left = storedSize; left > 0;) {
        const auto want = static_cast<int32_t>(std::min<int64_t>(left, XZBlockSize));
        const int32_t n = source.Read(block.data(), want);
        if (n <= 0)
            return false;
        if (crc)
            *crc = Crc32(block.data(), n, *crc);
        dest.WriteBuffer(block.data(), n);
        left -= n;
    }
    return true;
}

// Gives back, when it goes, the capacity of a memory stream that more than
// doubles its content (a guess that reserved too much).
class TXCapacityTrim {
public:
    explicit TXCapacityTrim(TMemoryStream& stream) noexcept : FStream(stream) {}
    TXCapacityTrim(const TXCapacityTrim&) = delete;
    TXCapacityTrim& operator=(const TXCapacityTrim&) = delete;
    // E.g. a capacity of 4 MB around 1 MB of content shrinks to 1 MB; 1.5 MB around 1 MB stays.
    ~TXCapacityTrim() {
        try {
            if (FStream.Capacity() > 2 * FStream.Size())
                FStream.SetCapacity(FStream.Size());
        } catch (...) {
            // The memory stays reserved; the content is whole either way.
        }
    }

private:
    TMemoryStream& FStream;
};

// Decompresses into a memory stream's own memory, in pieces as large as its
// free room (at least a block): no copy through a block buffer, and zlib
// refreshes its window once per piece instead of once per block.
//
// The room is first guessed as four times the stored size, which covers
// much zlib data at once and leaves a regrowth or two for the rest, instead
// of the dozen that growing from nothing takes.
void DecompressIntoMemory(TXZDecompressionStream& decompressor, TMemoryStream& dest,
                          int64_t storedSize, uint32_t* crc) {
    constexpr int64_t MaxPiece = int64_t{1} << 30;
    constexpr int64_t GrowthGuess = 4;
    constexpr int64_t MaxGuess = int64_t{256} << 20;
    TXCapacityTrim trim(dest);
    // E.g. position 0 and 10 MB stored reserve 40 MB; 100 MB stored hits the cap and reserves 256
    // MB.
    const int64_t guess = dest.GetPosition() + std::min(storedSize * GrowthGuess, MaxGuess);
    if (dest.Capacity() < guess) {
        try {
            dest.SetCapacity(guess);
        } catch (const EOutOfMemory&) {
            // Only a guess: the stream grows as the data comes instead.
        } catch (const std::bad_alloc&) {
        }
    }
    for (;;) {
        const int64_t room = dest.Capacity() - dest.GetPosition();
        // Room under one block still asks for a block, so the stream grows; room over 1 GiB is
        // capped so the piece fits int32.
        const auto piece = static_cast<int32_t>(std::clamp<int64_t>(room, XZBlockSize, MaxPiece));
        // The callback's answer is n; a 0 means the decompressor had nothing more, at the zlib end
        // or when the window ran out.
        const int32_t n = dest.WriteInPlace(piece, [&](char* memory, int32_t count) {
            const int32_t got = decompressor.Read(memory, count);
            if (crc)
                *crc = Crc32(memory, got, *crc);
            return got;
        });
        if (n == 0)
            break;
    }
}

// For any other stream: decompresses through one block buffer, checksums each block and writes it.
void DecompressIntoStream(TXZDecompressionStream& decompressor, TStream& dest, uint32_t* crc) {
    std::vector<char> block(XZBlockSize);
    for (;;) {
        const int32_t n = decompressor.Read(block.data(), XZBlockSize);
        if (n == 0)
            break;
        if (crc)
            *crc = Crc32(block.data(), n, *crc);
        dest.WriteBuffer(block.data(), n);
    }
}

bool DecompressRange(TStream& source, int64_t position, int64_t storedSize, TStream& dest,
                     IXWorker* worker, uint32_t* crc) {
    // The window keeps the decompressor from reading what follows the range.
    TXSubStream window(&source, storedSize, position, false);
    window.SetPosition(0);
    TXZDecompressionStream decompressor(window);
    decompressor.SetExpected(storedSize);
    // Progress follows input because the expected size given is the stored, compressed size.
    decompressor.SetProgressOnInput(true);
    decompressor.SetProgressTarget(worker);
    // A memory stream is filled in place; other streams go through a block buffer.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&dest))
        DecompressIntoMemory(decompressor, *memory, storedSize, crc);
    else
        DecompressIntoStream(decompressor, dest, crc);
    // A range that ends inside the zlib stream has lost data.
    return decompressor.Finished();
}

bool DoReadRange(TStream& source, int64_t position, int64_t storedSize, bool compressed,
                 TStream& dest, IXWorker* worker, uint32_t* crc) {
    // Writes from dest's start, and TrimTail then cuts what follows, so dest holds only this
    // range's bytes, even after a failure or an exception.
    dest.SetPosition(0);
    bool ok = false;
    try {
        if (storedSize < 0 || position < 0)
            ok = false;
        else if (storedSize == 0)
            ok = true;
        else if (compressed)
            ok = DecompressRange(source, position, storedSize, dest, worker, crc);
        else {
            source.SetPosition(position);
            ok = CopyRange(source, storedSize, dest, crc);
        }
    } catch (...) {
        TrimTail(dest);
        throw;
    }
    TrimTail(dest);
    return ok;
}

// A failed read was already recorded by RunTransfer. A mismatch records XErrorChecksum, raising
// when asked.
bool CheckCrc(bool readOk, uint32_t actual, uint32_t expected, bool raise) {
    if (!readOk)
        return false;
    if (actual != expected) {
        SetError(XErrorChecksum, 0, "CRC mismatch", raise);
        return false;
    }
    return true;
}

} // namespace

bool WriteBlock(TStream& dest, const void* buffer, int64_t count, uint8_t level,
                TXStoredBlock& stored, bool raise, IXWorker* worker) {
    return RunTransfer(XErrorWrite, raise, [&] {
        return DoWriteBlock(dest, buffer, count, level, stored, worker, nullptr);
    });
}

bool WriteRange(TStream& dest, TStream& source, int64_t start, int64_t count, uint8_t level,
                TXStoredBlock& stored, bool raise, IXWorker* worker) {
    return RunTransfer(XErrorWrite, raise, [&] {
        return DoWriteRange(dest, source, start, count, level, stored, worker, nullptr);
    });
}

bool WriteAll(TStream& dest, TStream& source, uint8_t level, TXStoredBlock& stored, bool raise,
              IXWorker* worker) {
    return RunTransfer(XErrorWrite, raise, [&] {
        return DoWriteRange(dest, source, 0, source.GetSize(), level, stored, worker, nullptr);
    });
}

bool WriteBlockWithCrc(TStream& dest, const void* buffer, int64_t count, uint8_t level,
                       TXStoredBlock& stored, bool raise, IXWorker* worker) {
    // Zeroed so the checksum starts fresh; DoWriteBlock adds each piece into stored.Crc.
    stored.Crc = 0;
    return RunTransfer(XErrorWrite, raise, [&] {
        return DoWriteBlock(dest, buffer, count, level, stored, worker, &stored.Crc);
    });
}

bool WriteRangeWithCrc(TStream& dest, TStream& source, int64_t start, int64_t count, uint8_t level,
                       TXStoredBlock& stored, bool raise, IXWorker* worker) {
    stored.Crc = 0;
    return RunTransfer(XErrorWrite, raise, [&] {
        return DoWriteRange(dest, source, start, count, level, stored, worker, &stored.Crc);
    });
}

bool ReadBlock(TStream& source, int64_t position, void* buffer, int64_t count, bool compressed,
               bool raise, IXWorker* worker) {
    return RunTransfer(XErrorRead, raise, [&] {
        // The count of bytes delivered is not needed without a checksum.
        int64_t done = 0;
        return DoReadBlock(source, position, buffer, count, compressed, worker, done);
    });
}

bool ReadRange(TStream& source, int64_t position, int64_t storedSize, bool compressed,
               TStream& dest, bool raise, IXWorker* worker) {
    return RunTransfer(XErrorRead, raise, [&] {
        return DoReadRange(source, position, storedSize, compressed, dest, worker, nullptr);
    });
}

bool ReadText(TStream& source, int64_t position, int64_t storedSize, bool compressed,
              std::string& text, bool raise, IXWorker* worker) {
    // text stays empty when the read fails.
    text.clear();
    TBytesStream bytes;
    const bool ok = RunTransfer(XErrorRead, raise, [&] {
        return DoReadRange(source, position, storedSize, compressed, bytes, worker, nullptr);
    });
    if (ok)
        text = compressed ? AnsiToUtf8(bytes.Bytes()) : DecodeUtf8(bytes.Bytes());
    return ok;
}

bool ReadBlockWithCrc(TStream& source, int64_t position, void* buffer, int64_t count,
                      bool compressed, uint32_t expectedCrc, bool raise, IXWorker* worker) {
    int64_t done = 0;
    const bool ok = RunTransfer(XErrorRead, raise, [&] {
        return DoReadBlock(source, position, buffer, count, compressed, worker, done);
    });
    // The checksum covers only the done bytes delivered, so a short compressed read is compared on
    // what actually came.
    return CheckCrc(ok, Crc32(buffer, done), expectedCrc, raise);
}

bool ReadRangeWithCrc(TStream& source, int64_t position, int64_t storedSize, bool compressed,
                      TStream& dest, uint32_t expectedCrc, bool raise, IXWorker* worker) {
    // Filled during copying or decompression with the bytes written to dest, starting from 0.
    uint32_t crc = 0;
    const bool ok = RunTransfer(XErrorRead, raise, [&] {
        return DoReadRange(source, position, storedSize, compressed, dest, worker, &crc);
    });
    return CheckCrc(ok, crc, expectedCrc, raise);
}
