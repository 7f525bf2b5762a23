#pragma once
// A record of what was shredded, to keep as proof of erasure: the shred
// log's Save As and tavrin-shred --report write it.
//
// One entry per file or folder: its path, size, last-write time, when it was
// shredded, the method and its passes, whether the device was read back and
// held zeros, what the storage lets an overwrite reach, and the status text.
// Two formats:
// - JSON (the documented schema of docs/report.md, "format"
//   "tavrin-shred-report", "version" 1): dates in ISO 8601 with the local
//   offset; a path that is not valid UTF-8 also comes as "pathHex", the
//   exact bytes, since JSON text cannot carry them;
// - CSV (RFC 4180, one header row, one row per entry): a field that a
//   spreadsheet would take for a formula (starting with =, +, -, @, a tab
//   or a carriage return) is prefixed with an apostrophe, so that a file
//   name cannot run anything in the program that opens the table.
// SaveReport replaces its file atomically (a temporary file beside it,
// flushed, then renamed over it; the mode of a file it replaces is kept), so
// a failed save leaves the earlier file as it was.
//
// Pure functions apart from SaveReport; any thread.

#include "Platform.DateTime.h"
#include "Shred.Job.h"

#include <string>
#include <vector>

struct TXShredReportEntry {
    std::string Path;
    bool Folder = false;
    bool Link = false; // a symbolic link inside a listed folder: only the link went
    int64_t Size = 0;
    TDateTime Modified = 0; // 0: not known
    bool Shredded = false;
    TDateTime ShreddedAt = 0;
    TXShredMethodInfo Method; // Passes 0: not overwritten
    bool Verified = false;
    TXStorageRisk Risk;
    std::string StatusText;
};

inline constexpr int ShredReportVersion = 1;

[[nodiscard]] TXShredReportEntry ReportEntryOf(const TXShredStatusObject& entry);

// The kind of a storage risk as the report names it ("in-place",
// "copy-on-write", "shared-extents", "network", "memory-only",
// "solid-state").
[[nodiscard]] const char* StorageKindName(TXStorageKind kind) noexcept;
// A local date-time in ISO 8601 with the local offset
// ("2026-12-16T03:20:00+01:00"); empty for 0.
[[nodiscard]] std::string IsoDateTime(TDateTime value);

[[nodiscard]] std::string ReportJson(const std::vector<TXShredReportEntry>& entries,
                                     TDateTime created);
[[nodiscard]] std::string ReportCsv(const std::vector<TXShredReportEntry>& entries);

enum class TXReportFormat : uint8_t { Json, Csv };
// CSV for a name ending in ".csv" (any case), JSON otherwise.
[[nodiscard]] TXReportFormat ReportFormatOf(const std::string& fileName);

// Writes text to fileName atomically; false with a reason in error.
[[nodiscard]] bool SaveReport(const std::string& fileName, const std::string& text,
                              std::string& error);
