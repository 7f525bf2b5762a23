#pragma once
// TFormatSettings: the number, currency and date format of one locale, as the
// original platform's format record held it, and the two conversions between
// floating-point numbers and text that take such a record.
//
// Unlike the C library's printf/strtod these never consult the process's C
// or C++ locale: the record alone decides the separators, so a number written
// on one machine reads back on any other. Separators are single ASCII
// characters; text is UTF-8. The record is plain constant data (texts are
// views of constants), so an instance can be a compile-time constant.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TFormatSettings {
    char DecimalSeparator = '\0';
    char ThousandSeparator = '\0';
    uint8_t CurrencyFormat = 0;
    uint8_t NegCurrFormat = 0;
    uint8_t CurrencyDecimals = 0;
    std::string_view CurrencyString{};
    char DateSeparator = '\0';
    char TimeSeparator = '\0';
    char ListSeparator = '\0';
    std::string_view ShortDateFormat{};
    std::string_view LongDateFormat{};
    std::string_view ShortTimeFormat{};
    std::string_view LongTimeFormat{};
    std::string_view TimeAMString{};
    std::string_view TimePMString{};
    std::array<std::string_view, 12> ShortMonthNames{};
    std::array<std::string_view, 12> LongMonthNames{};
    std::array<std::string_view, 7> ShortDayNames{};
    std::array<std::string_view, 7> LongDayNames{};
    uint16_t TwoDigitYearCenturyWindow = 0;
};

// The general format: the value rounded to 15 significant digits, trailing
// zeros dropped, the decimal separator only when there is a fraction, no
// thousands separator. Exponent form when the decimal exponent is 15 or more,
// or below -4: "1E20", "1.5E-5" (no '+', no leading zeros); 0.0001 stays
// "0.0001" and 0.00001 becomes "1E-5". Zero is "0" (also -0), infinities
// "INF" and "-INF", NaN "NAN".
[[nodiscard]] std::string FloatToStr(double value, const TFormatSettings& settings);

// Reads a number written with settings' decimal separator: blanks around it
// are allowed, an optional sign, digits with at most one separator, an
// optional exponent ('E' or 'e', optional sign, digits); "INF", "NAN" in any
// case ("INFINITY" too). Thousands separators, a '.' when the separator is another character,
// trailing text and values out of the double range are refused. Returns
// false and leaves value alone when the text is refused.
[[nodiscard]] bool TryStrToFloat(std::string_view text, double& value,
                                 const TFormatSettings& settings);
