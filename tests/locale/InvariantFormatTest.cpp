// The invariant number format: the same text on every machine, whatever the
// process's or the user's locale says.
#include "LocaleEnv.h"
#include "Platform.Format.h"
#include "XCore.Locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Pins the invariant format's fields: '.' and ',' as separators, with no currency string, date
// separator, short date format or month names.
TEST(InvariantFormat, Settings) {
    EXPECT_EQ(InvariantFormat.DecimalSeparator, '.');
    EXPECT_EQ(InvariantFormat.ThousandSeparator, ',');
    EXPECT_EQ(InvariantFormat.CurrencyFormat, 3);
    EXPECT_EQ(InvariantFormat.CurrencyDecimals, 2);
    EXPECT_EQ(InvariantFormat.NegCurrFormat, 8);
    EXPECT_TRUE(InvariantFormat.CurrencyString.empty());
    EXPECT_EQ(InvariantFormat.DateSeparator, '\0');
    EXPECT_TRUE(InvariantFormat.ShortDateFormat.empty());
    EXPECT_TRUE(InvariantFormat.LongMonthNames[0].empty());
}

// One case: a value and the exact text FloatToStrInvariant must give for it.
struct TFormatCase {
    double Value;
    const char* Text;
};

// Prints only the expected text, so gtest names a failing case by it.
std::ostream& operator<<(std::ostream& out, const TFormatCase& c) {
    return out << '"' << c.Text << '"';
}

class FloatToText : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(FloatToText, GeneralFormatWithFifteenDigits) {
    EXPECT_EQ(FloatToStrInvariant(GetParam().Value), GetParam().Text);
}

// The cases fix the format: at most 15 significant digits, rounded, with no trailing zeros;
// negative zero prints as 0; the exponent form uses E with no plus sign or leading zeros. For
// example, 999999999999999.9 rounds to 1E15 at 15 digits and so takes the exponent form.
INSTANTIATE_TEST_SUITE_P(
    Locale, FloatToText,
    ::testing::Values(TFormatCase{41990.5, "41990.5"}, TFormatCase{0.5, "0.5"},
                      TFormatCase{1e20, "1E20"}, TFormatCase{0, "0"}, TFormatCase{-0.0, "0"},
                      TFormatCase{1, "1"}, TFormatCase{100, "100"}, TFormatCase{-2.25, "-2.25"},
                      TFormatCase{0.1 + 0.2, "0.3"}, TFormatCase{1.0 / 3, "0.333333333333333"},
                      TFormatCase{2.0 / 3, "0.666666666666667"},
                      TFormatCase{3.14159265358979, "3.14159265358979"},
                      // the exponent form starts at 10^15 and below 10^-4
                      TFormatCase{123456789012345, "123456789012345"}, TFormatCase{1e15, "1E15"},
                      TFormatCase{999999999999999.9, "1E15"},
                      TFormatCase{1234567890123456, "1.23456789012346E15"},
                      TFormatCase{0.0001, "0.0001"}, TFormatCase{0.00012, "0.00012"},
                      TFormatCase{0.00001, "1E-5"}, TFormatCase{1.5e-5, "1.5E-5"},
                      TFormatCase{-1.5e-5, "-1.5E-5"}, TFormatCase{1e-300, "1E-300"},
                      TFormatCase{std::numeric_limits<double>::max(), "1.79769313486232E308"},
                      TFormatCase{std::numeric_limits<double>::infinity(), "INF"},
                      TFormatCase{-std::numeric_limits<double>::infinity(), "-INF"},
                      TFormatCase{std::numeric_limits<double>::quiet_NaN(), "NAN"}));

// One parse case: the text, whether it must be accepted, and the value it must give.
struct TParseCase {
    const char* Text;
    bool Valid;
    double Value;
};

std::ostream& operator<<(std::ostream& out, const TParseCase& c) {
    return out << '"' << c.Text << '"';
}

class TextToFloat : public ::testing::TestWithParam<TParseCase> {};

// value starts at -7, so for every rejected text the second check expects it still at -7,
// untouched by the parser.
TEST_P(TextToFloat, ReadsTheInvariantFormatOnly) {
    double value = -7;
    EXPECT_EQ(StrToFloatInvariant(GetParam().Text, value), GetParam().Valid) << GetParam().Text;
    EXPECT_EQ(value, GetParam().Valid ? GetParam().Value : -7);
}

