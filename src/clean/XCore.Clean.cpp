#include "XCore.Clean.h"

#include "Platform.Exceptions.h"
#include "XCore.App.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <typeinfo>

namespace {

// --- Invariants of the tables: a wrong entry here would silently weaken
// every shred, so they are checked at compile time.

constexpr bool AllRandomFrom(int first) {
    for (int code = first; code < 256; ++code)
        if (CleanPatterns[code].Fill != TXCleanFill::Random)
            return false;
    return true;
}

constexpr bool FixedCodesStepBy0x11() {
    for (int code = 1; code <= 16; ++code) {
        const TXCleanPattern& p = CleanPatterns[code];
        if (p.Fill != TXCleanFill::Fixed || p.Bytes[0] != (code - 1) * 0x11)
            return false;
    }
    return true;
}

constexpr bool IsRotation(const std::array<uint8_t, 3>& a, const std::array<uint8_t, 3>& b,
                          int by) {
    for (int i = 0; i < 3; ++i)
        if (a[(i + by) % 3] != b[i])
            return false;
    return true;
}

// 18 and 19 are 17 rotated by one and two bytes, 20 to 22 their complements.
constexpr bool TripletsAreRotationsAndComplements() {
    for (int i = 0; i < 3; ++i) {
        const TXCleanPattern& p = CleanPatterns[17 + i];
        const TXCleanPattern& q = CleanPatterns[20 + i];
        if (p.Fill != TXCleanFill::Triplet || q.Fill != TXCleanFill::Triplet)
            return false;
        if (!IsRotation(CleanPatterns[17].Bytes, p.Bytes, i))
            return false;
        for (int k = 0; k < 3; ++k)
            if (static_cast<uint8_t>(~p.Bytes[k]) != q.Bytes[k])
                return false;
    }
    return true;
}

template <size_t N> constexpr bool EndsWithZerosAfterRandom(const std::array<uint8_t, N>& passes) {
    for (size_t i = 0; i + 1 < N; ++i)
        if (CleanPatterns[passes[i]].Fill != TXCleanFill::Random)
            return false;
    return passes[N - 1] == CleanCodeZeros;
}

static_assert(CleanPatterns[CleanCodeRandom].Fill == TXCleanFill::Random);
static_assert(AllRandomFrom(23), "codes 23 to 255 are random");
static_assert(FixedCodesStepBy0x11(), "codes 1 to 16 are 0x00 to 0xFF in steps of 0x11");
static_assert(CleanPatterns[CleanCodeZeros].Bytes[0] == 0x00);
static_assert(CleanPatterns[17].Bytes == std::array<uint8_t, 3>{0x92, 0x49, 0x24});
static_assert(TripletsAreRotationsAndComplements());
// Every method leaves the file zeroed; the passes before are all random.
static_assert(EndsWithZerosAfterRandom(CleanBasicPasses));
static_assert(EndsWithZerosAfterRandom(CleanImprovedPasses));
static_assert(EndsWithZerosAfterRandom(CleanThoroughPasses));
static_assert(CleanBasicPasses.size() == 1 && CleanImprovedPasses.size() == 2 &&
              CleanThoroughPasses.size() == 5);
static_assert(CleanRandomRanges.back() == 256, "the widest range covers every byte value");

// --- Random content.

// Draws per inlined block: eight consecutive seeds computed straight from the
// block's first one (seed_k = Mul[k] * seed + Add[k]), so the multiplies do
// not wait on each other. The values are those of eight single steps.
constexpr int JumpDraws = 8;

struct TJumpTable {
    std::array<uint32_t, JumpDraws> Mul{};
    std::array<uint32_t, JumpDraws> Add{};
};

constexpr TJumpTable MakeJumpTable() {
    TJumpTable table;
    uint32_t mul = 1;
    uint32_t add = 0;
    for (int k = 0; k < JumpDraws; ++k) {
        mul *= RandomMultiplier;
        add = add * RandomMultiplier + 1u;
        table.Mul[k] = mul;
        table.Add[k] = add;
    }
    return table;
}

constexpr TJumpTable Jump = MakeJumpTable();

constexpr uint32_t ScaleBelow(uint32_t range, uint32_t seed) {
    return static_cast<uint32_t>((static_cast<uint64_t>(range) * seed) >> 32);
}

// The jump table reproduces single steps exactly.
constexpr bool JumpMatchesSteps() {
    uint32_t seed = 12345u;
    const uint32_t start = seed;
    for (int k = 0; k < JumpDraws; ++k) {
        (void)NextRandomBelow(seed, 1);
        if (Jump.Mul[k] * start + Jump.Add[k] != seed)
            return false;
    }
    return true;
}
static_assert(JumpMatchesSteps());

// The built-in generator run on a local copy of the seed.
void FillRandomInline(std::span<uint8_t> bytes) {
    uint32_t seed = RandSeed();
    size_t i = 0;
    for (; i + JumpDraws / 2 <= bytes.size(); i += JumpDraws / 2) {
        uint32_t s[JumpDraws];
        for (int k = 0; k < JumpDraws; ++k)
            s[k] = Jump.Mul[k] * seed + Jump.Add[k];
        for (int j = 0; j < JumpDraws / 2; ++j) {
            const auto range = static_cast<uint32_t>(CleanRandomRanges[ScaleBelow(3, s[2 * j])]);
            bytes[i + j] = static_cast<uint8_t>(ScaleBelow(range, s[2 * j + 1]));
        }
        seed = s[JumpDraws - 1];
    }
    for (; i < bytes.size(); ++i) {
        const int32_t range = CleanRandomRanges[static_cast<size_t>(NextRandomBelow(seed, 3))];
        bytes[i] = static_cast<uint8_t>(NextRandomBelow(seed, range));
    }
    SetRandSeed(seed);
}

void FillRandomVirtual(std::span<uint8_t> bytes, TXTVRandom& source) {
    for (uint8_t& byte : bytes) {
        // at() guards against a substituted source that answers out of range.
        const int32_t range = CleanRandomRanges.at(static_cast<size_t>(source.RandomBelow(3)));
        byte = static_cast<uint8_t>(source.RandomBelow(range));
    }
}

// --- The driver.

// Halves go to the even neighbour whatever the floating-point rounding mode
// is, and values beyond 32 bits saturate instead of wrapping.
int32_t CleanPercent(double written, double total) {
    const double exact = written / total * 100.0;
    double rounded = std::round(exact);
    if (std::fabs(exact - std::trunc(exact)) == 0.5)
        rounded = 2.0 * std::round(exact / 2.0);
    constexpr double Lowest = std::numeric_limits<int32_t>::min();
    constexpr double Highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(rounded, Lowest, Highest));
}

