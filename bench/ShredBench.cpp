// tavrin-bench-shred [--files N] [--small N] [--verify-mib N] [--dir PATH]
//
// Measures the shred list and job on real files:
// - listing: one folder of --files empty files (default 100,000) added to
//   the main window's list (a real list view, offscreen), with the longest
//   stretch the window went without processing its messages;
// - many small files: --small files (default 10,000) of 100 B to 3 KB in
//   100 folders shredded with Basic by `tavrin-shred -r`, one file at a time
//   and four at once, against GNU `shred -n0 -z --remove=unlink` on every
//   file followed by `rm -r`;
// - verification: a --verify-mib file (default 256 MiB) shredded with and
//   without --verify;
// - where the small-file time goes: one file's open with the in-use checks,
//   its growth to a whole 64 KiB buffer, and its flush, each on its own.
// --dir chooses the folder the files are made in (default: the temporary
// folder), so that the disk under test is the one asked for.
#include "Platform.FileUse.h"
#include "Shred.Classes.h"
#include "Shred.Cli.h"
#include "XCore.Math.Random.h"
#include "XNimbra.VCL.Lists.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    const auto start = TClock::now();
    work();
    return std::chrono::duration<double>(TClock::now() - start).count();
}

struct TOptions {
    int Files = 100000;
    int Small = 10000;
    int VerifyMiB = 256;
    fs::path Dir = fs::temp_directory_path();
};

// Built by appending: GCC 12 at -O3 takes "literal" + std::string inside a
// loop for an overlapping copy and fails the build with -Wrestrict.
std::string Numbered(const char* prefix, int number) {
    return std::string(prefix).append(std::to_string(number));
}

fs::path FreshFolder(const fs::path& base, const std::string& name) {
    const fs::path path =
        base / std::string("tavrin-bench-")
                   .append(name)
                   .append("-")
                   .append(std::to_string(TClock::now().time_since_epoch().count()));
    fs::create_directories(path);
    return path;
}

