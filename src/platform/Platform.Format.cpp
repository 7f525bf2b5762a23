#include "Platform.Format.h"

#include "Platform.DateTime.h"
#include "Platform.Exceptions.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace {
std::atomic<char> GSeparatorOverride{'\0'};
} // namespace

void SetLocaleDecimalSeparatorForTests(char separator) noexcept {
    GSeparatorOverride = separator;
}

char LocaleDecimalSeparator() {
    if (const char overridden = GSeparatorOverride; overridden != '\0')
        return overridden;
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 0x80
               ? static_cast<char>(point.at(0).unicode())
               : '.';
}

std::string FormatFloatLocale(const char* format, double value) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0 || n >= static_cast<int>(sizeof buffer))
        throw EConvertError(std::string("Format '") + format +
                            "' invalid or incompatible with argument");
    std::string text(buffer, static_cast<size_t>(n));
    // snprintf runs in the "C" locale here, so the only '.' is the separator.
    const char separator = LocaleDecimalSeparator();
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

namespace {

// The locale's long time format without its time-zone letters ('t', outside
// quoted literals) and the blanks they leave at the ends.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            kept.append(c);
    }
    return kept.trimmed();
}

} // namespace

std::string DateTimeToStr(double value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    const bool hasTime = hour != 0 || minute != 0 || second != 0 || msec != 0;
    const bool hasDate = std::floor(value) != 0.0;
    const QLocale locale = QLocale::system();
    QString text;
    if (hasDate || !hasTime)
        text = locale.toString(QDate(year, month, day), QLocale::ShortFormat);
    if (hasTime) {
        if (!text.isEmpty())
            text.append(u' ');
        text.append(
            locale.toString(QTime(hour, minute, second, msec), LongTimeFormatWithoutZone(locale)));
    }
    return text.toStdString();
}
