#pragma once
// Number formatting with the user's locale, the way the original platform's
// Format did for display texts (files always use the invariant format).

#include <string>

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG).
[[nodiscard]] char LocaleDecimalSeparator();
// Test seam: makes LocaleDecimalSeparator answer `separator` instead of the
// system locale's (a test machine may have no locale with a ',' installed);
// '\0' goes back to the system locale. Not for program code.
void SetLocaleDecimalSeparatorForTests(char separator) noexcept;
// printf-style formatting of one double; '.' is replaced by the user's
// decimal separator. Raises EConvertError for a bad format.
[[nodiscard]] std::string FormatFloatLocale(const char* format, double value);

// A date-time as the display format "c" shows it: the user's short date, a
// space and the user's long time (without a time-zone name, which a local
// date-time does not carry). The time is left out when it is exactly
// midnight, and the date when the value has a time but no date (day 0).
[[nodiscard]] std::string DateTimeToStr(double value);
