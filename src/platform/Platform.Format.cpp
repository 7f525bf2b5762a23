#include "Platform.Format.h"

#include "Platform.Exceptions.h"

#include <QLocale>
#include <atomic>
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
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? static_cast<char>(point.at(0).unicode())
                                                              : '.';
}

std::string FormatFloatLocale(const char* format, double value) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0 || n >= static_cast<int>(sizeof buffer))
        throw EConvertError(std::string("Format '") + format + "' invalid or incompatible with argument");
    std::string text(buffer, static_cast<size_t>(n));
    // snprintf runs in the "C" locale here, so the only '.' is the separator.
    const char separator = LocaleDecimalSeparator();
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}
