// The user's language from the POSIX locale settings, and the ISO names of
// language identifiers.
#include "EnvGuard.h"
#include "Platform.Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Pairs a POSIX locale string with the language identifier that LangIDFromLocaleName must return
// for it.
struct TNameCase {
    const char* Name;
    uint16_t LangID;
};

// Prints only the quoted name, so a failing case names its locale string, and the empty-string
// case shows as "" instead of nothing.
std::ostream& operator<<(std::ostream& out, const TNameCase& c) {
    return out << '"' << c.Name << '"';
}

class LangIDFromName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(LangIDFromName, MapsPosixNamesToLanguageIdentifiers) {
    // Streaming the name again puts it in the failure message beside the two numbers, which alone
    // would not say which string failed.
    EXPECT_EQ(LangIDFromLocaleName(GetParam().Name), GetParam().LangID) << GetParam().Name;
}

// Country changes only the upper bits while the low byte keeps the language: de_DE gives 0x0407,
// de_CH 0x0807 and de-AT 0x0C07. An encoding suffix, an "@" modifier, a hyphen as separator and
// reversed letter case all still find the entry. A country the table lacks falls back to the
// language's main entry, so de_BR gives 0x0407. "no_NO" maps like "nb_NO". Names with no language,
// and unknown pairs such as "xx_YY", give 0x0409.
INSTANTIATE_TEST_SUITE_P(
    Locale, LangIDFromName,
    ::testing::Values(
        TNameCase{"de_DE.UTF-8", 0x0407}, TNameCase{"en_US", 0x0409}, TNameCase{"fr_FR", 0x040C},
        TNameCase{"de_CH.UTF-8", 0x0807}, TNameCase{"en_GB.ISO-8859-1", 0x0809},
        TNameCase{"fr_CA@euro", 0x0C0C}, TNameCase{"pt_BR", 0x0416}, TNameCase{"pt_PT", 0x0816},
        TNameCase{"zh_CN.GB18030", 0x0804}, TNameCase{"zh_TW", 0x0404}, TNameCase{"es_ES", 0x0C0A},
        TNameCase{"es_MX", 0x080A}, TNameCase{"nb_NO", 0x0414}, TNameCase{"no_NO", 0x0414},
        TNameCase{"ja_JP.eucJP", 0x0411}, TNameCase{"ru_RU", 0x0419},
        // a language alone, or with a country the table lacks
        TNameCase{"de", 0x0407}, TNameCase{"de_BR", 0x0407}, TNameCase{"de-AT", 0x0C07},
        TNameCase{"DE_de", 0x0407},
        // no language at all
        TNameCase{"C", 0x0409}, TNameCase{"C.UTF-8", 0x0409}, TNameCase{"POSIX", 0x0409},
        TNameCase{"", 0x0409}, TNameCase{"xx_YY", 0x0409}));

// The variables are set in order of rising precedence. LANG alone gives French, LC_MESSAGES then
// overrides it with Italian, and LC_ALL overrides both with German. Setting LC_ALL to an empty
// string falls back to LC_MESSAGES, not to LANG.
TEST(UserLanguage, LcAllThenLcMessagesThenLang) {
    TEnvGuard guard{"LC_ALL", "LC_MESSAGES", "LANG"};
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0409) << "nothing set";
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultLangID(), 0x040C);
    ::setenv("LC_MESSAGES", "it_IT", 1);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0410);
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    ::setenv("LC_ALL", "", 1);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0410) << "an empty setting counts as not set";
}

// Pairs a locale identifier with its expected ISO 639 language and ISO 3166 country names; two
// empty strings mean the identifier is unknown.
struct TIsoCase {
    uint32_t Locale;
    const char* Language;
    const char* Country;
};

std::ostream& operator<<(std::ostream& out, const TIsoCase& c) {
    // Switches back to decimal after printing in hex, so later output to the same stream is not
    // left in hex.
    return out << "0x" << std::hex << c.Locale << std::dec;
}

class IsoNames : public ::testing::TestWithParam<TIsoCase> {};

TEST_P(IsoNames, NameLanguageAndCountry) {
    EXPECT_EQ(GetLocaleISO639Name(GetParam().Locale), GetParam().Language);
    EXPECT_EQ(GetLocaleISO3166Name(GetParam().Locale), GetParam().Country);
}

// A country can be a three-digit region ("029") and a language can have three letters ("fil").
// 0x10407 has bit 16 set, and once the bits above 15 are dropped it is 0x0407, so it gives de/DE.
// An identifier holding only a low byte (0x0007, 0x0009, 0x0004) names its language's main
// country. 0x0000, 0x7C07 and 0x00FF give empty names for both.
INSTANTIATE_TEST_SUITE_P(
    Locale, IsoNames,
    ::testing::Values(
        TIsoCase{0x0407, "de", "DE"}, TIsoCase{0x0409, "en", "US"}, TIsoCase{0x0809, "en", "GB"},
        TIsoCase{0x040C, "fr", "FR"}, TIsoCase{0x0C0A, "es", "ES"}, TIsoCase{0x0814, "nn", "NO"},
        TIsoCase{0x2409, "en", "029"}, TIsoCase{0x0464, "fil", "PH"},
        // a sort order above bit 15 does not change the language
        TIsoCase{0x10407, "de", "DE"},
        // a language alone names its main country
        TIsoCase{0x0007, "de", "DE"}, TIsoCase{0x0009, "en", "US"}, TIsoCase{0x0004, "zh", "CN"},
        // not in the table
        TIsoCase{0x0000, "", ""}, TIsoCase{0x7C07, "", ""}, TIsoCase{0x00FF, "", ""}));

} // namespace
