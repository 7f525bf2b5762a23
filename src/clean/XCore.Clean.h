#pragma once
// Overwriting the whole content of an open file, pass by pass.
//
// A pass writes one byte pattern over the file from offset 0 in whole
// buffers and is then forced out to the storage device. A method is a pass
// table, a list of pattern codes run in order: Basic writes zeros once,
// Improved a random pass and then zeros, Thorough four random passes (each
// with a fresh random buffer) and then zeros.
//
// The driver neither opens, closes nor deletes the file: the caller opens it
// exclusively for reading and writing, keeps ownership of the stream and of
// the worker, and decides what to do with the file afterwards. The driver
// reports progress and polls for cancellation through the worker only.
//
// Contract of a run (CleanFileStream and the three methods):
// - Reset on the worker, then Start on its progress; the file's size S is
//   read once, so every pass makes the same ceil(S / bufferSize) writes and
//   the file grows to the next multiple of the buffer size.
// - Before every write the application's terminating flag and then the
//   worker are polled; a cancelled pass still ends with its flush and the
//   remaining passes are skipped.
// - After every write the progress gets the percent of all bytes written in
//   all passes so far (rounded, halves to even); it is not clamped, so a file
//   smaller than one buffer reports more than 100.
// - A write that reports fewer bytes than asked does not stop the pass (the
//   percent shows it), but when it leaves bytes of the file's old content
//   unwritten the run answers false: old data would stay on the disk. A
//   shortfall past the old end is harmless. A failed flush stops the run with
//   false: the pass cannot be trusted to have reached the disk.
// - Any exception (size, seek, allocation) ends the run with false; nothing
//   propagates. The one pattern buffer of the call is released on every path.
// - The driver never terminates or cancels the worker itself.
// - The driver holds its own reference to the worker for the call; a
//   reference-counted worker must therefore already be held by the caller,
//   or that reference would be the last one and free it. A null worker or a
//   buffer size below 1 (which would never advance) answers false at once.
//
// Threads: the run blocks the calling thread. Another thread may terminate
// the worker or set the terminating flag; the run sees it at its next poll.
// Runs on several threads at once (each with its own stream and worker) are
// safe: random fills take turns on the shared generator, so the sequence of
// draws is whole, though which file gets which bytes then depends on timing.

#include "Platform.Streams.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Math.Random.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The pattern buffer of one run: empty until the first fill, then kept at the
// run's buffer size, so no write allocates.
struct TXCleanerBuffer {
    std::vector<uint8_t> Data;
};

enum class TXCleanFill : uint8_t {
    Random,  // two draws per byte from the shared random source
    Fixed,   // every byte equal to Bytes[0]
    Triplet, // Bytes[0..2] repeated from index 0
};

struct TXCleanPattern {
    TXCleanFill Fill = TXCleanFill::Random;
    std::array<uint8_t, 3> Bytes{};
};

namespace CleanDetail {

// The three-byte patterns of codes 17 to 22 in code order.
inline constexpr std::array<std::array<uint8_t, 3>, 6> Triplets{{
    {0x92, 0x49, 0x24},
    {0x49, 0x24, 0x92},
    {0x24, 0x92, 0x49},
    {0x6D, 0xB6, 0xDB},
    {0xB6, 0xDB, 0x6D},
    {0xDB, 0x6D, 0xB6},
}};

constexpr std::array<TXCleanPattern, 256> MakeCleanPatterns() {
    std::array<TXCleanPattern, 256> table{}; // every code random unless listed
    for (int code = 1; code <= 16; ++code) {
        const auto value = static_cast<uint8_t>((code - 1) * 0x11);
        table[code] = {TXCleanFill::Fixed, {value, value, value}};
    }
    for (int code = 17; code <= 22; ++code)
        table[code] = {TXCleanFill::Triplet, Triplets[code - 17]};
    return table;
}

} // namespace CleanDetail

// What every pattern code (0 to 255) writes.
inline constexpr std::array<TXCleanPattern, 256> CleanPatterns = CleanDetail::MakeCleanPatterns();

inline constexpr uint8_t CleanCodeRandom = 0;
inline constexpr uint8_t CleanCodeZeros = 1;

// Pass tables: the pattern codes of the passes, in the order they run.
using TXCleanPassTable = std::span<const uint8_t>;
inline constexpr std::array<uint8_t, 1> CleanBasicPasses{CleanCodeZeros};
inline constexpr std::array<uint8_t, 2> CleanImprovedPasses{CleanCodeRandom, CleanCodeZeros};
inline constexpr std::array<uint8_t, 5> CleanThoroughPasses{
    CleanCodeRandom, CleanCodeRandom, CleanCodeRandom, CleanCodeRandom, CleanCodeZeros};

// The ranges a random byte is drawn below, chosen by a first draw below 3.
inline constexpr std::array<int32_t, 3> CleanRandomRanges{80, 160, 256};

// Forces a pass out to the storage device; answers whether that succeeded.
using TXCleanFlush = std::function<bool(THandleStream&)>;

// The pass driver. The flush defaults to FlushFileBuffers; the overload
// exists so that a failing or counting flush can be put in its place.
[[nodiscard]] bool CleanFileStream(THandleStream& stream, TXCleanPassTable passTable,
                                   int32_t bufferSize, IXWorker* worker);
[[nodiscard]] bool CleanFileStream(THandleStream& stream, TXCleanPassTable passTable,
                                   int32_t bufferSize, IXWorker* worker, const TXCleanFlush& flush);

// The three methods: the driver with their own pass table.
[[nodiscard]] bool CleanBasic(THandleStream& stream, int32_t bufferSize, IXWorker* worker);
[[nodiscard]] bool CleanImproved(THandleStream& stream, int32_t bufferSize, IXWorker* worker);
[[nodiscard]] bool CleanThorough(THandleStream& stream, int32_t bufferSize, IXWorker* worker);

// Sets the buffer's length to size bytes (raises EArgumentOutOfRangeException
// for a negative size) and fills them with the content of patternCode.
void FillCleanerBuffer(TXCleanerBuffer& buffer, uint8_t patternCode, int32_t size);
// Fills the whole buffer with the three bytes repeated, restarting at index 0.
void FillCleanerTriplet(TXCleanerBuffer& buffer, const std::array<uint8_t, 3>& threeBytes);
// Random content from source: per byte a draw below 3 picks a range from
// CleanRandomRanges, a second draw below that range is the byte. The shared
// generator's own class is run inline (same draws, same order, no calls);
// any other source is asked through RandomBelow.
void FillRandomBytes(std::span<uint8_t> bytes, TXTVRandom& source);

// True when the application is terminating (tested first) or, only when it
// is not, when the worker is terminated.
[[nodiscard]] bool IsCleanAborted(IXWorker* worker);