bool RunPasses(THandleStream& stream, TXCleanPassTable passTable, int32_t bufferSize,
               IXWorker* worker, const TXCleanFlush& flush) {
    // A buffer size below 1 would never advance through a non-empty file.
    if (worker == nullptr || bufferSize <= 0)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    const TIntf<IXWorker> keepAlive(worker);
    worker->Reset();
    worker->GetProgress()->Start();

    const int64_t size = stream.GetSize();
    const auto total = static_cast<double>(size * static_cast<int64_t>(passTable.size()));
    double written = 0.0;
    TXCleanerBuffer buffer;
    bool flushed = true;
    bool covered = true;
    for (const uint8_t code : passTable) {
        FillCleanerBuffer(buffer, code, bufferSize);
        stream.Seek(0, TSeekOrigin::soBeginning);
        for (int64_t pos = 0; pos < size && !IsCleanAborted(worker); pos += bufferSize) {
            const int32_t count = stream.Write(buffer.Data.data(), bufferSize);
            written += count;
            // Bytes past the old end were never the user's data, but a write
            // that stops short inside it leaves old content on the disk: the
            // pass goes on, yet the file must not count as shredded.
            if (count < std::min<int64_t>(bufferSize, size - pos))
                covered = false;
            worker->GetProgress()->SetPosition(CleanPercent(written, total));
        }
        if (!flush(stream)) {
            flushed = false; // what this pass wrote may never reach the disk
            break;
        }
        if (IsCleanAborted(worker))
            break;
    }
    const bool aborted = IsCleanAborted(worker);
    return flushed && covered && !aborted;
}

} // namespace

