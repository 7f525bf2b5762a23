/*
 * Converts between 8-bit ANSI text and UTF-8 strings, and turns raw bytes into valid UTF-8.
 * AnsiChar and AnsiByte are the two directions of one byte-to-character mapping, and both read the
 * same HighControls table, so an edit to the table changes both. NextUtf8 is the only validator:
 * Utf8ToAnsi and DecodeUtf8 walk their input with it, and on a refused sequence they skip exactly
 * one byte and go on. AppendUtf8 is the only encoder, used by AnsiToUtf8 and for the replacement
 * character.
 */
#include "Platform.CodePage.h"

#include <array>
#include <cstdint>

namespace {

// The characters of the bytes 0x80..0x9F; from 0xA0 on byte and character
// are equal.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// AppendUtf8 writes this as three bytes, so each invalid byte that DecodeUtf8 replaces grows the
// output by two bytes beyond its reserve.
constexpr char32_t ReplacementCharacter = 0xFFFD;

char32_t AnsiChar(unsigned char byte) {
    // Only bytes 0x80..0x9F go through the table, so byte 0x85 reads entry 0x85 - 0x80 = 5. Every
    // other byte is its own code point.
    if (byte >= 0x80 && byte < 0xA0)
        return HighControls[byte - 0x80];
    return byte;
}

// The length of the valid UTF-8 sequence at the start of bytes (its code
// point in c), or 0 when it is not one: overlong forms, surrogates and
// values above U+10FFFF are refused.
size_t NextUtf8(std::string_view bytes, char32_t& c) {
    // bytes must not be empty; both callers call this only while their input is non-empty.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    // The lead's high bits give the length and its low bits start c. A stray continuation byte
    // (0x80..0xBF) or a lead of 0xF8..0xFF matches no pattern and is refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input is refused, so the caller replaces only its
    // first byte and tries again from the next byte.
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Example: C0 80 builds c = 0, which is below the two-byte minimum 0x80, so the overlong form
    // is refused. F4 90 80 80 builds 0x110000, which is past the limit.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// Inverse of AnsiChar. Other code points are found by a linear search of the table, and a code
// point not listed there becomes '?'.
unsigned char AnsiByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return '?';
}

} // namespace

std::string AnsiToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        AppendUtf8(text, AnsiChar(static_cast<unsigned char>(byte)));
    return text;
}

std::string Utf8ToAnsi(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const size_t length = NextUtf8(text, c);
        // Example: "é" arrives as C3 A9, and NextUtf8 gives U+00E9 with length 2, which becomes
        // the single byte 0xE9. A refused sequence yields one '?' for each byte skipped.
        bytes += static_cast<char>(length == 0 ? '?' : AnsiByte(c));
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return bytes;
}

std::string DecodeUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        const size_t length = NextUtf8(bytes, c);
        if (length == 0) {
            AppendUtf8(text, ReplacementCharacter);
            bytes.remove_prefix(1);
        } else {
            // Valid sequences are copied byte for byte, not re-encoded.
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

void AppendUtf8(std::string& text, char32_t c) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = ReplacementCharacter;
    // Example: U+00E9 is below 0x800, so it becomes 0xC0 | (0xE9 >> 6) = 0xC3 followed by 0x80 |
    // (0xE9 & 0x3F) = 0xA9.
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}
