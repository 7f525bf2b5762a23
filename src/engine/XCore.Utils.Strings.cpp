/*
 * Formats byte counts for display and implements the fixed-width radix codec. EncodeRadix writes
 * each byte into its own group of alphabet symbols. DecodeRadix reads the groups back through
 * RadixDigits, a reverse table built at compile time. Both codec functions check the radix before
 * touching their input.
 */
#include "XCore.Utils.Strings.h"

#include "Platform.Exceptions.h"
#include "Platform.Format.h"

std::string FormatByteSize(int64_t bytes) {
    const auto b = static_cast<double>(bytes);
    const char* format;
    double value;
    // Negative counts also take this branch and print as bytes. Example: 1536 gives 1.50 KB and
    // 1073741824 gives 1.00 GB.
    if (b < 1024) {
        format = "%0.0f bytes";
        value = b;
    } else if (b < 1048576) {
        format = "%0.2f KB";
        value = b / 1024;
    } else if (b >= 1073741824) {
        format = "%0.2f GB";
        value = b / 1073741824;
    } else {
        format = "%0.2f MB";
        value = b / 1048576;
    }
    try {
        return FormatFloatLocale(format, value);
    } catch (...) {
        return format;
    }
}

// --- Radix text codec --------------------------------------------------------

namespace {

void CheckRadix(int radix) {
    if (radix < XRadixMin || radix > XRadixMax)
        throw EArgumentOutOfRangeException(SArgumentOutOfRange);
}

// Digit values by character: the position in the alphabet, -1 elsewhere.
struct TRadixDigits {
    int8_t Values[256];
    // As a constexpr object the table is filled at compile time: each alphabet character gets its
    // index, and the other byte values keep -1.
    constexpr TRadixDigits() : Values() {
        for (int8_t& value : Values)
            value = -1;
        for (size_t i = 0; i < XRadixAlphabet.size(); ++i)
            Values[static_cast<unsigned char>(XRadixAlphabet[i])] = static_cast<int8_t>(i);
    }
};

constexpr TRadixDigits RadixDigits;

} // namespace

std::string EncodeRadix(std::string_view bytes, int radix) {
    CheckRadix(radix);
    const int width = RadixGroupWidth(radix);
    // The result is sized and padded up front, so a byte of 0, for which the inner loop never
    // runs, leaves a group of pure padding.
    std::string symbols(bytes.size() * static_cast<size_t>(width), XRadixAlphabet[0]);
    size_t end = 0;
    for (const char byte : bytes) {
        // Here end marks one past this byte's group, and digits are written backwards from it. At
        // radix 10 the width is 4, so byte 7 fills only the last of its four symbols.
        end += static_cast<size_t>(width);
        unsigned value = static_cast<unsigned char>(byte);
        // Least significant symbol last; the leading ones keep the padding.
        for (size_t at = end; value != 0; value /= static_cast<unsigned>(radix))
            symbols[--at] = XRadixAlphabet[value % static_cast<unsigned>(radix)];
    }
    return symbols;
}

std::string DecodeRadix(std::string_view symbols, int radix) {
    CheckRadix(radix);
    const auto width = static_cast<size_t>(RadixGroupWidth(radix));
    std::string bytes;
    bytes.reserve(symbols.size() / width + 1);
    // A group starts only before the last symbol: a lone trailing symbol
    // cannot be a byte, a longer short group still gives one.
    for (size_t start = 0; start + 1 < symbols.size(); start += width) {
        // substr clamps the length, which is how a short last group is taken: six symbols at width
        // 4 give groups of four and two.
        const std::string_view group = symbols.substr(start, width);
        int64_t value = 0;
        for (const char symbol : group)
            value = value * radix + RadixDigits.Values[static_cast<unsigned char>(symbol)];
        // Only the low eight bits are kept: at radix 2 a group of 16 symbols can reach 65535.
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(value & 0xFF)));
    }
    return bytes;
}
