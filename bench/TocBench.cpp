// tavrin-bench-toc [--entries N]
//
// Measures what a big catalogue costs the user interface thread:
// - reading the catalogue data of N entries (each a record of the published
//   layout with a caption and a rich text; on the transfer thread in the
//   program) and copying them into the dialog's catalogue (main thread);
// - building the panel list: Build (the plan and the first slice), then
//   every further slice as scrolling asks for it; the longest slice is the
//   longest the event loop is held up (the list promises at most its
//   SliceBudgetMs plus one panel).
// Runs offscreen; prints wall times in milliseconds.
#include "Platform.Application.h"
#include "Platform.ClassRegistry.h"
#include "Platform.Units.h"
#include "XCore.App.h"
#include "XCore.Engine.Worker.h"
#include "XCore.Errors.h"
#include "XCore.Locale.h"
#include "XForms.h"
#include "XITOCPanels.h"
#include "XNimbra.Lg.YData.h"
#include "XNimbra.Lg.h"
#include "XNimbra.Toc.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point from, TClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The catalogue data of n entries, written by the program's own writer.
std::string CatalogueData(int n) {
    std::string data = "<toc>";
    for (int i = 0; i < n; ++i) {
        TXTocCollection one;
        TXTocItem* entry = one.Add();
        entry->SetGroupName(i % 2 == 0 ? "news" : "offers");
        entry->SetTocDate(46000 + i);
        entry->Caption()->SetTextFor(9, "Entry " + std::to_string(i));
        entry->Rtf()->SetTextFor(9, "{\\rtf1 Entry {\\b " + std::to_string(i) +
                                        "} with a line of text to lay out.}");
        std::string record;
        if (!WriteTocItemRecord(*entry, record))
            std::abort();
        data +=
            "<toc_item name=\"e" + std::to_string(i) + "\"><bin>" + record + "</bin></toc_item>";
    }
    return data + "</toc>";
}

} // namespace

int main(int argc, char** argv) {
    int entries = XTocMaxEntries;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--entries") == 0)
            entries = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TUnitSequence units{{PlatformApplicationUnit, PlatformClassRegistryUnit, XCoreErrorsUnit,
                         XCoreEngineWorkerUnit, XCoreAppUnit, XCoreLocaleUnit, XNimbraLgUnit,
                         XNimbraLgYDataUnit, XFormsUnit, XNimbraTocUnit}};

    const std::string data = CatalogueData(entries);
    TXTocCollection catalogue;
    const auto readStart = TClock::now();
    const int read = ReadCatalogueData(data, catalogue);
    const auto readEnd = TClock::now();
    std::printf("read %d entries (%zu bytes): %.1f ms\n", read, data.size(),
                Ms(readStart, readEnd));

    // The dialog's copy of what a check received, on the main thread.
    TXTocCollection shown;
    const auto copyStart = TClock::now();
    shown.Assign(&catalogue);
    std::printf("copy into the dialog's catalogue: %.1f ms\n", Ms(copyStart, TClock::now()));

    TXTocGroupCollection groups;
    TXITocPanels panels;
    panels.resize(500, 400);
    panels.show();
    const auto buildStart = TClock::now();
    panels.Build(&shown, &groups, true);
    const auto buildEnd = TClock::now();
    double longest = 0;
    int slices = 0;
    const auto allStart = TClock::now();
    for (;;) {
        const auto sliceStart = TClock::now();
        if (!panels.BuildSlice())
            break;
        longest = std::max(longest, Ms(sliceStart, TClock::now()));
        ++slices;
        QCoreApplication::processEvents();
    }
    std::printf("build (plan and first slice): %.1f ms\n", Ms(buildStart, buildEnd));
    std::printf("%d more slices of up to %d panels: longest %.1f ms, all %.1f ms\n", slices,
                TXITocPanels::SliceSize, longest, Ms(allStart, TClock::now()));
    std::printf("panels made: %d of %d listed\n", panels.PanelCount(), panels.ListedCount());
    return 0;
}
