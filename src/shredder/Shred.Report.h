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
//   or a carriage return) is prefixed with an apostrophe, and a field with a
//   comma, semicolon, tab, quote or line break is quoted, so that a file
//   name cannot run anything in the program that opens the table.
// TXReportFile writes a report file atomically and never through anything
// but a plain file of the user's: opened before anything is shredded (so a
// report that cannot be written stops the run before it begins), it makes a
// new temporary file beside the target (O_EXCL | O_NOFOLLOW: a link planted
// at any name is never followed) and, with the report written and flushed,
// renames it over the target within the same folder. A target that exists
// must be a regular file (not a link, device, pipe or folder); the mode of a
// file it replaces is kept. A failed save leaves the earlier file as it was.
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
// "solid-state", "overlay").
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

class TXReportFile {
public:
    TXReportFile() = default;
    ~TXReportFile(); // removes the temporary file of a report never committed
    TXReportFile(const TXReportFile&) = delete;
    TXReportFile& operator=(const TXReportFile&) = delete;

    // Checks the target and makes the temporary file; false with a reason.
    [[nodiscard]] bool Open(const std::string& fileName, std::string& error);
    // Writes text, flushes it and puts it in the target's place.
    [[nodiscard]] bool Commit(const std::string& text, std::string& error);
    // The folder the report goes to, and the file it replaces (Inode 0: none).
    [[nodiscard]] const TFileIdentity& FolderIdentity() const noexcept { return FFolderIdentity; }
    [[nodiscard]] const TFileIdentity& TargetIdentity() const noexcept { return FTargetIdentity; }
    [[nodiscard]] int FolderHandle() const noexcept { return FFolder.Get(); }

private:
    TFileHandle FFolder;
    TFileHandle FFile;
    std::string FName;
    std::string FTempName;
    TFileIdentity FFolderIdentity;
    TFileIdentity FTargetIdentity;
};

// Writes text to fileName through a TXReportFile; false with a reason.
[[nodiscard]] bool SaveReport(const std::string& fileName, const std::string& text,
                              std::string& error);
