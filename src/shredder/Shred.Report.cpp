/*
 * Turns shred results into a report and writes it to disk. ReportEntryOf copies a job's status
 * object into a flat TXShredReportEntry, and ReportJson and ReportCsv each render a list of
 * entries. Both formats share EntryType, IsoDateTime and StorageKindName, so they name types,
 * dates and storage kinds alike. TXReportFile writes in two steps: Open checks the target and
 * creates an exclusive temporary file beside it through a held folder handle, then Commit writes,
 * flushes and renames it over the target. SaveReport chains the two, and the destructor deletes a
 * temporary file that a failed or skipped Commit left behind.
 */
#include "Shred.Report.h"

#include "Platform.Files.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QSysInfo>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Invalid sequences decode to replacement characters, so re-encoding gives different bytes and the
// comparison fails; valid UTF-8 comes back byte for byte.
bool IsValidUtf8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A zero date gives an empty string from IsoDateTime and so a JSON null, not an empty text.
QJsonValue DateValue(TDateTime value) {
    const std::string text = IsoDateTime(value);
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Utf8(text));
}

// Folder wins when both flags are set, and an entry with neither flag is a "file".
const char* EntryType(const TXShredReportEntry& entry) {
    return entry.Folder ? "folder" : entry.Link ? "link" : "file";
}

// Every key except pathHex is written for each entry: an unknown date and the method of an entry
// that was not overwritten come as null instead of being left out, while passes is written even
// when it is 0.
QJsonObject JsonEntry(const TXShredReportEntry& entry) {
    QJsonObject object;
    object["path"] = Utf8(entry.Path);
    // "path" still carries the decoded text with replacement characters, so "pathHex" carries the
    // exact bytes in lowercase hex (a byte 0xff becomes "ff").
    if (!IsValidUtf8(entry.Path))
        object["pathHex"] = QString::fromLatin1(
            QByteArray(entry.Path.data(), static_cast<qsizetype>(entry.Path.size())).toHex());
    object["type"] = EntryType(entry);
    object["size"] = static_cast<qint64>(entry.Size);
    object["modified"] = DateValue(entry.Modified);
    object["shredded"] = entry.Shredded;
    // ShreddedAt of an entry that was not shredded is ignored: passing 0 makes the value null.
    object["shreddedAt"] = DateValue(entry.Shredded ? entry.ShreddedAt : 0);
    const bool overwritten = entry.Method.Passes > 0;
    object["method"] = overwritten ? QJsonValue(entry.Method.Name) : QJsonValue(QJsonValue::Null);
    object["passes"] = entry.Method.Passes;
    object["verified"] = entry.Verified;
    QJsonObject storage;
    storage["kind"] = StorageKindName(entry.Risk.Kind);
    storage["atRisk"] = entry.Risk.AtRisk();
    storage["reason"] = Utf8(entry.Risk.Reason);
    object["storage"] = storage;
    object["status"] = Utf8(entry.StatusText);
    return object;
}

// RFC 4180 quoting, and an apostrophe before what a spreadsheet would
// evaluate.
std::string CsvField(const std::string& value) {
    std::string field = value;
    // The apostrophe goes in before the quoting test. So "=1+1" becomes '=1+1 and is not quoted,
    // while a field with a leading tab gets the apostrophe and is quoted as well.
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos)
        field.insert(field.begin(), '\'');
    // A semicolon or a tab separates cells where a spreadsheet takes the
    // locale's list separator: such a field is quoted too, so that no part
    // of it becomes a cell of its own (and a formula).
    if (field.find_first_of(",;\t\"\r\n") == std::string::npos)
        return field;
    // Each embedded quote is doubled: a"b becomes "a""b".
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

// Only a link found inside a listed folder counts as Link. ShreddedAt is copied as is, and both
// writers ignore it unless Shredded is set.
TXShredReportEntry ReportEntryOf(const TXShredStatusObject& entry) {
    TXShredReportEntry report;
    report.Path = entry.FileName();
    report.Folder = entry.Folder();
    report.Link = entry.Origin() == TXShredOrigin::ContainedLink;
    report.Size = entry.Size();
    report.Modified = entry.FileTimeStamp();
    report.Shredded = entry.Status() == ShredStatusShredded;
    report.ShreddedAt = entry.ShredTimeStamp();
    report.Method = entry.Method();
    report.Verified = entry.Verified();
    report.Risk = entry.Risk();
    report.StatusText = entry.StatusText();
    return report;
}

// InPlace, and any value outside the listed cases, falls through to "in-place".
const char* StorageKindName(TXStorageKind kind) noexcept {
    switch (kind) {
    case TXStorageKind::CopyOnWrite:
        return "copy-on-write";
    case TXStorageKind::SharedExtents:
        return "shared-extents";
    case TXStorageKind::Network:
        return "network";
    case TXStorageKind::MemoryOnly:
        return "memory-only";
    case TXStorageKind::SolidState:
        return "solid-state";
    case TXStorageKind::Overlay:
        return "overlay";
    case TXStorageKind::InPlace:
        break;
    }
    return "in-place";
}

