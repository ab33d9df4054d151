/*
 * Checks the conversions between UTF-8, the one-byte Windows-1252 code page and UTF-16, mostly by
 * running tables of input and expected output through them. Two rules recur for the code page: a
 * well-formed character that it does not hold becomes one "?", while malformed UTF-8 becomes one
 * "?" for each bad byte. AnsiPath and ValidUtf8 stay in UTF-8 and differ in what they replace:
 * AnsiPath also drops characters outside the code page, ValidUtf8 only malformed bytes. Towards
 * UTF-16 the replacement is U+FFFD instead.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform;

TEST(CodePage, EveryByteRoundTripsThroughUtf8)
{
    std::string all;
    // The counter is an int, because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string utf8 = AnsiToUtf8(all);
    EXPECT_EQ(Utf8ToAnsi(utf8), all);
    // Each character here came from the code page, so AnsiPath has nothing to replace.
    EXPECT_EQ(AnsiPath(utf8), utf8);
}

struct ByteCase {
    unsigned char byte;
    const char* utf8;
};

class CodePageBytes : public ::testing::TestWithParam<ByteCase> { };

TEST_P(CodePageBytes, MapsBothWays)
{
    const ByteCase& c = GetParam();
    const std::string ansi(1, static_cast<char>(c.byte));
    EXPECT_EQ(AnsiToUtf8(ansi), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), ansi);
}

// The values sit at the edges of the mapping: 0x7F is the last ASCII byte, 0x80 the first remapped
// one, and from 0xA0 on byte and code point are equal. The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// have no character in Windows-1252 and map to the control of the same number, which is what lets
// all 256 bytes round trip.
INSTANTIATE_TEST_SUITE_P(Windows1252, CodePageBytes,
    ::testing::Values(ByteCase { 'A', "A" }, ByteCase { 0x7F, "\x7F" }, ByteCase { 0x80, "\u20AC" },
        ByteCase { 0x81, "\xC2\x81" }, ByteCase { 0x8D, "\xC2\x8D" }, ByteCase { 0x8F, "\xC2\x8F" },
        ByteCase { 0x90, "\xC2\x90" }, ByteCase { 0x9D, "\xC2\x9D" }, ByteCase { 0x83, "\u0192" },
        ByteCase { 0x92, "\u2019" }, ByteCase { 0x96, "\u2013" }, ByteCase { 0x99, "\u2122" },
        ByteCase { 0x9F, "\u0178" }, ByteCase { 0xA0, "\u00A0" }, ByteCase { 0xE9, "\u00E9" },
        ByteCase { 0xFF, "\u00FF" }));

TEST(CodePage, NulByteIsKept)
{
    // Built with a length, since a literal "\0" passed as a C string would end at once and give an
    // empty string.
    const std::string nul(1, '\0');
    EXPECT_EQ(AnsiToUtf8(nul), nul);
    EXPECT_EQ(Utf8ToAnsi(nul), nul);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ToAnsiCase {
    const char* name;
    std::string utf8;
    std::string ansi;
};

class CodePageToAnsi : public ::testing::TestWithParam<ToAnsiCase> { };

TEST_P(CodePageToAnsi, Converts)
{
    EXPECT_EQ(Utf8ToAnsi(GetParam().utf8), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePageToAnsi,
    ::testing::Values(ToAnsiCase { "Empty", "", "" },
        ToAnsiCase { "Mixed", "Caf\u00E9 \u20AC5",
            "Caf\xE9 \x80"
            "5" },
        ToAnsiCase { "OutsideCodePage", "a\u65E5\u672Cb", "a??b" },
        ToAnsiCase { "AstralCharacter", "x\U0001F600y", "x?y" },
        // C1 controls that the code page assigns to other characters are not held.
        ToAnsiCase { "UnheldControl", "\xC2\x80\xC2\x82", "??" },
        ToAnsiCase { "LoneLeadByte",
            "\xE9"
            "A",
            "?A" },
        ToAnsiCase { "StrayContinuation",
            "\x80"
            "A",
            "?A" },
        ToAnsiCase { "TruncatedAtEnd", "A\xE2\x82", "A??" },
        ToAnsiCase { "TruncatedBeforeAscii",
            "\xE2\x82"
            "A",
            "??A" },
        ToAnsiCase { "Overlong", "\xC0\xAF\xE0\x80\xAF", "?????" },
        ToAnsiCase { "Surrogate", "\xED\xA0\x80", "???" },
        ToAnsiCase { "AboveUnicode", "\xF4\x90\x80\x80", "????" },
        ToAnsiCase { "InvalidLead", "\xFF\xFE", "??" }),
    [](const auto& info) { return std::string(info.param.name); });

// A character at every place of a plain frame longer than two words of eight bytes,
// and at its end, converts as it does on its own, wherever it falls against the
// steps in which runs of ASCII are found.
TEST(CodePage, ConversionsAgreeAtEveryOffset)
{
    const std::string frame = "abcdefghijklmnopqrstuvwxyz";
    // Each pair is the UTF-8 input and the bytes expected for it: held characters of two and three
    // bytes, a neighbouring pair, characters not held, and malformed sequences.
    const std::pair<std::string, std::string> pieces[] = { { "\u00E9", "\xE9" }, { "\u20AC", "\x80" },
        { "\xC2\x81", "\x81" }, { "\u00E9\u00E8", "\xE9\xE8" }, { "\u65E5", "?" }, { "\U0001F600", "?" },
        { "\xE9", "?" }, { "\xE2\x82", "??" } };
    // Runs up to and including 26, the frame's size, so the piece also stands before all of the
    // text and after all of it.
    for (std::size_t at = 0; at <= frame.size(); ++at) {
        const std::string before = frame.substr(0, at);
        const std::string after = frame.substr(at);
        for (const auto& [utf8, ansi] : pieces) {
            EXPECT_EQ(Utf8ToAnsi(before + utf8 + after), before + ansi + after) << utf8 << " at " << at;
            EXPECT_EQ(Utf8ToAnsi(before + utf8), before + ansi) << utf8 << " at the end after " << at;
        }
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string byte(1, static_cast<char>(b));
            // The expected form is the byte converted alone, so this loop tests only the position;
            // the mapping itself is covered by the byte cases above.
            const std::string form = AnsiToUtf8(byte);
            EXPECT_EQ(AnsiToUtf8(before + byte + after), before + form + after) << b << " at " << at;
        }
    }
}

TEST(CodePage, AnsiPathReplacesWhatTheDeviceCannotName)
{
    EXPECT_EQ(AnsiPath("C:\\Dati\\Caf\u00E9 \u65E5.lng"), "C:\\Dati\\Caf\u00E9 ?.lng");
    // A lone \xE9 is the code page's byte for é but not valid UTF-8, so it is replaced; the input
    // is taken as UTF-8 only.
    EXPECT_EQ(AnsiPath("\u20AC\xE9"), "\u20AC?");
}

TEST(CodePage, ValidUtf8KeepsEveryCharacterAndReplacesMalformedBytes)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Il Post", "Il Post" }, // ASCII
        { "Caff\xc3\xa8 \xe2\x82\xac", "Caff\xc3\xa8 \xe2\x82\xac" }, // in the code page
        { "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d" }, // Hebrew, kept
        { "\xce\xa9 \xd0\x96 \xf0\x9f\x98\x80",
            "\xce\xa9 \xd0\x96 \xf0\x9f\x98\x80" }, // Greek, Cyrillic, emoji
        { "a\xff!", "a?!" }, // no UTF-8 lead byte
        { "\xe2\x82", "??" }, // cut short: each byte of the sequence
        { "\xe2\x82x", "??x" }, // cut short before another character
        { "\xc0\xaf", "??" }, // overlong
        { "\xed\xa0\x80", "???" }, // a surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidUtf8(c.text), c.expected) << c.text;
    // Malformed bytes become what the code page makes of them.
    for (const char* text :
        { "a\xff!", "\xe2\x82x", "\xc0\xaf", "\xed\xa0\x80", "Caff\xc3\xa8 \xe2\x82\xac" })
        EXPECT_EQ(ValidUtf8(text), AnsiPath(text)) << text;
}

TEST(CodePage, Utf16RoundTrip)
{
    // The last character lies above U+FFFF, so the round trip also covers a surrogate pair.
    const std::string text = "Quorva \u00E9\u20AC\u65E5\U0001F600";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"Quorva \u00E9\u20AC\u65E5\U0001F600");
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(CodePage, MalformedUtf8GivesReplacementCharacter)
{
    EXPECT_EQ(Utf8ToUtf16("a\xE9z"), u"a\uFFFDz");
    EXPECT_EQ(Utf8ToUtf16("a\xE2\x82"), u"a\uFFFD");
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(CodePage, UnpairedSurrogatesGiveReplacementCharacter)
{
    const std::u16string lowFirst { u'a', static_cast<char16_t>(0xDC00), u'b' };
    const std::u16string highAtEnd { u'a', static_cast<char16_t>(0xD83D) };
    const std::u16string highThenText { static_cast<char16_t>(0xD83D), u'b' };
    EXPECT_EQ(Utf16ToUtf8(lowFirst),
        "a\uFFFD"
        "b");
    EXPECT_EQ(Utf16ToUtf8(highAtEnd), "a\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(highThenText),
        "\uFFFD"
        "b");
}
