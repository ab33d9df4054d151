// The controls as the forms rely on them: text boxes keep CR LF line ends, lists report
// a click on every tap of an entry and on key moves but not when the program selects,
// picture buttons report press, release and click.

#include "gui_support.h"

#include "platform/controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testing_support::Tap;

TEST(Memo, TextKeepsCrLfLineEnds)
{
    struct Case {
        const char* given;
        const char* read;
    };
    for (const Case& c :
        { Case { "a\r\nb\r\n", "a\r\nb\r\n" }, Case { "a\nb", "a\r\nb" }, Case { "a\rb", "a\r\nb" },
            Case { "", "" }, Case { "\xC3\xA8 gi\xC3\xA0", "\xC3\xA8 gi\xC3\xA0" },
            // No-break spaces, tabs and a line separator stay as they are.
            Case { "10\xC2\xA0\xE2\x82\xAC\r\n\xC2\xA0", "10\xC2\xA0\xE2\x82\xAC\r\n\xC2\xA0" },
            Case { "a\tb\xE2\x80\xA8"
                   "c\r\n\r\n",
                "a\tb\xE2\x80\xA8"
                "c\r\n\r\n" } }) {
        platform::TMemo memo;
        memo.SetText(c.given);
        EXPECT_EQ(memo.Text(), c.read) << c.given;
    }
}

TEST(Memo, LineScrollMovesByLinesAndStopsAtTheEnds)
{
    platform::TMemo memo;
    memo.resize(200, 100);
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    memo.SetText(text);
    memo.show();
    memo.SetSelStart(1);
    QScrollBar* bar = memo.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 0);
    memo.LineScroll(-2);
    EXPECT_EQ(bar->value(), 0);
    memo.LineScroll(2);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(memo.SelStart(), 1);
    memo.LineScroll(1000);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Text of n characters without a blank, of varied letters.
std::string Word(std::size_t n)
{
    std::string word;
    for (std::size_t i = 0; i < n; ++i)
        word += static_cast<char>('a' + (i * 7) % 26);
    return word;
}

// A read-only box with a long line holds it in several blocks, and still hands back
// the text as it was set: its text, the caret positions and a copied selection.
TEST(Memo, ALongLineReadsBackAsItWasSet)
{
    constexpr std::size_t kBlock = platform::TMemo::kLongestBlock;
    const std::string pair = "ð"; // one character, two UTF-16 units
    std::string prose;
    while (prose.size() < 3 * kBlock)
        prose += "parole brevi ";
    struct Case {
        const char* name;
        std::string text;
        bool readOnly;
        int blocks;
    };
    const std::vector<Case> cases = {
        { "a word of three blocks and a bit", Word(3 * kBlock + 5), true, 4 },
        { "a line of exactly one block", Word(kBlock), true, 1 },
        { "a surrogate pair where a block would end",
            Word(kBlock - 1) + pair + Word(kBlock), true, 3 },
        { "prose split after blanks", prose, true, 4 },
        { "short lines around a long word", "Titolo\r\n=============\r\n" + Word(2 * kBlock + 1) + "\r\nfine",
            true, 6 },
        { "an editable box keeps one block", Word(3 * kBlock), false, 1 },
    };
    for (const Case& c : cases) {
        platform::TMemo memo;
        memo.setReadOnly(c.readOnly);
        memo.SetText(c.text);
        EXPECT_EQ(memo.Text(), c.text) << c.name;
        EXPECT_EQ(memo.document()->blockCount(), c.blocks) << c.name;
        for (QTextBlock block = memo.document()->begin(); c.readOnly && block.isValid(); block = block.next()) {
            EXPECT_LE(block.length() - 1, static_cast<int>(kBlock)) << c.name;
            const QString shown = block.text();
            if (c.name == cases[3].name && block.next().isValid()) {
                EXPECT_TRUE(shown.endsWith(QLatin1Char(' '))) << c.name << ": " << block.blockNumber();
            }
            if (!shown.isEmpty()) {
                EXPECT_FALSE(shown.front().isLowSurrogate()) << c.name;
            }
        }
        // Positions of the text (a line end is one), including both sides of every
        // added break.
        QString expected = QString::fromStdString(c.text);
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const int length = static_cast<int>(expected.size());
        for (const int position : { 0, 1, length / 3, length / 2, length - 1, length }) {
            memo.SetSelStart(position);
            EXPECT_EQ(memo.SelStart(), position) << c.name;
        }
        for (int position = static_cast<int>(kBlock) - 3; position <= static_cast<int>(kBlock) + 3; ++position) {
            if (c.text.find(pair) != std::string::npos)
                break; // no caret between the two halves of a pair
            memo.SetSelStart(position);
            EXPECT_EQ(memo.SelStart(), std::min(position, length)) << c.name;
        }
        memo.SetSelStart(length + 10);
        EXPECT_EQ(memo.SelStart(), length) << c.name;
        // A copied selection across the whole text is the text as set.
        memo.selectAll();
        memo.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), expected) << c.name;
    }
}