// Splits the TDateTime into fields and rebuilds it as local time, so the offset is the one in
// force on that date and not today's. Milliseconds are dropped.
std::string IsoDateTime(TDateTime value) {
    if (value == 0)
        return std::string();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    // The offset in seconds becomes ±HH:MM. For example, 3600 gives +01:00, and -19800 gives 330
    // minutes and so -05:30.
    const int minutes = std::abs(offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return local.toString("yyyy-MM-ddTHH:mm:ss").toStdString() + zone;
}

std::string ReportJson(const std::vector<TXShredReportEntry>& entries, TDateTime created) {
    QJsonObject report;
    report["format"] = "tavrin-shred-report";
    report["version"] = ShredReportVersion;
    // TAVRIN_VERSION is joined to the literal at compile time, so it has to expand to a string
    // literal.
    report["generator"] = "Tavrin File Shredder " TAVRIN_VERSION;
    report["created"] = DateValue(created);
    report["host"] = QSysInfo::machineHostName();
    QJsonArray list;
    for (const TXShredReportEntry& entry : entries)
        list.append(JsonEntry(entry));
    report["entries"] = list;
    // Entries keep the order of the input vector.
    return QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
}

std::string ReportCsv(const std::vector<TXShredReportEntry>& entries) {
    // The header and every row end in CRLF. The ten header columns follow the order of the fields
    // array below.
    std::string csv = "Path,Type,Size,Modified,Shredded at,Method,Passes,Verified,Storage risk,"
                      "Status\r\n";
    for (const TXShredReportEntry& entry : entries) {
        const bool overwritten = entry.Method.Passes > 0;
        const std::string fields[] = {
            entry.Path,
            EntryType(entry),
            std::to_string(entry.Size),
            IsoDateTime(entry.Modified),
            entry.Shredded ? IsoDateTime(entry.ShreddedAt) : std::string(),
            overwritten ? entry.Method.Name : "",
            std::to_string(entry.Method.Passes),
            entry.Verified ? "yes" : "no",
            std::string(StorageKindName(entry.Risk.Kind)) +
                (entry.Risk.AtRisk() ? ": " + entry.Risk.Reason : std::string()),
            entry.StatusText,
        };
        bool first = true;
        for (const std::string& field : fields) {
            if (!first)
                csv += ',';
            csv += CsvField(field);
            first = false;
        }
        csv += "\r\n";
    }
    return csv;
}

// Only the final extension counts: "Log.CSV" is CSV, while "log.csv.bak" or a name with no
// extension is JSON. Passing unsigned char to tolower keeps bytes above 127 defined.
TXReportFormat ReportFormatOf(const std::string& fileName) {
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.ends_with(".csv") ? TXReportFormat::Csv : TXReportFormat::Json;
}

// Unlinks relative to the held folder handle, so the name removed is the one Open created even if
// the folder's path has changed. Commit clears FTempName on success, so a committed report is not
// removed.
TXReportFile::~TXReportFile() {
    if (FFile.Valid() && !FTempName.empty())
        (void)::unlinkat(FFolder.Get(), FTempName.c_str(), 0);
}

bool TXReportFile::Open(const std::string& fileName, std::string& error) {
    const auto fail = [&error](const std::string& why) {
        error = why;
        return false;
    };
    // The name is split from its folder. Every later step works on FName inside one opened folder,
    // and the folder is not looked up by path again.
    FName = ExtractFileName(fileName);
    if (FName.empty() || FName == "." || FName == "..")
        return fail("not a file name");
    const std::string folder = ExtractFilePath(fileName);
    FFolder = TFileHandle(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // When the folder cannot be opened or stat'ed, errno gives the message. FFolderIdentity is
    // later handed out through FolderIdentity().
    const auto folderStatus = FFolder.Valid() ? StatHandle(FFolder.Get()) : std::nullopt;
    if (!folderStatus)
        return fail(std::strerror(errno));
    FFolderIdentity = folderStatus->Identity;
    mode_t mode = 0644;
    // Only ENOENT is taken to mean the target is new, and a new report gets mode 0644. Any other
    // stat failure stops Open.
    if (const auto target = StatAt(FFolder.Get(), FName)) {
        if (target->IsLink())
            return fail("it is a symbolic link");
        if (!target->IsRegular())
            return fail("it is not a regular file");
        FTargetIdentity = target->Identity;
        // An existing target passes on its permission, set-id and sticky bits.
        mode = target->Mode & 07777;
    } else if (errno != ENOENT) {
        return fail(std::strerror(errno));
    }
    // A fresh name each try; an existing one (or a link planted there) is
    // never opened.
    const unsigned seed =
        static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr));
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        FTempName = "." + FName + ".tmp-" + std::to_string(seed + attempt * 7919u);
        FFile = TFileHandle(::openat(FFolder.Get(), FTempName.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (FFile.Valid()) {
            (void)::fchmod(FFile.Get(), mode); // the umask must not narrow a kept mode
            return true;
        }
        // Only a name collision is retried. Any other error, or 100 collisions, ends with errno's
        // message and no temporary name recorded.
        if (errno != EEXIST)
            break;
    }
    FTempName.clear();
    return fail(std::strerror(errno));
}

bool TXReportFile::Commit(const std::string& text, std::string& error) {
    if (!FFile.Valid()) {
        error = "the report file was not opened";
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        // A write may be partial, so the loop resumes at the first unwritten byte and retries
        // after a signal interruption.
        const ssize_t n = ::write(FFile.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 makes no progress, so it is reported as no space instead of
        // looping forever.
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the target name never points at an incomplete
    // report. On either failure FTempName stays set, the destructor deletes the temporary file,
    // and the old target is left untouched.
    if (::fsync(FFile.Get()) != 0 ||
        ::renameat(FFolder.Get(), FTempName.c_str(), FFolder.Get(), FName.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    FTempName.clear(); // in place: nothing left to remove
    (void)::fsync(FFolder.Get());
    (void)FFile.Close(); // flushed above: a late close error loses nothing
    return true;
}

bool SaveReport(const std::string& fileName, const std::string& text, std::string& error) {
    TXReportFile file;
    // Commit runs only after a successful Open. On any failure, the destructor of file removes
    // what Open created.
    return file.Open(fileName, error) && file.Commit(text, error);
}