void MakeEmptyFiles(const fs::path& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const int fd =
            ::open((folder / Numbered("f", i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// 100 folders, files of 100 B to 3 KB, the same sizes every run.
void MakeSmallFiles(const fs::path& root, int count) {
    uint32_t seed = 12345;
    const std::string bytes(3000, 's');
    for (int i = 0; i < count; ++i) {
        const fs::path folder = root / Numbered("d", i % 100);
        fs::create_directories(folder);
        seed = seed * 1103515245u + 12345u;
        const size_t size = 100 + (seed >> 8) % 2901;
        std::ofstream(folder / Numbered("f", i), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
    }
}

// Counts the longest gap between two of its timer events: a zero timer
// fires whenever the window processes its messages.
class TGapMeter : public QObject {
public:
    void Start() {
        FLast = TClock::now();
        FTimer = startTimer(0);
    }
    void Stop() { killTimer(FTimer); }
    [[nodiscard]] double Longest() const noexcept { return FLongest; }

protected:
    void timerEvent(QTimerEvent*) override {
        const auto now = TClock::now();
        FLongest = std::max(FLongest, std::chrono::duration<double>(now - FLast).count());
        FLast = now;
    }

private:
    TClock::time_point FLast;
    double FLongest = 0;
    int FTimer = 0;
};

void BenchListing(const TOptions& options) {
    const fs::path folder = FreshFolder(options.Dir, "list");
    MakeEmptyFiles(folder, options.Files);
    {
        // The job alone, without a window: what listing costs by itself.
        TXShredVectorRows rows;
        TXShredJob job(rows);
        const double alone = Seconds([&] { (void)job.AddPaths({folder.string()}); });
        std::printf("listing without a window: %d files: %.3f s\n", options.Files, alone);
    }
    TXListView view;
    TXShredList::SetUpFilesView(view);
    TXShredListLinks links;
    links.FilesView = &view;
    TXShredList list(links);
    TGapMeter gaps;
    gaps.Start();
    const double total = Seconds([&] { list.AddPaths({folder.string()}); });
    QCoreApplication::processEvents(); // the gap after the last slice
    gaps.Stop();
    std::printf("listing: %d files in one folder: %.3f s (%d rows), longest stretch without "
                "processing window messages: %.0f ms\n",
                options.Files, total, list.Count(), gaps.Longest() * 1000);
    const double clear = Seconds([&] { list.actClearFilesExecute(); });
    std::printf("clearing those rows: %.3f s\n", clear);
    fs::remove_all(folder);
}

double ShredTree(const fs::path& root, const std::string& jobs, int& status) {
    std::ostringstream out;
    std::ostringstream err;
    return Seconds([&] {
        status = RunShredCommand({"-r", "-j", jobs, "--", root.string()}, out, err);
    });
}

void BenchSmallFiles(const TOptions& options) {
    // Every tree is made, and forced to the disk, before any is shredded,
    // so that no run pays for the writing back of another's files.
    const fs::path serial = FreshFolder(options.Dir, "small-j1");
    const fs::path parallel = FreshFolder(options.Dir, "small-j4");
    const fs::path gnu = FreshFolder(options.Dir, "small-gnu");
    for (const fs::path& root : {serial, parallel, gnu})
        MakeSmallFiles(root, options.Small);
    ::sync();
    const std::string command = "find '" + gnu.string() +
                                "' -type f -exec shred -n0 -z --remove=unlink {} + && rm -r '" +
                                gnu.string() + "'";
    int gnuStatus = 0;
    const double gnuSeconds = Seconds([&] { gnuStatus = std::system(command.c_str()); });
    int serialStatus = 0;
    const double serialSeconds = ShredTree(serial, "1", serialStatus);
    int parallelStatus = 0;
    const double parallelSeconds = ShredTree(parallel, "4", parallelStatus);
    std::printf("small files: %d files (100 B to 3 KB, 100 folders), Basic:\n"
                "  shred -n0 -z --remove=unlink + rm -r  %7.2f s (exit %d)\n"
                "  tavrin-shred -r -j 1  %7.2f s (exit %d)  %.2fx GNU's speed\n"
                "  tavrin-shred -r -j 4  %7.2f s (exit %d)  %.2fx GNU's speed\n",
                options.Small, gnuSeconds, gnuStatus, serialSeconds, serialStatus,
                gnuSeconds / serialSeconds, parallelSeconds, parallelStatus,
                gnuSeconds / parallelSeconds);
    std::error_code ec;
    for (const fs::path& root : {serial, parallel, gnu})
        fs::remove_all(root, ec);
}

// What --verify costs against the overwrite itself, on one large file.
void BenchVerify(const TOptions& options) {
    const fs::path folder = FreshFolder(options.Dir, "verify");
    const int64_t size = int64_t{options.VerifyMiB} << 20;
    const auto make = [&](const std::string& name) {
        const std::string path = (folder / name).string();
        std::ofstream file(path, std::ios::binary);
        const std::string chunk(1 << 20, 'v');
        for (int64_t left = size; left > 0; left -= static_cast<int64_t>(chunk.size()))
            file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        file.close();
        ::sync();
        return path;
    };
    std::ostringstream out;
    std::ostringstream err;
    const std::string plain = make("plain");
    const double overwrite = Seconds([&] { (void)RunShredCommand({plain}, out, err); });
    const std::string checked = make("checked");
    const double verified = Seconds([&] {
        (void)RunShredCommand({"--verify", checked}, out, err);
    });
    std::printf("verification: %d MiB, Basic %.2f s, Basic with --verify %.2f s: the read-back "
                "costs %.0f %% of the overwrite\n",
                options.VerifyMiB, overwrite, verified, (verified - overwrite) / overwrite * 100);
    fs::remove_all(folder);
}

// Where one small file's time goes: each step alone over many files.
void BenchSmallFileSteps(const TOptions& options) {
    constexpr int Count = 2000;
    const fs::path folder = FreshFolder(options.Dir, "steps");
    std::vector<std::string> paths;
    for (int i = 0; i < Count; ++i) {
        paths.push_back((folder / Numbered("f", i)).string());
        std::ofstream(paths.back(), std::ios::binary) << std::string(1500, 's');
    }
    ::sync();
    const std::vector<char> buffer(65536, 0);
    const auto each = [&](const std::function<void(int fd)>& step) {
        return Seconds([&] {
                   for (const std::string& path : paths) {
                       const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
                       step(fd);
                       ::close(fd);
                   }
               }) /
               Count * 1e6;
    };
    const double open = each([](int) {});
    const double inUse = each([](int fd) { (void)FileInUseByOthers(fd); });
    const double writeSize = each([&](int fd) { (void)!::pwrite(fd, buffer.data(), 1500, 0); });
    const double fdatasyncSmall = each([&](int fd) {
        (void)!::pwrite(fd, buffer.data(), 1500, 0);
        ::fdatasync(fd);
    });
    const double fsyncGrown = each([&](int fd) {
        (void)!::pwrite(fd, buffer.data(), buffer.size(), 0);
        ::fsync(fd);
    });
    const double fsyncAgain = each([&](int fd) {
        (void)!::pwrite(fd, buffer.data(), buffer.size(), 0);
        ::fsync(fd);
    });
    std::printf("per small file: open+close %.1f us, in-use checks %.1f us, write 1500 B "
                "%.1f us, write 1500 B + fdatasync %.0f us, grow to 64 KiB + fsync %.0f us, "
                "rewrite 64 KiB + fsync %.0f us\n",
                open, inUse - open, writeSize - open, fdatasyncSmall - open, fsyncGrown - open,
                fsyncAgain - open);
    fs::remove_all(folder);
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--files")
            options.Files = std::atoi(argv[i + 1]);
        else if (name == "--small")
            options.Small = std::atoi(argv[i + 1]);
        else if (name == "--dir")
            options.Dir = argv[i + 1];
        else if (name == "--verify-mib")
            options.VerifyMiB = std::atoi(argv[i + 1]);
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TOptions options = ParseOptions(argc, argv);
    const TUnitSequence units{{XCoreEngineWorkerUnit, XCoreMathRandomUnit}};
    if (options.Files > 0)
        BenchListing(options);
    BenchSmallFileSteps(options);
    if (options.Small > 0)
        BenchSmallFiles(options);
    if (options.VerifyMiB > 0)
        BenchVerify(options);
    return 0;
}
