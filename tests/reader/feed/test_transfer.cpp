// The figures of a download: request URL, declared length, progress range, plain
// size from the trailer, and the status line with both of its roundings.

#include "feed/transfer.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Transfer, RequestUrlJoinsThePartsAsTheyStand)
{
    // The parts are joined by "/core.php?" with nothing escaped: the '&' and the blank of a feed's
    // URL go out unchanged. A slash that already ends the base is not doubled, and an empty part
    // is no error.
    const struct {
        const char* base;
        const char* feed;
        const char* url;
    } cases[] = {
        { "http://svc.example/q", "http://feeds.example/rss?a=1&b=2",
            "http://svc.example/q/core.php?http://feeds.example/rss?a=1&b=2" },
        { "http://svc.example/q/", "http://f/x", "http://svc.example/q/core.php?http://f/x" },
        { "http://svc.example:8080", "http://f/a b", "http://svc.example:8080/core.php?http://f/a b" },
        { "http://svc.example/", "", "http://svc.example/core.php?" }, // a feed without a URL key
        { "", "http://f/x", "/core.php?http://f/x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestUrl(c.base, c.feed), c.url) << c.base << " " << c.feed;
}

TEST(Transfer, ContentLengthToProgressMaximum)
{
    // The maximum is the length times 1.1, rounded to a whole number: 1234 gives 1357.4 and so
    // 1357. Without a usable length it is 2000. Blanks and tabs around the digits are accepted,
    // but a sign, a fraction, a hex prefix or any other character makes the whole header unusable.
    const struct {
        const char* header;
        uint32_t contentLength; // 0 when the header gives no usable length
        uint64_t maximum;
    } cases[] = {
        { "1000", 1000, 1100 },
        { "1234", 1234, 1357 },
        { "15", 15, 16 }, // 16.5: the tie goes to the even number
        { "5", 5, 6 }, // 5.5
        { "25", 25, 28 }, // 27.500000000000004 is no tie
        { "0", 0, 0 },
        { " 42\t", 42, 46 },
        { "007", 7, 8 },
        { "4294967295", 4294967295u, 4724464024u }, // 4724464024.5: a tie
        { "", 0, 2000 },
        { "abc", 0, 2000 },
        { "12abc", 0, 2000 },
        { "1 2", 0, 2000 },
        { "-5", 0, 2000 },
        { "+5", 0, 2000 },
        { "1.5", 0, 2000 },
        { "0x10", 0, 2000 },
        { "4294967296", 0, 2000 }, // beyond what the unsigned 32-bit length holds
        { "99999999999999999999999", 0, 2000 },
    };
    for (const auto& c : cases) {
        const std::optional<uint32_t> length = ParseContentLength(c.header);
        EXPECT_EQ(length.value_or(0), c.contentLength) << '"' << c.header << '"';
        EXPECT_EQ(ProgressMaximum(length), c.maximum) << '"' << c.header << '"';
    }
    // The table writes both a declared 0 and a missing length as 0. These two lines tell them
    // apart on the optional itself, and ProgressMaximum depends on the difference: 0 for the one,
    // 2000 for the other.
    EXPECT_FALSE(ParseContentLength("0x10").has_value());
    EXPECT_TRUE(ParseContentLength("0").has_value());
}

TEST(Transfer, ProgressBeyondTheIntRangeIsScaledNeverWrapped)
{
    const uint64_t largest = INT_MAX;
    const uint64_t huge = 4724464024u; // 4294967295 x 1.1
    // Up to INT_MAX the figures pass unchanged. Above it, maximum and position are divided by the
    // same whole number, and the fraction is dropped. For huge, half is 2362232012 and still too
    // large, so a third is taken: 1574821341, with position 4294967295 shown as 1431655765.
    const struct {
        uint64_t maximum;
        uint64_t position;
        ProgressBarRange shown;
    } cases[] = {
        { 1100, 0, { 1100, 0 } },
        { 1100, 357, { 1100, 357 } },
        { 100, 357, { 100, 100 } }, // above the maximum: full
        { 2000, 2000, { 2000, 2000 } },
        { 0, 0, { 1, 0 } }, // an empty bar, not Qt's busy indicator
        { largest, largest, { INT_MAX, INT_MAX } },
        { largest + 1, 0, { 1 << 30, 0 } },
        { largest + 1, largest + 1, { 1 << 30, 1 << 30 } },
        { huge, 0, { 1574821341, 0 } },
        { huge, huge / 2, { 1574821341, 787410670 } },
        { huge, huge, { 1574821341, 1574821341 } },
        { huge, 4294967295u, { 1574821341, 1431655765 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleProgress(c.maximum, c.position), c.shown) << c.maximum << " " << c.position;
}

TEST(Transfer, PlainSizeFromTheLastFourBytes)
{
    // The trailer's last four bytes hold the length with the lowest byte first, so 00 28 00 00 is
    // 0x2800, or 10240. The explicit count of 4 is needed because a string built from the bare
    // literal would end at its first NUL.
    const std::string body = std::string("\x1f\x8b body") + std::string("\x00\x28\x00\x00", 4);
    const auto length = static_cast<uint32_t>(body.size());
    EXPECT_EQ(PlainSizeFromTrailer(body, length), 10240u);
    EXPECT_EQ(PlainSizeFromTrailer("xx\xff\xff\xff\xff", 6), 4294967295u);
    EXPECT_EQ(PlainSizeFromTrailer("\x01\x02\x03\x04", 4), 0x04030201u);
    EXPECT_FALSE(PlainSizeFromTrailer(body, 0).has_value()); // no declared length
    EXPECT_FALSE(PlainSizeFromTrailer("abc", 3).has_value()); // no trailer
    // Four bytes would be enough for a trailer, but one of the five declared is missing, so the
    // last bytes at hand need not be the trailer.
    EXPECT_FALSE(PlainSizeFromTrailer("abcd", 5).has_value()); // shorter than declared
}

TEST(Transfer, OneDecimalRoundsHalfUpOnTheDecimalDigits)
{
    // Rounding works on the digits as the number is written, not on its binary value: 1.45 is
    // stored slightly below 1.45, and printf would show 1.4. Halves go away from zero, so -1.45
    // gives -1.5, and a result of zero loses its minus sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "0.0" },
        { 0.25, "0.3" },
        { 1.45, "1.5" }, // 1.4499999999999999556 in binary
        { 0.35, "0.4" },
        { 2.45, "2.5" },
        { 0.05, "0.1" },
        { 0.04, "0.0" },
        { 0.2, "0.2" },
        { 2.9296875, "2.9" },
        { 9.96, "10.0" },
        { 99.95, "100.0" },
        { 10.0, "10.0" },
        { 4194303.9990234375, "4194304.0" },
        { 123456789012.25, "123456789012.3" },
        { 1e20, "100000000000000000000.0" },
        { 1e-20, "0.0" },
        { -1.45, "-1.5" },
        { -0.01, "0.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatOneDecimal(c.value, '.'), c.text) << c.value;
    EXPECT_EQ(FormatOneDecimal(1.45, ','), "1,5");
}

TEST(Transfer, StatusLine)
{
    // The cost is worked out from sizes already rounded to one decimal. 3000 bytes are 2.9296875
    // kB, shown as 2.9, and at price 2 the cost is 2.9 x 2 = 5.8; the unrounded size would give
    // 5.9. For that rounding a tie goes to the even digit, while the displayed size rounds half
    // up, so 256 bytes show as 0.3 but cost 0.2 at price 1.
    const struct {
        uint32_t received;
        uint32_t plain;
        double price;
        char separator;
        const char* line;
    } cases[] = {
        { 3000, 10240, 2, '.', "Kb 2.9/10.0 cost 5.8/20.0" },
        { 3000, 10240, 0, '.', "Kb 2.9/10.0" },
        { 3000, 10240, -1, '.', "Kb 2.9/10.0" }, // a negative price shows no cost
        { 256, 1024, 1, '.', "Kb 0.3/1.0 cost 0.2/1.0" }, // 0.25 kB: half up, r half to even
        { 1024, 1024, 1.45, '.', "Kb 1.0/1.0 cost 1.5/1.5" },
        { 3584, 1536, 1, '.', "Kb 3.5/1.5 cost 3.5/1.5" }, // r of 35 and 15: no ties
        { 2560, 2560 * 3, 0.5, '.', "Kb 2.5/7.5 cost 1.3/3.8" }, // 1.25 and 3.75: half up
        { 100, 4294967295u, 0, '.', "Kb 0.1/4194304.0" },
        { 100, 4294967295u, 1, '.', "Kb 0.1/4194304.0 cost 0.1/4194304.0" },
        { 0, 0, 0, '.', "Kb 0.0/0.0" },
        { 3000, 10240, 2, ',', "Kb 2,9/10,0 cost 5,8/20,0" },
        { 256, 1024, 1.5, ',', "Kb 0,3/1,0 cost 0,3/1,5" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusLine(c.received, c.plain, c.price, c.separator), c.line)
            << c.received << " " << c.plain << " " << c.price;
}

} // namespace
