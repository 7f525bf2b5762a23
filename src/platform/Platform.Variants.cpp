/*
 * Builds the null variant and renders any variant as text.
 */
#include "Platform.Variants.h"

#include <charconv>
#include <system_error>

namespace {

// Locale-independent: to_chars never consults LC_NUMERIC.
std::string DoubleText(double value) {
    char buffer[64];
    // In general form with 15 significant digits, 0.1 gives "0.1" and 1e20 gives "1e+20".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // On a to_chars error the text is empty.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

} // namespace

TVariant TVariant::Null() {
    TVariant result;
    result.FValue = TNull{};
    return result;
}

std::string TVariant::AsString() const {
    switch (VarType()) {
    case TVarType::varBoolean:
        return std::get<bool>(FValue) ? "True" : "False";
    case TVarType::varInt64:
        return std::to_string(std::get<int64_t>(FValue));
    case TVarType::varDouble:
        return DoubleText(std::get<double>(FValue));
    case TVarType::varString:
        return std::get<std::string>(FValue);
    case TVarType::varEmpty:
    case TVarType::varNull:
        // Empty and null fall through to the empty string below.
        break;
    }
    return {};
}