// Ordinary text wraps at its blanks; a word longer than the box breaks where its lines
// end, every line within the box.
TEST(Memo, LinesWrapAtBlanksAndALongWordBreaksAtTheEdge)
{
    platform::TMemo memo;
    memo.setReadOnly(true);
    memo.resize(200, 100);
    memo.show();
    const std::string prose = "Il treno delle sette parte dal binario tre con venti minuti di ritardo oggi";
    memo.SetText(prose + "\r\n" + Word(400));
    QApplication::processEvents();
    const int width = memo.viewport()->width();

    const QTextBlock first = memo.document()->begin();
    QTextLayout* layout = first.layout();
    ASSERT_GT(layout->lineCount(), 1);
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        EXPECT_EQ(first.text()[line.textStart() + line.textLength() - 1], QLatin1Char(' ')) << "line " << i;
        EXPECT_LE(line.naturalTextWidth(), width);
    }
    const QTextBlock word = first.next();
    ASSERT_GT(word.layout()->lineCount(), 3);
    for (int i = 0; i < word.layout()->lineCount(); ++i)
        EXPECT_LE(word.layout()->lineAt(i).naturalTextWidth(), width) << "line " << i;
}

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list_.resize(200, 130);
        list_.SetOnMeasureItem([](int, int& height) { height = 40; });
        list_.SetItems({"one", "two", "three"});
        QObject::connect(&list_, &platform::TListBox::Click, [this] { clicks_.push_back(list_.ItemIndex()); });
        list_.show();
    }
    platform::TListBox list_;
    std::vector<int> clicks_;
};

TEST_F(ListBoxTest, EveryTapOnAnEntryIsAClickAlsoOnTheSelectedOne)
{
    EXPECT_EQ(list_.RowHeight(), 40);
    EXPECT_EQ(list_.visualItemRect(list_.item(1)).height(), 40);
    Tap(list_.viewport(), list_.visualItemRect(list_.item(1)).center());
    Tap(list_.viewport(), list_.visualItemRect(list_.item(1)).center());
    Tap(list_.viewport(), list_.visualItemRect(list_.item(0)).center());
    EXPECT_EQ(clicks_, (std::vector<int>{1, 1, 0}));
}

TEST_F(ListBoxTest, SelectingFromTheProgramIsNoClickAndAnEmptyListSelectsNothing)
{
    list_.SetItemIndex(2);
    EXPECT_EQ(list_.ItemIndex(), 2);
    list_.SetItemIndex(-1);
    EXPECT_EQ(list_.ItemIndex(), -1);
    EXPECT_TRUE(clicks_.empty());

    list_.ClearItems();
    list_.SetItemIndex(0);
    EXPECT_EQ(list_.ItemIndex(), -1);
}

TEST_F(ListBoxTest, MovingWithTheKeysIsAClick)
{
    list_.setFocus();
    list_.SetItemIndex(0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&list_, &down);
    EXPECT_EQ(clicks_, (std::vector<int>{1}));
}

// One line of text drawn by the canvas into an image of the given size.
QImage TextRectImage(const std::string& text, QRect rect, QPoint from)
{
    QImage image(120, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::TCanvas canvas(painter);
    canvas.SetFontHeight(-13);
    canvas.SetFontColor(0);
    canvas.TextRect(rect, from.x(), from.y(), text);
    return image;
}

TEST(Canvas, TextRectDrawsOneLineCutAtTheRectangle)
{
    const QRect rect(10, 5, 100, 20);
    // "&" is an ordinary character: the text looks as QPainter draws it.
    QImage expected(120, 30, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        QFont font;
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setClipRect(QRect(20, 6, 90, 19));
        painter.drawText(QPoint(20, 6 + QFontMetrics(font, &expected).ascent()), QStringLiteral("A&B & C"));
    }
    EXPECT_EQ(TextRectImage("A&B & C", rect, { 20, 6 }), expected);

    // A text far longer than the rectangle draws the same pixels as its start, and
    // nothing outside the rectangle.
    std::string start;
    for (int i = 0; i < 20; ++i)
        start += "Новости и ";
    std::string huge = start;
    while (huge.size() < 4'000'000)
        huge += huge;
    const QImage drawn = TextRectImage(huge, rect, { 12, 5 });
    EXPECT_EQ(drawn, TextRectImage(start, rect, { 12, 5 }));
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (!rect.contains(x, y)) {
                ASSERT_EQ(drawn.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
    // A starting point outside the rectangle draws nothing.
    QImage blank(120, 30, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(TextRectImage("text", rect, { 111, 5 }), blank);
}

TEST(Image, PressReleaseAndClickInsideOnly)
{
    platform::TImage image;
    image.resize(58, 58);
    std::vector<std::string> events;
    QObject::connect(&image, &platform::TImage::MouseDown, [&] { events.push_back("down"); });
    QObject::connect(&image, &platform::TImage::MouseUp, [&] { events.push_back("up"); });
    QObject::connect(&image, &platform::TImage::Click, [&] { events.push_back("click"); });
    Tap(&image, QPoint(10, 10));
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up", "click"}));

    events.clear();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&image, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&image, &release);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up"}));

    QImage picture(57, 57, QImage::Format_RGB32);
    picture.fill(Qt::red);
    image.AssignPicture(picture);
    picture.fill(Qt::blue);
    EXPECT_EQ(image.Picture().pixelColor(0, 0), QColor(Qt::red)) << "the control keeps its own copy";
}

} // namespace
