#include "Shred.Report.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>
#include <QSysInfo>
#include <QTime>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

bool IsValidUtf8(const std::string& text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8() == QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QJsonValue DateValue(TDateTime value) {
    const std::string text = IsoDateTime(value);
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Utf8(text));
}

const char* EntryType(const TXShredReportEntry& entry) {
    return entry.Folder ? "folder" : entry.Link ? "link" : "file";
}

QJsonObject JsonEntry(const TXShredReportEntry& entry) {
    QJsonObject object;
    object["path"] = Utf8(entry.Path);
    if (!IsValidUtf8(entry.Path))
        object["pathHex"] = QString::fromLatin1(
            QByteArray(entry.Path.data(), static_cast<qsizetype>(entry.Path.size())).toHex());
    object["type"] = EntryType(entry);
    object["size"] = static_cast<qint64>(entry.Size);
    object["modified"] = DateValue(entry.Modified);
    object["shredded"] = entry.Shredded;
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
    if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos)
        field.insert(field.begin(), '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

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
    case TXStorageKind::InPlace:
        break;
    }
    return "in-place";
}

std::string IsoDateTime(TDateTime value) {
    if (value == 0)
        return std::string();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
    const int offset = local.offsetFromUtc();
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
    report["generator"] = "Tavrin File Shredder " TAVRIN_VERSION;
    report["created"] = DateValue(created);
    report["host"] = QSysInfo::machineHostName();
    QJsonArray list;
    for (const TXShredReportEntry& entry : entries)
        list.append(JsonEntry(entry));
    report["entries"] = list;
    return QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
}

std::string ReportCsv(const std::vector<TXShredReportEntry>& entries) {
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

TXReportFormat ReportFormatOf(const std::string& fileName) {
    std::string lower = fileName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.ends_with(".csv") ? TXReportFormat::Csv : TXReportFormat::Json;
}

bool SaveReport(const std::string& fileName, const std::string& text, std::string& error) {
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size())) {
        error = file.errorString().toStdString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}
