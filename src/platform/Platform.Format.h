#pragma once
// Number formatting with the user's locale, the way the original platform's
// Format did for display texts (files always use the invariant format).

#include <string>

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG).
[[nodiscard]] char LocaleDecimalSeparator();
// printf-style formatting of one double; '.' is replaced by the user's
// decimal separator. Raises EConvertError for a bad format.
[[nodiscard]] std::string FormatFloatLocale(const char* format, double value);