// Accepted: blanks around the number, a leading sign, a missing integer or fraction part, a
// lower-case e. Rejected: a decimal comma, grouping, trailing letters, a bare exponent, two signs,
// hex, and 1e999, which overflows a double.
INSTANTIATE_TEST_SUITE_P(
    Locale, TextToFloat,
    ::testing::Values(
        TParseCase{"0.5", true, 0.5}, TParseCase{"41990.5", true, 41990.5},
        TParseCase{" 1E20 ", true, 1e20}, TParseCase{"1.5e-5", true, 1.5e-5},
        TParseCase{"+2.5", true, 2.5}, TParseCase{"-3", true, -3}, TParseCase{".5", true, 0.5},
        TParseCase{"5.", true, 5}, TParseCase{"0,5", false, 0}, TParseCase{"1,000.5", false, 0},
        TParseCase{"", false, 0}, TParseCase{"   ", false, 0}, TParseCase{"abc", false, 0},
        TParseCase{"1.5x", false, 0}, TParseCase{"1e", false, 0}, TParseCase{"--1", false, 0},
        TParseCase{"+-1", false, 0}, TParseCase{"0x10", false, 0}, TParseCase{"1e999", false, 0}));

// The three special texts the formatter writes parse back. NaN is checked with isnan because it
// never compares equal, even to itself.
TEST(InvariantFormat, SpecialValuesReadBack) {
    double value = 0;
    ASSERT_TRUE(StrToFloatInvariant("INF", value));
    EXPECT_EQ(value, std::numeric_limits<double>::infinity());
    ASSERT_TRUE(StrToFloatInvariant("-INF", value));
    EXPECT_EQ(value, -std::numeric_limits<double>::infinity());
    ASSERT_TRUE(StrToFloatInvariant("NAN", value));
    EXPECT_TRUE(std::isnan(value));
}

TEST(InvariantFormat, RoundTrip) {
    // Values with at most 15 significant digits come back exactly; any other
    // comes back to 15 digits.
    for (double exact : {0.5, 41990.5, 1e20, 1.5e-5, -123.25, 3.14159265358979, 0.0001,
                         123456789012345.0, 1e-300, 45000.999988426}) {
        // Each value below has at most 15 significant digits, so formatting and parsing must give
        // back the same double exactly.
        double back = 0;
        ASSERT_TRUE(StrToFloatInvariant(FloatToStrInvariant(exact), back)) << exact;
        EXPECT_EQ(back, exact) << FloatToStrInvariant(exact);
    }
    // These values need more digits than the format keeps, so each is checked to a relative error
    // of 1e-14 rather than exactly.
    for (double any : {1.0 / 3, M_PI, 0.1 + 0.2, 1e300 / 7, -2.0 / 7e-10}) {
        double back = 0;
        ASSERT_TRUE(StrToFloatInvariant(FloatToStrInvariant(any), back));
        EXPECT_NEAR(back, any, std::abs(any) * 1e-14) << FloatToStrInvariant(any);
    }
}

// A decimal comma in every locale the process could consult.
struct TCommaNumbers : std::numpunct<char> {
    // A decimal comma, a point as the thousands separator and groups of three digits, so any leak
    // of the locale into the invariant text would show.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Puts a comma everywhere the process could take its separator from and checks that
// locale-following output really has one. The invariant functions must still write and read a
// point. Only EXPECT checks are used, so the restore steps at the end always run.
TEST(InvariantFormat, CommaLocaleDoesNotReachTheFiles) {
    TLocaleEnv env;
    env.Set("LANG", "de_DE.UTF-8");
    env.Set("LC_NUMERIC", "de_DE.UTF-8");
    // The C locale takes the setting only where it is installed; the C++
    // global locale and the platform's user-locale separator always do.
    const bool cLocaleComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // locale::global returns the locale it replaces, which is kept for the restore. The new locale
    // holds the facet and frees it itself.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new TCommaNumbers));
    SetLocaleDecimalSeparatorForTests(',');

    std::ostringstream stream;
    stream << 0.5;
    EXPECT_EQ(stream.str(), "0,5") << "the process really formats with a comma";
    EXPECT_EQ(FormatFloatLocale("%g", 0.5), "0,5");
    // printf follows the C locale, so this check runs only where setlocale succeeded.
    if (cLocaleComma) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%g", 0.5);
        EXPECT_STREQ(buffer, "0,5");
    }

    EXPECT_EQ(FloatToStrInvariant(0.5), "0.5");
    EXPECT_EQ(FloatToStrInvariant(41990.5), "41990.5");
    EXPECT_EQ(FloatToStrInvariant(1234567.25), "1234567.25") << "no thousands separator";
    double value = 0;
    EXPECT_TRUE(StrToFloatInvariant("0.5", value));
    EXPECT_EQ(value, 0.5);
    // A comma is rejected even while the comma locale is active, and the value keeps its earlier
    // 0.5.
    EXPECT_FALSE(StrToFloatInvariant("0,5", value));

    // '\0' removes the test override, and C is the locale every C program starts in.
    SetLocaleDecimalSeparatorForTests('\0');
    std::locale::global(previous);
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace
