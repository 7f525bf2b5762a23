// tavrin-bench-persistence [--size MiB] [--reps N]
//
// Measures the zlib stream transfers against zlib's own one-shot calls on
// the same data, all in memory:
// - compression: WriteAll at the default level (64 KiB blocks through the
//   compression stream into a new memory stream) against compress2 into a
//   new buffer of compressBound bytes;
// - decompression: ReadRange of the stored block back into a new memory
//   stream against uncompress into a new buffer of the known size.
// Both sides allocate their result inside the measurement, as a caller that
// needs the result must; zlib is even told the sizes in advance.
// The data is text-like (words of a small vocabulary), the kind the
// framework compresses (settings, word streams, record-stream groups). The
// best of --reps runs counts, in wall time and in processor time (the one
// other processes' load disturbs least); ours and zlib's alternate, so a
// slow phase of the machine hits both. The goal is to stay within 10 % of
// zlib.
#include "Platform.MemoryStreams.h"
#include "Platform.Units.h"
#include "XCore.Errors.h"
#include "XCore.ZLib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <zlib.h>

namespace {

using TClock = std::chrono::steady_clock;

// Wall time and the process's processor time of one run. The machine is
// shared: processor time is what other processes' load disturbs least.
struct TTiming {
    double Wall = 1e9;
    double Cpu = 1e9;
};

TTiming Measure(const std::function<void()>& work) {
    const auto start = TClock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    const std::clock_t cpuEnd = std::clock();
    return {std::chrono::duration<double>(TClock::now() - start).count(),
            static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC};
}

void KeepBest(TTiming& best, const TTiming& run) {
    best.Wall = std::min(best.Wall, run.Wall);
    best.Cpu = std::min(best.Cpu, run.Cpu);
}

void FillSample(TMemoryStream& stream, int64_t size) {
    static const char* const Words[] = {"shred ",  "file ",     "zero ",          "pass ",
                                        "random ", "folder ",   "list\r\n",       "0x5858 ",
                                        "Tavrin ", "settings ", "<p name=\"x\">", "</p>\r\n"};
    stream.SetSize(size);
    char* bytes = static_cast<char*>(stream.Memory());
    uint32_t state = 12345;
    for (int64_t at = 0; at < size;) {
        state = state * 1664525u + 1013904223u;
        const char* word = Words[(state >> 24) % 12];
        const auto n = std::min<int64_t>(static_cast<int64_t>(std::strlen(word)), size - at);
        std::memcpy(bytes + at, word, static_cast<size_t>(n));
        at += n;
    }
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "failed: %s\n", what);
    std::exit(1);
}

struct TFigures {
    TTiming Ours;
    TTiming ZLib;
};

void Report(const char* name, const TFigures& f, int64_t bytes) {
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("%-14s wall: ours %7.1f ms  zlib %7.1f ms  ratio %.3f   "
                "cpu: ours %7.1f ms (%6.1f MiB/s)  zlib %7.1f ms (%6.1f MiB/s)  ratio %.3f\n",
                name, f.Ours.Wall * 1000, f.ZLib.Wall * 1000, f.Ours.Wall / f.ZLib.Wall,
                f.Ours.Cpu * 1000, mib / f.Ours.Cpu, f.ZLib.Cpu * 1000, mib / f.ZLib.Cpu,
                f.Ours.Cpu / f.ZLib.Cpu);
}

} // namespace

int main(int argc, char** argv) {
    int64_t sizeMiB = 64;
    int reps = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0)
            sizeMiB = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--reps") == 0)
            reps = std::atoi(argv[i + 1]);
    }
    TUnitSequence units{{XCoreErrorsUnit}};
    const int64_t size = sizeMiB * 1024 * 1024;

    TMemoryStream source;
    FillSample(source, size);
    const auto* sourceBytes = static_cast<const Bytef*>(source.Memory());

    TFigures compress;
    TFigures decompress;
    int64_t storedSize = 0;
    const uLong bound = compressBound(static_cast<uLong>(size));
    for (int rep = 0; rep < reps; ++rep) {
        TMemoryStream stored;
        TXStoredBlock block;
        const TTiming oursCompress = Measure([&] {
            if (!WriteAll(stored, source, XZLevelDefault, block))
                Fail("WriteAll");
        });
        storedSize = block.StoredSize;

        std::unique_ptr<Bytef[]> zlibOut;
        uLongf zlibLength = bound;
        const TTiming zlibCompress = Measure([&] {
            zlibOut = std::make_unique_for_overwrite<Bytef[]>(bound);
            if (compress2(zlibOut.get(), &zlibLength, sourceBytes, static_cast<uLong>(size),
                          Z_DEFAULT_COMPRESSION) != Z_OK)
                Fail("compress2");
        });
        if (static_cast<int64_t>(zlibLength) != storedSize ||
            std::memcmp(zlibOut.get(), stored.Memory(), zlibLength) != 0)
            Fail("the stored block differs from zlib's own output");

        TMemoryStream back;
        const TTiming oursDecompress = Measure([&] {
            if (!ReadRange(stored, block.Position, block.StoredSize, true, back))
                Fail("ReadRange");
        });
        if (back.Size() != size || std::memcmp(back.Memory(), sourceBytes, size) != 0)
            Fail("ReadRange gave other bytes");

        std::unique_ptr<Bytef[]> zlibBack;
        uLongf backLength = static_cast<uLongf>(size);
        const TTiming zlibDecompress = Measure([&] {
            zlibBack = std::make_unique_for_overwrite<Bytef[]>(static_cast<size_t>(size));
            if (uncompress(zlibBack.get(), &backLength, zlibOut.get(), zlibLength) != Z_OK)
                Fail("uncompress");
        });
        if (static_cast<int64_t>(backLength) != size)
            Fail("uncompress gave another size");

        KeepBest(compress.Ours, oursCompress);
        KeepBest(compress.ZLib, zlibCompress);
        KeepBest(decompress.Ours, oursDecompress);
        KeepBest(decompress.ZLib, zlibDecompress);
    }

    std::printf("data: %lld MiB of text-like bytes, stored as %.1f MiB (level 2 = zlib -1); "
                "best of %d\n",
                static_cast<long long>(sizeMiB),
                static_cast<double>(storedSize) / (1024.0 * 1024.0), reps);
    Report("compression", compress, size);
    Report("decompression", decompress, size);
    const double wall =
        (compress.Ours.Wall + decompress.Ours.Wall) / (compress.ZLib.Wall + decompress.ZLib.Wall);
    const double cpu =
        (compress.Ours.Cpu + decompress.Ours.Cpu) / (compress.ZLib.Cpu + decompress.ZLib.Cpu);
    std::printf("round trip     wall ratio %.3f, cpu ratio %.3f (goal: at most 1.100)\n", wall,
                cpu);
    return 0;
}
