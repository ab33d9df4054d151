// The text of owner-drawn rows: how a text is laid out into the lines of a rectangle
// for each format flag, checked with a font of fixed width, and how the lines reach
// the canvas.

#include "platform/controls.h"
#include "platform/drawtext.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of TextLine; in the unnamed namespace below, failures would not print through it. The quotes
// make leading and trailing blanks visible: Line("File", { 0 }) prints as "File" underlined 0.
void PrintTo(const TextLine& line, std::ostream* out)
{
    *out << '"' << line.text.toStdString() << '"';
    if (!line.underlined.empty()) {
        *out << " underlined";
        for (const int at : line.underlined)
            *out << ' ' << at;
    }
}
} // namespace platform

namespace {

using platform::LayoutText;
using platform::TextLine;
using platform::TextMeasure;

// Every code unit 6 pixels wide, lines 14 pixels apart.
constexpr int kCharWidth = 6;
// The height of 35 used in many cases holds two whole lines (28 pixels) and leaves 7 pixels for a
// partly visible third, which is where the formats differ.
constexpr int kLineHeight = 14;
// Width grows strictly with the number of code units, so the expected lines can be counted by
// hand: 60 pixels hold ten characters, 36 hold six and 24 hold four, with the three dots of an
// ellipsis taking 18.
const TextMeasure kFixed { [](const QString& run) { return kCharWidth * static_cast<int>(run.size()); },
    kLineHeight };

// The titles list's format and the feed-choice list's format.
constexpr unsigned kTitles = 0x4A010;
// In the cases below this format still lays out a partly visible last line and puts the ellipsis
// there, while kTitles stops at the last whole line.
constexpr unsigned kFeeds = 0x8010;
// Word breaks alone, with no ellipsis; single cases add further flags to it.
constexpr unsigned kWrap = platform::DT_WORDBREAK;

// The positions index the text as laid out, from 0, after the prefixes are taken out and the lines
// are split: "&&&x" becomes "&x" with position 1, and the marked c of "ab &cd" is position 0 of
// its own line.
TextLine Line(const char* text, std::vector<int> underlined = {})
{
    return { QString::fromUtf8(text), std::move(underlined) };
}

// One row of the table: width and height are the rectangle in pixels, and the number of expected
// lines also fixes the expected layout height.
struct LayoutCase {
    const char* name;
    const char* text;
    int width;
    int height;
    unsigned format;
    std::vector<TextLine> lines;
};

TEST(LayoutText, LaysTextOutByTheFormatFlags)
{
    using namespace platform;
    // In the long title case, "aaa bbb ccc" would need 11 characters of the 10 that fit, so the
    // first line ends after bbb. The second is the last whole line in 35 pixels and text remains:
    // "ccc ddd" plus three dots makes exactly 10. With "cccc dddd" the dots would make 12, so two
    // characters go and "cccc dd..." remains.
    const std::vector<LayoutCase> cases = {
        { "words that fit stay on one line", "one two", 100, 35, kTitles, { Line("one two") } },
        { "lines break between words", "alpha beta gamma", 60, 100, kWrap,
            { Line("alpha beta"), Line("gamma") } },
        { "blanks at a break are dropped", "alpha   beta", 36, 100, kWrap, { Line("alpha"), Line("beta") } },
        { "a long title keeps the whole lines that fit and ends with an ellipsis", "aaa bbb ccc ddd eee fff",
            60, 35, kTitles, { Line("aaa bbb"), Line("ccc ddd...") } },
        { "the last visible line is cut so that the ellipsis fits", "aaa bbb cccc dddd eee", 60, 35, kTitles,
            { Line("aaa bbb"), Line("cccc dd...") } },
        { "text that fits exactly gets no ellipsis", "aaa bbb ccc ddd", 60, 35, kTitles,
            { Line("aaa bbb"), Line("ccc ddd") } },
        { "an edit control leaves out a partly visible last line", "aaa bbb ccc", 24, 35,
            kWrap | DT_EDITCONTROL, { Line("aaa"), Line("bbb") } },
        { "otherwise a partly visible line is laid out", "aaa bbb ccc", 24, 35, kWrap,
            { Line("aaa"), Line("bbb"), Line("ccc") } },
        { "the end ellipsis goes on the partly visible line", "aaa bbb ccc ddd", 24, 35, kFeeds,
            { Line("aaa"), Line("bbb"), Line("c...") } },
        { "an overlong word breaks at the character that no longer fits", "abcdefghijklmnop", 60, 100, kWrap,
            { Line("abcdefghij"), Line("klmnop") } },
        { "an overlong word starts a line of its own first", "ab abcdefghijklmnop cd", 60, 100, kWrap,
            { Line("ab"), Line("abcdefghij"), Line("klmnop cd") } },
        { "with the word ellipsis an overlong word is cut", "ab abcdefghijklmnop cd", 60, 100,
            kWrap | DT_WORD_ELLIPSIS, { Line("ab"), Line("abcdefg..."), Line("cd") } },
        { "a single overlong title word", "Supercalifragilistichespiralidoso", 60, 35, kTitles,
            { Line("Superca...") } },
        { "a rectangle lower than one line shows nothing", "abc", 60, 10, kTitles, {} },
        { "empty text has no lines", "", 60, 35, kTitles, {} },
        { "empty text without flags has no lines", "", 60, 35, 0, {} },
        { "CR LF, LF and CR end lines; a final break adds none", "a\r\nb\nc\rd\r\n", 60, 100, kWrap,
            { Line("a"), Line("b"), Line("c"), Line("d") } },
        { "an empty line between breaks stays", "a\r\n\r\nb", 60, 100, kWrap,
            { Line("a"), Line(""), Line("b") } },
        { "without word breaks lines end only at breaks", "aaa bbb ccc\nd", 24, 100, 0,
            { Line("aaa bbb ccc"), Line("d") } },
        { "a single line ignores breaks", "aaa\r\nbbb", 24, 100, DT_SINGLELINE | kWrap,
            { Line("aaa\r\nbbb") } },
        { "a single line that is too wide ends with an ellipsis", "aaa bbb", 36, 100,
            DT_SINGLELINE | DT_END_ELLIPSIS, { Line("aaa...") } },
        { "a prefix underlines the next character", "&File", 60, 100, kWrap, { Line("File", { 0 }) } },
        { "a doubled prefix is an ampersand", "a&&b", 60, 100, kWrap, { Line("a&b") } },
        { "a doubled prefix before a marked character", "&&&x", 60, 100, kWrap, { Line("&x", { 1 }) } },
        { "a lone prefix at the end is dropped", "a&", 60, 100, kWrap, { Line("a") } },
        { "without prefixes an ampersand is ordinary", "&x && y", 60, 100, kWrap | DT_NOPREFIX,
            { Line("&x && y") } },
        { "the underline moves with its character to the next line", "ab &cd", 24, 100, kWrap,
            { Line("ab"), Line("cd", { 0 }) } },
        { "an underline cut away by the ellipsis is gone", "&abcdefgh&ij", 36, 100,
            DT_SINGLELINE | DT_END_ELLIPSIS, { Line("abc...", { 0 }) } },
    };
    for (const LayoutCase& c : cases) {
        const platform::TextLayout layout
            = LayoutText(QString::fromUtf8(c.text), c.width, c.height, kFixed, c.format);
        // EXPECT rather than ASSERT, so one failing row does not hide those after it; the name
        // tells which row failed.
        EXPECT_EQ(layout.lines, c.lines) << c.name;
        // The height counts whole lines even where the last one passes the rectangle: three lines
        // give 42 in a height of 35, and no lines give 0.
        EXPECT_EQ(layout.height, kLineHeight * static_cast<int>(c.lines.size())) << c.name;
    }
}

// The height of 1000 holds 71 lines, more than this text needs even at three characters a line, so
// here only the width can force a cut.
TEST(LayoutText, EveryLaidOutLineFitsItsWidth)
{
    // Whatever the text, with word breaks every line fits; the cut ones by their ellipsis.
    const QString text
        = QStringLiteral("Il governo approva la legge di bilancio dopo una lunga notte di trattative "
                         "in parlamento: precisazioniprecisazioniprecisazioni e altro");
    // 18 pixels is just the width of the ellipsis, the tightest case; 97 and 160 are no multiples
    // of 6, so they leave a remainder that no character may use.
    for (const int width : { 18, 30, 60, 97, 160 }) {
        for (const unsigned format : { kTitles, kFeeds, kWrap }) {
            const platform::TextLayout layout = LayoutText(text, width, 1000, kFixed, format);
            // Without lines the loop below would check nothing and the test would pass.
            ASSERT_FALSE(layout.lines.empty());
            for (const TextLine& line : layout.lines)
                EXPECT_LE(kFixed.width(line.text), width) << line.text.toStdString() << " at " << width;
        }
    }
}

TEST(LayoutText, AnOverlongTextIsMeasuredOnlyAsFarAsItShows)
{
    // A row shows two or three lines, whatever the length of its text: a feed may carry
    // a title of thousands of characters without a blank, or a very long one with
    // blanks, and the list is repainted row by row while the user scrolls it. The work
    // of laying such a text out stays that of the few lines that show.
    struct Case {
        const char* name;
        QString text;
        unsigned format;
        std::vector<TextLine> lines;
    };
    // 200,000 characters with a blank after every fourth, so there are break positions all along
    // the text.
    QString manyWords;
    for (int i = 0; i < 40000; ++i)
        manyWords += QStringLiteral("abcd ");
    const std::vector<Case> cases = {
        { "one overlong word, titles", QString(20000, QLatin1Char('x')), kTitles, { Line("xxxxxxx...") } },
        { "one overlong word, feeds", QString(2000, QLatin1Char('x')), kFeeds,
            { Line("xxxxxxxxxx"), Line("xxxxxxxxxx"), Line("xxxxxxx...") } },
        { "very many words, titles", manyWords, kTitles, { Line("abcd abcd"), Line("abcd ab...") } },
        { "very many words, feeds", manyWords, kFeeds,
            { Line("abcd abcd"), Line("abcd abcd"), Line("abcd ab...") } },
    };
    for (const Case& c : cases) {
        long long calls = 0;
        long long measured = 0;
        // Gives the same widths as kFixed while counting the calls and the characters passed in.
        // The counters are declared inside the loop, so each case starts from zero.
        const TextMeasure counting { [&](const QString& run) {
                                        ++calls;
                                        measured += run.size();
                                        return kFixed.width(run);
                                    },
            kLineHeight };
        const platform::TextLayout layout = LayoutText(c.text, 60, 35, counting, c.format);
        EXPECT_EQ(layout.lines, c.lines) << c.name;
        // Trying the 20,000 characters of the overlong word one by one would already pass this
        // bound a hundredfold.
        EXPECT_LT(calls, 200) << c.name;
        // The bound leaves room to measure the whole text a few times, but not to measure ever
        // longer beginnings of it: for 2,000 characters it is 18,000, while measuring every
        // beginning once would add up to about two million.
        EXPECT_LT(measured, 4 * c.text.size() + 10000) << c.name;
    }
}

// Drawing on a canvas with a real font.
class DrawTextTest : public ::testing::Test {
protected:
    static constexpr QRgb kBackground = 0xFF00FFFF; // cyan, to show that no background is painted

