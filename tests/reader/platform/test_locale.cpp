/*
 * Checks how numbers and dates turn into text and back, first under the "C" locale and then under
 * an Italian one. The expected separator and date order follow the C library's current locale,
 * which is shared by the whole process, so the tests that depend on it choose one first: the
 * CLocale fixture before each of its tests, the ItalianLocale object inside the last one. The
 * integer tests need no such set-up.
 */
#include "italian_locale.h"

#include "platform/errors.h"
#include "platform/locale.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {

using platform::DateTimeToStr;
using platform::DecimalSeparator;
using platform::FloatToStr;
using platform::StrToFloat;
using platform::StrToInt;
using platform::TryStrToFloat;

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 is stored as 124, 2, 5.
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to mktime to find out whether summer time applies on that date.
    t.tm_isdst = -1;
    std::mktime(&t); // fills in the week day and the day of the year
    return t;
}

class CLocale : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr); }
};

TEST_F(CLocale, DecimalSeparatorIsPoint)
{
    EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(CLocale, FloatToStr)
{
    // The table pins 15 significant digits and the switch to an exponent: 1e14 is written out,
    // 1e15 is not, and 0.0001 is while 1e-5 is not. Rounding comes before that choice:
    // 999999999999999.9 has 16 digits, rounds up to 1000000000000000 and so appears as "1E15".
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        { 0.0, "0" },
        { 2.0, "2" },
        { 2.5, "2.5" },
        { -0.25, "-0.25" },
        { 0.1, "0.1" },
        { 0.1 + 0.2, "0.3" },
        { 1.0 / 3.0, "0.333333333333333" },
        { 100.0, "100" },
        { 0.0001, "0.0001" },
        { 1e-5, "1E-5" },
        { 1.5e-7, "1.5E-7" },
        { 1e14, "100000000000000" },
        { 1e15, "1E15" },
        { 1e20, "1E20" },
        { -1e20, "-1E20" },
        { 123456789012345678.0, "1.23456789012346E17" },
        { 999999999999999.9, "1E15" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
    }
}

TEST_F(CLocale, TryStrToFloatAccepts)
{
    // Blanks, tabs and line ends around the number are allowed, and digits may be absent on one
    // side of the point, though not on both: "." is among the rejected texts.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        { "2.5", 2.5 },
        { " -0.25 ", -0.25 },
        { "+3", 3.0 },
        { "1e3", 1000.0 },
        { "1.5E-2", 0.015 },
        { "2E+1", 20.0 },
        { "1.", 1.0 },
        { ".5", 0.5 },
        { "007", 7.0 },
        { "\t0.1\r\n", 0.1 },
        { "-0", 0.0 },
    };
    for (const auto& c : cases) {
        const auto value = TryStrToFloat(c.text);
        // Stops the test on an empty result, which must not be dereferenced in the next line.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*value, c.expected) << c.text;
    }
}

TEST_F(CLocale, TryStrToFloatRejects)
{
    // "inf", "nan" and "0x10" are forms that the C library's strtod would take, and "1e400" is
    // well formed but too large for a double.
    for (const char* text : { "", " ", "-", "+", ".", "1,5", "12kB", "1.2.3", "1e", "1e+", "e5", "inf", "nan",
             "0x10", "1 2", "--1", "1e400" }) {
        EXPECT_FALSE(TryStrToFloat(text).has_value()) << '"' << text << '"';
    }
}

TEST_F(CLocale, StrToFloatRaisesWithTheText)
{
    EXPECT_DOUBLE_EQ(StrToFloat("0.5"), 0.5);
    try {
        StrToFloat("12kB");
        FAIL() << "no failure raised";
    } catch (const platform::EConvertError& e) {
        EXPECT_STREQ(e.what(), "\"12kB\" is an invalid float");
    }
}

TEST(StrToInt, Accepts)
{
    // Covers both ends of a 32-bit int. The lowest is written as a subtraction because 2147483648
    // by itself does not fit an int.
    const struct {
        const char* text;
        int expected;
    } cases[] = { { "0", 0 }, { "42", 42 }, { "-7", -7 }, { "+7", 7 }, { "0012", 12 },
        { "2147483647", 2147483647 }, { "-2147483648", -2147483647 - 1 } };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
    }
}

TEST(StrToInt, Rejects)
{
    // One step beyond each end is refused rather than wrapped. Unlike the float conversion, blanks
    // around the number are refused too.
    for (const char* text : { "", "-", "+", "2147483648", "-2147483649", "99999999999999999999", "1.0", " 1",
             "1 ", "1a", "0x10", "+-1" }) {
        try {
            StrToInt(text);
            // Records the failure and carries on with the remaining texts, where FAIL would leave
            // the test.
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + std::string(text) + "\" is an invalid integer");
        }
    }
}

TEST_F(CLocale, DateTimeToStr)
{
    EXPECT_EQ(DateTimeToStr(LocalTime(2024, 3, 5, 9, 41, 36)), "03/05/24 09:41:36");
    EXPECT_EQ(DateTimeToStr(LocalTime(2024, 12, 31, 23, 59, 58)), "12/31/24 23:59:58");
    // At exactly midnight the time is left out; the next line shows that two seconds later it is
    // written in full.
    EXPECT_EQ(DateTimeToStr(LocalTime(2024, 3, 5, 0, 0, 0)), "03/05/24");
    EXPECT_EQ(DateTimeToStr(LocalTime(2024, 3, 5, 0, 0, 2)), "03/05/24 00:00:02");
}

// The device's own formats are Italian: "," as separator, day first.
TEST(ItalianLocale, SeparatorAndDateFormats)
{
    const testing_support::ItalianLocale italian;
    if (!italian.Available())
        GTEST_SKIP() << "the it_IT locale cannot be compiled here";

    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    EXPECT_EQ(FloatToStr(-1.5e-7), "-1,5E-7");
    EXPECT_EQ(FloatToStr(2.0), "2");
    EXPECT_EQ(TryStrToFloat(" 1,5 "), 1.5);
    EXPECT_EQ(TryStrToFloat("-0,25e1"), -2.5);
    // The point is not accepted as a second separator: with "," in force, "1.5" fails instead of
    // being read as 1.5 or 15.
    EXPECT_FALSE(TryStrToFloat("1.5").has_value());
    EXPECT_FALSE(TryStrToFloat("1,5,0").has_value());
    // Writing and reading agree on the separator: 0.1 becomes "0,1" and comes back as the same
    // double.
    EXPECT_EQ(TryStrToFloat(FloatToStr(0.1)), 0.1);
    EXPECT_EQ(DateTimeToStr(LocalTime(2024, 3, 5, 9, 41, 36)), "05/03/2024 09:41:36");
    EXPECT_EQ(DateTimeToStr(LocalTime(2024, 3, 5, 0, 0, 0)), "05/03/2024");
}

} // namespace
