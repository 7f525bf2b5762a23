// tavrin-bench-ini [--items N] [--reps N]
//
// Measures the object XML document of a settings component that holds a
// collection of --items items (100,000 by default), each with a string, an
// integer, a float and a Boolean property (and a display name):
// - write: SaveToStream into a memory stream (the document built and
//   saved, then copied or compressed into the stream);
// - read: LoadFromStream of that stream into a second settings component
//   whose collection is then refilled from the document.
// Both uncompressed and compressed (zlib, default level). The best of
// --reps runs counts, after one run that warms up. The goal is a round trip (write + read) under
// one second for 100,000 items.
#include "Platform.MemoryStreams.h"
#include "Platform.TypInfo.h"
#include "Platform.Units.h"
#include "XCore.Collections.h"
#include "XCore.Errors.h"
#include "XCore.Ini.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

class TBenchItem : public TXCollectionItem {
    X_CLASS(TBenchItem, TXCollectionItem)
    X_PUBLISHED_BEGIN
    X_PROPERTY_FIELD(std::string, Text, Text)
    X_PROPERTY_FIELD(int32_t, Number, Number)
    X_PROPERTY_FIELD(double, Ratio, Ratio)
    X_PROPERTY_FIELD(bool, Flag, Flag, X_DEFAULT(false))
    X_PUBLISHED_END
public:
    using TXCollectionItem::TXCollectionItem;
    std::string Text;
    int32_t Number = 0;
    double Ratio = 0;
    bool Flag = false;
};

class TBenchIni : public TXIni {
    X_CLASS(TBenchIni, TXIni)
    X_PUBLISHED_BEGIN
    X_PROPERTY_READ(TXCollection<TBenchItem>*, Items, GetItems)
    X_PUBLISHED_END
public:
    using TXIni::TXIni;
    [[nodiscard]] TXCollection<TBenchItem>* GetItems() const { return FItems.get(); }

private:
    std::unique_ptr<TXCollection<TBenchItem>> FItems =
        std::make_unique<TXCollection<TBenchItem>>(this);
};

// Wall-clock and processor time of one run. The processor time leaves out
// the waits for a processor that other programs on a busy machine cause.
struct TTimes {
    double Wall = 1e9;
    double Cpu = 1e9;
};

TTimes Measure(const std::function<void()>& work) {
    const auto start = TClock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    return {std::chrono::duration<double>(TClock::now() - start).count(),
            static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

void KeepBest(TTimes& best, const TTimes& run) {
    best.Wall = std::min(best.Wall, run.Wall);
    best.Cpu = std::min(best.Cpu, run.Cpu);
}

void Fill(TBenchIni& ini, int count) {
    TXCollection<TBenchItem>* items = ini.GetItems();
    items->BeginUpdate();
    for (int i = 0; i < count; ++i) {
        TBenchItem* item = items->Add();
        item->SetDisplayName("Item" + std::to_string(i));
        item->Text = "Settings entry number " + std::to_string(i);
        item->Number = i * 7 - 1000;
        item->Ratio = i / 7.0; // mostly 15 significant digits
        item->Flag = (i % 2) == 1;
    }
    items->EndUpdate();
}

struct TResult {
    TTimes Write;
    TTimes Read;
    int64_t Size = 0;
};

// The destination is one memory stream, grown once before the runs: what a
// fresh stream costs to grow is the caller's (a file costs nothing like it),
// and on a loaded machine touching fresh memory costs more than the work.
TResult MeasureRoundTrip(TBenchIni& source, int count, bool compress, int reps) {
    TResult best;
    TMemoryStream stream;
    for (int rep = 0; rep <= reps; ++rep) {
        stream.SetPosition(0);
        const TTimes write = Measure([&] {
            if (!source.SaveToStream(stream, compress)) {
                std::fprintf(stderr, "save failed\n");
                std::exit(1);
            }
        });
        best.Size = stream.GetPosition();
        stream.SetSize(best.Size);
        TBenchIni target;
        stream.SetPosition(0);
        const TTimes read = Measure([&] {
            if (!target.LoadFromStream(stream)) {
                std::fprintf(stderr, "load failed\n");
                std::exit(1);
            }
        });
        const TBenchItem* last =
            target.GetItems()->Count() == count ? target.GetItems()->Items(count - 1) : nullptr;
        if (last == nullptr || last->Text != source.GetItems()->Items(count - 1)->Text ||
            // 15 significant digits: close, not always equal
            std::abs(last->Ratio - source.GetItems()->Items(count - 1)->Ratio) >
                1e-13 * std::abs(last->Ratio)) {
            std::fprintf(stderr, "the items did not come back\n");
            std::exit(1);
        }
        if (rep == 0)
            continue; // the first run grows the stream and warms the heap
        KeepBest(best.Write, write);
        KeepBest(best.Read, read);
    }
    return best;
}

void Report(const char* label, const TResult& r, int count) {
    std::printf("%-13s write %7.1f ms (cpu %7.1f)  read %7.1f ms (cpu %7.1f)  round trip %7.1f ms "
                "(cpu %7.1f)  %9.1f KiB  %5.2f us/item\n",
                label, r.Write.Wall * 1e3, r.Write.Cpu * 1e3, r.Read.Wall * 1e3, r.Read.Cpu * 1e3,
                (r.Write.Wall + r.Read.Wall) * 1e3, (r.Write.Cpu + r.Read.Cpu) * 1e3,
                static_cast<double>(r.Size) / 1024.0, (r.Write.Wall + r.Read.Wall) * 1e6 / count);
}

} // namespace

int main(int argc, char** argv) {
    int count = 100000;
    int reps = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--items") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--reps") == 0)
            reps = std::max(1, std::atoi(argv[i + 1]));
    }
    TUnitSequence units{{XCoreErrorsUnit}};
    TBenchIni source;
    Fill(source, count);
    std::printf("object XML document of %d collection items (best of %d)\n", count, reps);
    Report("uncompressed", MeasureRoundTrip(source, count, false, reps), count);
    Report("compressed", MeasureRoundTrip(source, count, true, reps), count);
    return 0;
}