    // A QImage made from a size alone has undefined pixels, so the fill is needed before any
    // comparison with the background.
    void SetUp() override { image_.fill(kBackground); }

    // The painter is local, so painting on the image has ended by the time a test reads its pixels
    // or fills it again. Returns the height that DrawTextW reports.
    int Draw(const QString& text, const QRect& rect, unsigned format)
    {
        QPainter painter(&image_);
        platform::TCanvas canvas(painter);
        canvas.SetFontHeight(-12);
        canvas.SetFontName(QStringLiteral("MS Sans Serif"));
        // The canvas takes red in the lowest byte, unlike the QRgb of kBackground, where the
        // lowest byte is blue.
        canvas.SetFontColor(0x0000FF); // red
        // Kept so that the tests take their metrics from the very font that was drawn with,
        // whatever font the system puts in place of the named one.
        font_ = canvas.Font();
        return platform::DrawTextW(canvas, text, rect, format);
    }

    // Rows of pixels that the text has coloured.
    std::vector<int> InkedRows() const
    {
        // Filled from the top down with each row at most once, so front() is the highest inked row
        // and back() the lowest.
        std::vector<int> rows;
        for (int y = 0; y < image_.height(); ++y) {
            for (int x = 0; x < image_.width(); ++x) {
                if (image_.pixel(x, y) != kBackground) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    }

    // Format_RGB32 reads back with alpha 0xFF, which lets pixels be compared directly with
    // kBackground.
    QImage image_ { 200, 100, QImage::Format_RGB32 };
    QFont font_;
};

TEST_F(DrawTextTest, DrawsInTheFontColourInsideTheRectangleOnly)
{
    const QRect rect(20, 10, 120, 35);
    const QString text
        = QStringLiteral("The quick brown fox jumps over the lazy dog again and again and again");
    const int height = Draw(text, rect, kTitles);

    const QFontMetrics metrics(font_, &image_);
    // Holds only while two lines of the font fit in 35 pixels and a third does not, since kTitles
    // leaves out a partly visible line.
    EXPECT_EQ(height, 2 * metrics.lineSpacing());
    bool fullyRed = false;
    for (int y = 0; y < image_.height(); ++y) {
        for (int x = 0; x < image_.width(); ++x) {
            if (image_.pixel(x, y) == kBackground)
                continue;
            EXPECT_TRUE(rect.contains(x, y)) << x << "," << y;
            // Red over cyan: each pixel lies between the two.
            const QColor pixel = image_.pixelColor(x, y);
            // An edge pixel covered by half has red near 128 and green near 127; the sum stays at
            // 255 for any coverage, and the 4 allows for rounding.
            EXPECT_NEAR(pixel.red() + pixel.green(), 255, 4) << x << "," << y;
            fullyRed = fullyRed || (pixel.red() > 240 && pixel.green() < 16 && pixel.blue() < 16);
        }
    }
    // The loop accepts faint pixels and skips untouched ones, so this is what proves that text was
    // drawn, and in the full colour.
    EXPECT_TRUE(fullyRed);
    // Below the two lines the rectangle keeps what was there.
    EXPECT_EQ(image_.pixel(rect.left() + 2, rect.top() + height + 2), kBackground);
}

TEST_F(DrawTextTest, APrefixDrawsAnUnderlineBelowTheBaseline)
{
    const QRect rect(10, 10, 100, 40);
    Draw(QStringLiteral("x"), rect, kWrap);
    const std::vector<int> plain = InkedRows();
    // Without a fresh background the rows of the first drawing would count as ink of the second.
    image_.fill(kBackground);
    Draw(QStringLiteral("&x"), rect, kWrap);
    const std::vector<int> marked = InkedRows();

    const QFontMetrics metrics(font_, &image_);
    const int baseline = rect.top() + metrics.ascent();
    // front() and back() on an empty vector are undefined, so the test has to stop here if nothing
    // was drawn.
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(marked.empty());
    EXPECT_LT(plain.back(), baseline + metrics.underlinePos()) << "an x has no descender";
    EXPECT_GE(marked.back(), baseline + metrics.underlinePos());
    // The same top row shows that the mark adds ink only further down and leaves the letter at its
    // height.
    EXPECT_EQ(marked.front(), plain.front());
}

TEST_F(DrawTextTest, EmptyTextDrawsNothing)
{
    EXPECT_EQ(Draw(QString(), QRect(0, 0, 100, 40), kTitles), 0);
    EXPECT_TRUE(InkedRows().empty());
}

} // namespace
