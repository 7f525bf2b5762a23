#include "Platform.Format.h"

#include "Platform.DateTime.h"
#include "Platform.Exceptions.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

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

namespace {

// The texts DateTimeToStr made lately, by their fields, for the locale they
// were made in: a folder's files often share times, and formatting through
// the locale is the costly part of filling a long list.
class TDateTimeTexts {
public:
    // Makes locale the one the texts are for (forgetting those of another).
    void Use(const QLocale& locale) {
        if (FReady && locale == FLocale)
            return;
        FLocale = locale;
        FTimeFormat = LongTimeFormatWithoutZone(locale);
        FShowsMilliseconds = FTimeFormat.contains(u'z');
        FTexts.clear();
        FReady = true;
    }
    [[nodiscard]] const QString& TimeFormat() const noexcept { return FTimeFormat; }
    [[nodiscard]] bool ShowsMilliseconds() const noexcept { return FShowsMilliseconds; }
    const std::string* Find(uint64_t key) const {
        const auto found = FTexts.find(key);
        return found == FTexts.end() ? nullptr : &found->second;
    }
    const std::string& Keep(uint64_t key, std::string text) {
        if (FTexts.size() >= MaxTexts)
            FTexts.clear();
        return FTexts.emplace(key, std::move(text)).first->second;
    }

private:
    static constexpr size_t MaxTexts = 4096;
    bool FReady = false;
    QLocale FLocale = QLocale::c();
    QString FTimeFormat;
    bool FShowsMilliseconds = false;
    std::unordered_map<uint64_t, std::string> FTexts;
};

uint64_t DateTimeKey(int year, int month, int day, int hour, int minute, int second, int msec,
                     bool hasTime, bool hasDate) {
    // Years of the date-time range fit in 16 bits once offset.
    uint64_t key = static_cast<uint64_t>(year + 20000);
    for (const int part : {month, day, hour, minute, second})
        key = key * 64 + static_cast<uint64_t>(part);
    key = key * 1024 + static_cast<uint64_t>(msec);
    return key * 4 + (hasTime ? 2 : 0) + (hasDate ? 1 : 0);
}

} // namespace

std::string DateTimeToStr(double value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    const bool hasTime = hour != 0 || minute != 0 || second != 0 || msec != 0;
    const bool hasDate = std::floor(value) != 0.0;
    const QLocale locale = QLocale::system();
    thread_local TDateTimeTexts texts;
    texts.Use(locale);
    // Where the time format shows no milliseconds they only decide whether
    // there is a time at all, so times within one second share a text.
    const int msecKey = texts.ShowsMilliseconds() ? msec : 0;
    const uint64_t key =
        DateTimeKey(year, month, day, hour, minute, second, msecKey, hasTime, hasDate);
    if (const std::string* known = texts.Find(key))
        return *known;
    QString text;
    if (hasDate || !hasTime)
        text = locale.toString(QDate(year, month, day), QLocale::ShortFormat);
    if (hasTime) {
        if (!text.isEmpty())
            text.append(u' ');
        text.append(locale.toString(QTime(hour, minute, second, msec), texts.TimeFormat()));
    }
    return texts.Keep(key, text.toStdString());
}
