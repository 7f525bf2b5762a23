#pragma once
// The system's ANSI code page and UTF-8 decoding.
//
// The original platform converted 8-bit text through the system's ANSI code
// page. This port fixes that code page to Windows-1252, the code page of the
// Western systems the program was made for, with the five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) mapped to the
// control characters of the same number, as Windows itself maps them. So
// every byte has a character, and AnsiToUtf8 followed by Utf8ToAnsi gives
// the same bytes back.
//
// Texts are held as UTF-8 std::string throughout the framework.

#include <string>
#include <string_view>

// One character per byte, through the ANSI code page.
[[nodiscard]] std::string AnsiToUtf8(std::string_view bytes);
// Each character to its byte in the ANSI code page; characters the code page
// lacks, and bytes that are not UTF-8, become '?'.
[[nodiscard]] std::string Utf8ToAnsi(std::string_view text);
// The bytes read as UTF-8: valid sequences are kept as they are, each byte
// of an invalid one becomes U+FFFD.
[[nodiscard]] std::string DecodeUtf8(std::string_view bytes);
// Appends the UTF-8 form of one code point; a surrogate or a value past
// U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& text, char32_t c);
