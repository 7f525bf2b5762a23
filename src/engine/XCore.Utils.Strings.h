#pragma once
// String utilities of the framework.

#include <cstdint>
#include <string>
#include <string_view>

// A byte count as display text in the user's locale (its decimal separator):
// below 1024 "<n> bytes", below 1 MiB "<x.xx> KB", from 1 GiB on
// "<x.xx> GB", otherwise "<x.xx> MB". Should the formatting fail, the result
// is the format string itself, so a display never goes blank.
[[nodiscard]] std::string FormatByteSize(int64_t bytes);

// --- Radix text codec --------------------------------------------------------
//
// Turns bytes into fixed-width groups of digit symbols of a radix between 2
// and 36 and back. The language tables keep their texts this way (radix 36),
// so a word stream holds nothing but the symbols below.
//
// The alphabet is the ten digits and the 26 capital letters in an order of
// the framework's own; a symbol's digit value is its position here. Every
// word stream ever encoded depends on this order: change it and the built-in
// language data (generated from its source at build time) changes with it,
// while word streams made elsewhere no longer decode.
inline constexpr std::string_view XRadixAlphabet = "QCSIOKR86U4EFHYTV52PBD13JXZM70AWN9GL";

namespace XStringsDetail {
// True when alphabet holds each of 0-9 and A-Z exactly once.
consteval bool IsDigitLetterPermutation(std::string_view alphabet) {
    if (alphabet.size() != 36)
        return false;
    bool seen[36] = {};
    for (const char c : alphabet) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'Z')
            value = c - 'A' + 10;
        else
            return false;
        if (seen[value])
            return false;
        seen[value] = true;
    }
    return true;
}
} // namespace XStringsDetail

static_assert(XStringsDetail::IsDigitLetterPermutation(XRadixAlphabet),
              "the radix alphabet must be a permutation of 0-9 and A-Z");

inline constexpr int XRadixMin = 2;
inline constexpr int XRadixMax = 36;

// Symbols per byte at a radix: 2 from radix 16 on, otherwise 32 / radix
// rounded up (4 at radix 8, 16 at radix 2) -- always enough for 255.
[[nodiscard]] constexpr int RadixGroupWidth(int radix) noexcept {
    return radix >= 16 ? 2 : (32 + radix - 1) / radix;
}

// Each byte, in order, as exactly RadixGroupWidth(radix) symbols, most
// significant first, padded on the left with the alphabet's symbol of value
// 0. A radix outside 2..36 raises EArgumentOutOfRangeException.
[[nodiscard]] std::string EncodeRadix(std::string_view bytes, int radix);

// The reverse of EncodeRadix, tolerant of damaged input: a group of
// RadixGroupWidth(radix) symbols is taken at every group position for as long
// as the group starts before the last symbol, so a single trailing symbol is
// ignored and a shorter last group is decoded as well. A group's value is
// positional, most significant symbol first, each symbol worth its position
// in the alphabet (a symbol outside it -- a lower-case letter, a blank --
// counts as -1); its low eight bits are one byte. A radix outside 2..36
// raises EArgumentOutOfRangeException.
[[nodiscard]] std::string DecodeRadix(std::string_view symbols, int radix);