bool CleanFileStream(THandleStream& stream, TXCleanPassTable passTable, int32_t bufferSize,
                     IXWorker* worker, const TXCleanFlush& flush) {
    try {
        return RunPasses(stream, passTable, bufferSize, worker, flush);
    } catch (...) {
        // A failed overwrite is reported by the result alone; the caller
        // keeps the file and shows it as not shredded.
        return false;
    }
}

bool CleanFileStream(THandleStream& stream, TXCleanPassTable passTable, int32_t bufferSize,
                     IXWorker* worker) {
    static const TXCleanFlush Flush = [](THandleStream& s) { return FlushFileBuffers(s); };
    return CleanFileStream(stream, passTable, bufferSize, worker, Flush);
}

bool CleanBasic(THandleStream& stream, int32_t bufferSize, IXWorker* worker) {
    return CleanFileStream(stream, CleanBasicPasses, bufferSize, worker);
}

bool CleanImproved(THandleStream& stream, int32_t bufferSize, IXWorker* worker) {
    return CleanFileStream(stream, CleanImprovedPasses, bufferSize, worker);
}

bool CleanThorough(THandleStream& stream, int32_t bufferSize, IXWorker* worker) {
    return CleanFileStream(stream, CleanThoroughPasses, bufferSize, worker);
}

void FillCleanerBuffer(TXCleanerBuffer& buffer, uint8_t patternCode, int32_t size) {
    if (size < 0)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
    buffer.Data.resize(static_cast<size_t>(size)); // same size again: no allocation
    const TXCleanPattern& pattern = CleanPatterns[patternCode];
    switch (pattern.Fill) {
    case TXCleanFill::Fixed:
        std::memset(buffer.Data.data(), pattern.Bytes[0], buffer.Data.size());
        break;
    case TXCleanFill::Triplet:
        FillCleanerTriplet(buffer, pattern.Bytes);
        break;
    case TXCleanFill::Random: {
        TXTVRandom* source = XRandom();
        if (source == nullptr)
            throw EInvalidOperation("The random source is not started");
        // Overwrites on several threads (the command line's -j) share the one
        // generator: they take turns, so its draws stay whole.
        static std::mutex sharedSourceLock;
        const std::lock_guard guard(sharedSourceLock);
        FillRandomBytes(buffer.Data, *source);
        break;
    }
    }
}

void FillCleanerTriplet(TXCleanerBuffer& buffer, const std::array<uint8_t, 3>& threeBytes) {
    uint8_t* out = buffer.Data.data();
    const size_t size = buffer.Data.size();
    size_t i = 0;
    for (; i + 3 <= size; i += 3)
        std::memcpy(out + i, threeBytes.data(), 3);
    for (size_t k = 0; i < size; ++i, ++k) // the partial cycle at the end
        out[i] = threeBytes[k];
}

void FillRandomBytes(std::span<uint8_t> bytes, TXTVRandom& source) {
    // Only the built-in class is known to draw exactly NextRandomBelow on the
    // shared seed; a descendant may override RandomBelow and must be asked.
    if (typeid(source) == typeid(TXTVRandom))
        FillRandomInline(bytes);
    else
        FillRandomVirtual(bytes, source);
}

bool IsCleanAborted(IXWorker* worker) {
    return Terminating() || worker->GetTerminated();
}
