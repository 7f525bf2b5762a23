// Number text with a format record: the record's separator, never the
// process locale's.
#include "Platform.FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// A record with a comma as decimal separator and a point for thousands; the designated
// initializers leave every other field at its default.
constexpr TFormatSettings Comma{.DecimalSeparator = ',', .ThousandSeparator = '.'};

TEST(FormatSettings, CommaSeparatorIsWrittenAndRead) {
    // This value comes out in exponent form with an upper-case E and the record's comma.
    EXPECT_EQ(FloatToStr(0.5, Comma), "0,5");
    EXPECT_EQ(FloatToStr(-1.5e-5, Comma), "-1,5E-5");
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("41990,5", value, Comma));
    EXPECT_EQ(value, 41990.5);
    value = 7;
    EXPECT_FALSE(TryStrToFloat("0.5", value, Comma)) << "a '.' is not this record's separator";
    EXPECT_FALSE(TryStrToFloat("1.000,5", value, Comma)) << "no thousands separators";
    EXPECT_EQ(value, 7) << "a refused text leaves the value alone";
}

// A default-constructed record formats and parses with '.' as its decimal separator.
TEST(FormatSettings, EmptyRecordFallsBackToAPoint) {
    EXPECT_EQ(FloatToStr(2.25, TFormatSettings{}), "2.25");
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("2.25", value, TFormatSettings{}));
    EXPECT_EQ(value, 2.25);
}

} // namespace
