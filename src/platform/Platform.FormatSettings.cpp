/*
 * Converts doubles to and from text using only the separator in a TFormatSettings. FloatToStr
 * screens out NaN, infinities and zero, rounds the rest through ToDecimal to 15 significant
 * digits, then picks ExponentForm or FixedForm by the decimal exponent and prepends the sign.
 * TryStrToFloat trims the text, drops one leading '+', turns the record's separator into '.', and
 * accepts only when from_chars consumes the whole remainder.
 */
#include "Platform.FormatSettings.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// Significant digits of the general format, as the original's FloatToStr.
constexpr int GeneralPrecision = 15;
// Exponent form from 10^15 up and below 10^-4.
constexpr int FixedExponentLimit = 15;
// The floor is inclusive: 0.0001 has exponent -4 and stays fixed, while 0.00001 (exponent -5) goes
// to exponent form.
constexpr int FixedExponentFloor = -4;

// A finite, non-zero value rounded to the general precision: its digits
// without trailing zeros and the decimal exponent of the first digit.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

// Expects a finite, non-zero value; FloatToStr handles the other cases first.
[[nodiscard]] TDecimal ToDecimal(double value) {
    // Scientific form with 14 decimals is "d.dddddddddddddde±XX": exactly 15
    // significant digits, correctly rounded, in no locale at all.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, GeneralPrecision - 1);
    const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    TDecimal decimal;
    size_t at = 0;
    if (text[at] == '-') {
        decimal.Negative = true;
        ++at;
    }
    const size_t exponentMark = text.find('e', at);
    for (size_t i = at; i < exponentMark; ++i)
        if (text[i] != '.')
            decimal.Digits += text[i];
    // A leading '+' of the exponent is stepped over for from_chars. Example: 15.0 prints
    // "1.50000000000000e+01", giving Digits "150000000000000" and Exponent 1, which the trimming
    // below cuts to "15".
    std::from_chars(text.data() + exponentMark + 1 + (text[exponentMark + 1] == '+'),
                    text.data() + text.size(), decimal.Exponent);
    // At least one digit always remains.
    while (decimal.Digits.size() > 1 && decimal.Digits.back() == '0')
        decimal.Digits.pop_back();
    return decimal;
}

[[nodiscard]] std::string ExponentForm(const TDecimal& decimal, char separator) {
    // Digits "15" with Exponent -5 give "1.5E-5"; Digits "1" with Exponent 20 give "1E20".
    std::string text(1, decimal.Digits[0]);
    if (decimal.Digits.size() > 1)
        text += separator + decimal.Digits.substr(1);
    return text + 'E' + std::to_string(decimal.Exponent);
}

[[nodiscard]] std::string FixedForm(const TDecimal& decimal, char separator) {
    const std::string& digits = decimal.Digits;
    // Digits "15" with Exponent -3 give "0.0015": one leading zero after the separator for each
    // step below -1.
    if (decimal.Exponent < 0)
        return std::string("0") + separator +
               std::string(static_cast<size_t>(-decimal.Exponent - 1), '0') + digits;
    const auto whole = static_cast<size_t>(decimal.Exponent) + 1;
    // Digits "15" with Exponent 4 pad to "15000"; Digits "12345678" with Exponent 2 split into
    // "123.45678".
    if (digits.size() <= whole)
        return digits + std::string(whole - digits.size(), '0');
    return digits.substr(0, whole) + separator + digits.substr(whole);
}

[[nodiscard]] std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string FloatToStr(double value, const TFormatSettings& settings) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Negative zero also compares equal here, so it prints "0" without a sign.
    if (value == 0)
        return "0";
    const TDecimal decimal = ToDecimal(value);
    // An unset separator ('\0') falls back to '.'.
    const char separator = settings.DecimalSeparator ? settings.DecimalSeparator : '.';
    const bool exponentForm =
        decimal.Exponent >= FixedExponentLimit || decimal.Exponent < FixedExponentFloor;
    const std::string text =
        exponentForm ? ExponentForm(decimal, separator) : FixedForm(decimal, separator);
    return decimal.Negative ? '-' + text : text;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
    text = Trim(text);
    // from_chars takes no '+'; one in front of the digits is allowed here.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    const char separator = settings.DecimalSeparator ? settings.DecimalSeparator : '.';
    std::string normal(text);
    if (separator != '.') {
        // With a ',' separator, "1.5" is refused rather than read as 1.5.
        if (normal.find('.') != std::string::npos)
            return false;
        // Every separator is replaced, so "1,2,3" becomes "1.2.3", which from_chars stops reading
        // at the second '.', and the end check below refuses it.
        for (char& c : normal)
            if (c == separator)
                c = '.';
    }
    if (normal.empty())
        return false;
    double parsed = 0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), parsed,
                                        std::chars_format::general);
    // Trailing text and out-of-range results (result_out_of_range) both fail here, before value is
    // written.
    if (result.ec != std::errc{} || result.ptr != normal.data() + normal.size())
        return false;
    value = parsed;
    return true;
}
