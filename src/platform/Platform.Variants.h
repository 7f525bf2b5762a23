#pragma once
// TVariant: a value whose type is chosen at run time, the stand-in for the
// original platform's Variant as far as published properties need it.
//
// A variant is empty (unassigned, the state after construction), null, or
// holds one Boolean, 64-bit integer, double or UTF-8 string. It owns its
// value; copies are independent. Two variants are equal when they hold the
// same type and the same value.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

enum class TVarType : uint8_t { varEmpty, varNull, varBoolean, varInt64, varDouble, varString };

class TVariant {
public:
    TVariant() = default;
    TVariant(bool value) : FValue(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) TVariant(I value) : FValue(static_cast<int64_t>(value)) {}
    TVariant(double value) : FValue(value) {}
    TVariant(std::string value) : FValue(std::move(value)) {}
    TVariant(std::string_view value) : FValue(std::string(value)) {}
    TVariant(const char* value) : FValue(std::string(value)) {}

    [[nodiscard]] static TVariant Null();

    [[nodiscard]] TVarType VarType() const noexcept {
        return static_cast<TVarType>(FValue.index());
    }
    [[nodiscard]] bool IsEmpty() const noexcept { return VarType() == TVarType::varEmpty; }
    [[nodiscard]] bool IsNull() const noexcept { return VarType() == TVarType::varNull; }

    // The value as text: empty and null give "", Booleans "True"/"False",
    // numbers their shortest decimal form with '.' (never the user's
    // locale, since the text may go to a file), strings themselves.
    [[nodiscard]] std::string AsString() const;

    friend bool operator==(const TVariant&, const TVariant&) = default;

private:
    struct TNull {
        friend bool operator==(TNull, TNull) = default;
    };
    // The alternatives' order is TVarType's order.
    std::variant<std::monostate, TNull, bool, int64_t, double, std::string> FValue;
};
