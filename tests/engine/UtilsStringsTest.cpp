/*
 * Checks FormatByteSize: whole bytes below 1024, then two decimals in KB, MB or GB, each range
 * starting at a power of 1024, with the locale's decimal separator. The parameterized cases force
 * the separator through a test hook, while the last test takes it from the environment.
 */
#include "Platform.Format.h"
#include "XCore.Utils.Strings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct TSizeCase {
    int64_t Bytes;
    const char* Point;
    const char* Comma;
};

// gtest prints each parameter through this function, so a failing case is named by its byte count.
void PrintTo(const TSizeCase& c, std::ostream* os) {
    *os << c.Bytes;
}

class FormatByteSizeIn : public ::testing::TestWithParam<TSizeCase> {
protected:
    // Resets the forced separator with '\0' after each case, so it does not carry into later
    // tests.
    void TearDown() override { SetLocaleDecimalSeparatorForTests('\0'); }
};

// The boundaries of the four ranges, in a '.' locale and in a ',' locale.
TEST_P(FormatByteSizeIn, PicksTheRangeAndTheUsersSeparator) {
    const TSizeCase& c = GetParam();
    SetLocaleDecimalSeparatorForTests('.');
    EXPECT_EQ(FormatByteSize(c.Bytes), c.Point);
    SetLocaleDecimalSeparatorForTests(',');
    EXPECT_EQ(FormatByteSize(c.Bytes), c.Comma);
}

// 1048575 is 1023.999 KB, which rounds to 1024.00 in KB rather than moving to MB. 5497558138880 is
// 5120 times 1073741824, so GB stays the largest unit. Negative sizes stay in bytes.
INSTANTIATE_TEST_SUITE_P(Ranges, FormatByteSizeIn,
                         ::testing::Values(TSizeCase{0, "0 bytes", "0 bytes"},
                                           TSizeCase{1023, "1023 bytes", "1023 bytes"},
                                           TSizeCase{1024, "1.00 KB", "1,00 KB"},
                                           TSizeCase{1536, "1.50 KB", "1,50 KB"},
                                           TSizeCase{1048575, "1024.00 KB", "1024,00 KB"},
                                           TSizeCase{1048576, "1.00 MB", "1,00 MB"},
                                           TSizeCase{1073741823, "1024.00 MB", "1024,00 MB"},
                                           TSizeCase{1073741824, "1.00 GB", "1,00 GB"},
                                           TSizeCase{5497558138880, "5120.00 GB", "5120,00 GB"},
                                           TSizeCase{-5, "-5 bytes", "-5 bytes"}));

// Qt takes the locale's name from the environment when the process first
// asks for it, whether or not the C library has that locale installed.
TEST(FormatByteSize, FollowsTheLocaleNamedByTheEnvironment) {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The separator can only follow LC_ALL if this is the first time the locale is read in the
    // process, so otherwise the case is skipped.
    if (LocaleDecimalSeparator() != ',')
        GTEST_SKIP() << "the system locale was read before this case; run it alone, as ctest does";
    EXPECT_EQ(FormatByteSize(1536), "1,50 KB");
    EXPECT_EQ(FormatByteSize(1073741824), "1,00 GB");
}

} // namespace
