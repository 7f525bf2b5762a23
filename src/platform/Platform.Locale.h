#pragma once
// The user's language as the original platform named it: Windows language
// identifiers, found from the POSIX locale settings.
//
// A language identifier is 16 bits: the primary language in the low 10 bits
// (0x07 German, 0x09 English, 0x0C French, ...) and the sublanguage (the
// country or script variant) in the top 6 bits, so 0x0407 is German
// (Germany) and 0x0807 German (Switzerland). A locale identifier (LCID) adds
// a sort order above bit 15; only its low 16 bits name the language here.
//
// The table behind these functions holds the common languages and countries;
// a POSIX locale whose country is not in it takes its language's main entry,
// and one whose language is not in it counts as English (United States),
// as do "C", "POSIX" and an empty setting. The table is constant data: every
// function is safe from any thread (the environment is read, never written).

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint16_t LangIDEnglishUS = 0x0409;

// The identifier of a POSIX locale name such as "de_DE.UTF-8", "fr_CA",
// "pt_BR@euro" or "de" (the codeset and modifier are ignored; "de-DE" is
// taken too). Unknown names give LangIDEnglishUS.
[[nodiscard]] uint16_t LangIDFromLocaleName(std::string_view name);

// The user's language: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty, as LangIDFromLocaleName reads it.
[[nodiscard]] uint16_t GetUserDefaultLangID();

// The ISO 639 language name ("de") and the ISO 3166 country name ("DE") of a
// locale. A locale with sublanguage 0 (a language without a country) names
// its language's main entry (0x0007 gives "de" and "DE"). A locale outside
// the table gives "".
[[nodiscard]] std::string GetLocaleISO639Name(uint32_t locale);
[[nodiscard]] std::string GetLocaleISO3166Name(uint32_t locale);
