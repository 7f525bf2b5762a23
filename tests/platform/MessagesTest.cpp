/*
 * Checks that a window message name maps to one number in the registered range whatever its letter
 * case, and that an empty or never-registered name gives 0. Also checks that the process reports
 * an absolute executable path, and that the same path is the first command-line argument.
 */
#include "Platform.Messages.h"
#include "Platform.Process.h"

#include <gtest/gtest.h>

namespace {

TEST(RegisteredMessages, OneNumberPerNameWhateverTheCase) {
    const uint32_t a = RegisterWindowMessage("TVMActivateApplication");
    EXPECT_GE(a, FirstRegisteredMessage);
    EXPECT_LE(a, LastRegisteredMessage);
    // Registering a known name in another case returns the first number instead of allocating a
    // new one.
    EXPECT_EQ(RegisterWindowMessage("tvmACTIVATEapplication"), a);
    EXPECT_EQ(FindWindowMessage("TVMACTIVATEAPPLICATION"), a);
    EXPECT_NE(RegisterWindowMessage("Another"), a);
}

TEST(RegisteredMessages, EmptyAndUnknownNamesHaveNoNumber) {
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(FindWindowMessage("NeverRegistered"), 0u);
}

TEST(Process, ArgumentZeroIsTheExecutablesFullPath) {
    const std::string exe = GetExecutableFileName();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_NE(exe.find("tavrin_platform_tests"), std::string::npos) << exe;
    const auto arguments = GetCommandLineArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments.front(), exe);
}

} // namespace
