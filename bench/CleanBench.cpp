// tavrin-bench-clean [--size MiB] [--reps N]
//
// Measures, in one run on one file in a temporary folder, how close each
// overwrite method comes to the raw speed of the disk, and what the random
// fill costs:
// - raw baseline: the same passes written with the same 64 KiB buffer,
//   already filled, sequentially from offset 0, one fsync per pass;
// - each method (Basic, Improved, Thorough) through the real driver;
// - the random fill (FillCleanerBuffer with code 0) per buffer against one
//   random pass, which fills its buffer once.
// The best of --reps runs counts; raw and method runs alternate so a slow
// phase of the disk hits both.
#include "Platform.Streams.h"
#include "Shred.Cli.h"
#include "XCore.Clean.h"
#include "XCore.Math.Random.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int32_t BufferSize = 65536;

double Seconds(const std::function<void()>& work) {
    const auto start = TClock::now();
    work();
    return std::chrono::duration<double>(TClock::now() - start).count();
}

class TBenchDir {
public:
    TBenchDir() {
        const fs::path base = fs::temp_directory_path();
        for (unsigned n = 0;; ++n) {
            FPath = base / ("tavrin-bench-" +
                            std::to_string(TClock::now().time_since_epoch().count() + n));
            if (fs::create_directory(FPath))
                break;
        }
    }
    TBenchDir(const TBenchDir&) = delete;
    TBenchDir& operator=(const TBenchDir&) = delete;
    ~TBenchDir() {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    [[nodiscard]] std::string File(const std::string& name) const {
        return (FPath / name).string();
    }

private:
    fs::path FPath;
};

void CreateFile(const std::string& path, int64_t size) {
    TFileStream stream(path, fmCreate);
    const std::vector<uint8_t> zeros(BufferSize, 0);
    for (int64_t done = 0; done < size; done += BufferSize)
        stream.WriteBuffer(zeros.data(), BufferSize);
    if (!FlushFileBuffers(stream))
        throw EWriteError("cannot flush " + path);
}

// The passes of a method written without the driver: the buffers are
// filled before the clock starts.
double RawPasses(const std::string& path, TXCleanPassTable passes) {
    std::vector<TXCleanerBuffer> buffers(passes.size());
    for (size_t p = 0; p < passes.size(); ++p)
        FillCleanerBuffer(buffers[p], passes[p], BufferSize);
    TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
    const int64_t size = stream.GetSize();
    return Seconds([&] {
        for (const TXCleanerBuffer& buffer : buffers) {
            stream.Seek(0, TSeekOrigin::soBeginning);
            for (int64_t pos = 0; pos < size; pos += BufferSize)
                stream.WriteBuffer(buffer.Data.data(), BufferSize);
            if (!FlushFileBuffers(stream))
                throw EWriteError("flush failed");
        }
    });
}

double DriverPasses(const std::string& path, TXCleanPassTable passes) {
    TXPlainWorker worker;
    TFileStream stream(path, fmOpenReadWrite | fmShareExclusive);
    bool ok = false;
    const double seconds =
        Seconds([&] { ok = CleanFileStream(stream, passes, BufferSize, &worker); });
    if (!ok)
        throw EWriteError("the overwrite failed");
    return seconds;
}

double FillSeconds(int rounds) {
    TXCleanerBuffer buffer;
    FillCleanerBuffer(buffer, CleanCodeRandom, BufferSize); // first fill allocates
    double best = 1e9;
    for (int r = 0; r < 5; ++r)
        best = std::min(best, Seconds([&] {
                                  for (int i = 0; i < rounds; ++i)
                                      FillCleanerBuffer(buffer, CleanCodeRandom, BufferSize);
                              }) / rounds);
    return best;
}

// The same generator behind a descendant: the filler must then call
// RandomBelow for every draw, which shows what the inlined loop saves.
class TCallingRandom : public TXTVRandom {
    X_CLASS(TCallingRandom, TXTVRandom)
public:
    int32_t RandomBelow(int32_t range) override { return TXTVRandom::RandomBelow(range); }
};

double CallingFillSeconds(int rounds) {
    TCallingRandom source;
    std::vector<uint8_t> bytes(BufferSize);
    return Seconds([&] {
               for (int i = 0; i < rounds; ++i)
                   FillRandomBytes(bytes, source);
           }) /
           rounds;
}

struct TMethodRow {
    const char* Name;
    TXCleanPassTable Passes;
    double Raw = 1e9;
    double Driver = 1e9;
};

int Usage() {
    std::cerr << "Usage: tavrin-bench-clean [--size MiB] [--reps N]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int64_t mebibytes = 256;
    int reps = 5; // single runs of a fraction of a second swing by 20 % on a busy disk
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--size" || arg == "--reps") && i + 1 < argc) {
            const long value = std::strtol(argv[++i], nullptr, 10);
            if (value <= 0)
                return Usage();
            if (arg == "--size")
                mebibytes = value;
            else
                reps = static_cast<int>(value);
        } else {
            return Usage();
        }
    }
    try {
        const TUnitSequence units{{XCoreEngineWorkerUnit, XCoreMathRandomUnit}};
        TBenchDir dir;
        const std::string path = dir.File("bench.bin");
        const int64_t size = mebibytes * 1024 * 1024;
        CreateFile(path, size);

        std::vector<TMethodRow> rows{{"Basic", CleanBasicPasses},
                                     {"Improved", CleanImprovedPasses},
                                     {"Thorough", CleanThoroughPasses}};
        static constexpr std::array<uint8_t, 1> RandomPass{CleanCodeRandom};
        double randomPass = 1e9;
        for (int r = 0; r < reps; ++r) {
            for (TMethodRow& row : rows) {
                row.Raw = std::min(row.Raw, RawPasses(path, row.Passes));
                row.Driver = std::min(row.Driver, DriverPasses(path, row.Passes));
            }
            randomPass = std::min(randomPass, DriverPasses(path, RandomPass));
        }
        const double fill = FillSeconds(200);

        const double mib = static_cast<double>(mebibytes);
        std::printf("file %lld MiB, buffer %d bytes, best of %d\n",
                    static_cast<long long>(mebibytes), BufferSize, reps);
        std::printf("%-9s %6s %10s %10s %10s %10s %12s\n", "method", "passes", "raw s", "raw MiB/s",
                    "method s", "MiB/s", "method/raw");
        for (const TMethodRow& row : rows) {
            const double written = mib * static_cast<double>(row.Passes.size());
            std::printf("%-9s %6zu %10.3f %10.1f %10.3f %10.1f %12.3f\n", row.Name,
                        row.Passes.size(), row.Raw, written / row.Raw, row.Driver,
                        written / row.Driver, row.Raw / row.Driver);
        }
        const double writesPerPass = static_cast<double>(size) / BufferSize;
        const double perBufferShare = randomPass / writesPerPass;
        std::printf("random fill: %.1f us per %d-byte buffer (%.1f MiB/s)\n", fill * 1e6,
                    BufferSize, BufferSize / fill / 1048576.0);
        std::printf("same draws through virtual RandomBelow calls: %.1f us per buffer\n",
                    CallingFillSeconds(50) * 1e6);
        std::printf("random pass: %.3f s for %.0f writes and one flush (%.1f us per buffer)\n",
                    randomPass, writesPerPass, perBufferShare * 1e6);
        std::printf("fill cost per random pass (filled once): %.3f %% of the pass\n",
                    100.0 * fill / randomPass);
        std::printf("fill of one buffer vs writing+flushing one buffer's worth: %.1f %%\n",
                    100.0 * fill / perBufferShare);
        std::printf("goals: Basic/raw >= 0.95: %s; fill <= 2 %% of a random pass: %s\n",
                    rows[0].Raw / rows[0].Driver >= 0.95 ? "met" : "NOT met",
                    fill / randomPass <= 0.02 ? "met" : "NOT met");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tavrin-bench-clean: " << e.what() << "\n";
        return 1;
    }
}
