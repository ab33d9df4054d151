// The titles form: its layout on the work area, the owner-drawn title rows checked
// pixel by pixel, tapping titles, the full-text picture and the back picture.

#include "feed/feedfile.h"
#include "feed/rssitem.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "platform/boxes.h"
#include "platform/controls.h"
#include "platform/drawtext.h"
#include "platform/workarea.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <functional>
#include "gui_support.h"
#include "temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::Tap;
using testing_support::WorkAreaFor;

// A 32 x 14 icon whose every pixel differs from the others, so that its place shows.
QImage TestIcon()
{
    // Red runs from 200 to 231, green from 10 to 140 and blue from 255 down to 224. Column and row
    // can each be read off a pixel's colour, so an icon drawn one pixel off is noticed.
    QImage icon(32, 14, QImage::Format_RGB32);
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            icon.setPixel(x, y, qRgb(200 + x, 10 + 10 * y, 255 - x));
    }
    return icon;
}

// Full 32-bit values with the alpha byte at FF, because QImage::pixel returns opaque pixels that
// way for a Format_RGB32 image and the tests compare whole QRgb values.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Builds the three forms anew for each test and points the global form variables at them. The
// unique_ptr members own the forms and the globals merely refer to them, so a global has to be
// cleared whenever its owner is reset.
class TitlesFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override has to be in place before a form's FormCreateEvent runs, since the form
        // takes its layout from the work area at that moment.
        platform::SetWorkAreaOverride(WorkAreaFor(240, 210));
        SingleFeedBitmap = std::make_unique<QImage>(TestIcon());
        // The forms the titles form works with, created in the program's order.
        form2_ = std::make_unique<TForm2>();
        Form2 = form2_.get();
        // Also sets Form5, so the titles form exists before the full-text form is constructed.
        CreateTitlesForm();
        form6_ = std::make_unique<TForm6>();
        Form6 = form6_.get();
        form6_->FormCreateEvent();
    }

    void TearDown() override
    {
        // The feed-choice form goes first: it frees the feed items of the titles list.
        form2_.reset();
        Form2 = nullptr;
        form6_.reset();
        Form6 = nullptr;
        form5_.reset();
        Form5 = nullptr;
        SingleFeedBitmap.reset();
        // The override is global state. Left in place, it would change the layout of forms created
        // by later tests.
        platform::SetWorkAreaOverride(std::nullopt);
        // Fails when a message box was recorded during the test. The streamed front() is evaluated
        // only if the expectation fails, that is, when the list has an entry, so it is not called
        // on an empty one.
        EXPECT_TRUE(boxes_.Texts().empty()) << boxes_.Texts().front();
    }

    // Replaces the titles form and returns the new one. SetUp calls it once and the layout test
    // again for each work area; a reference from an earlier call dangles after the next call.
    TForm5& CreateTitlesForm()
    {
        // Destroys the old form before the new one is constructed. Assigning the new pointer alone
        // would leave both alive for a moment. Form5 is stale until it is set again below.
        form5_.reset();
        form5_ = std::make_unique<TForm5>();
        Form5 = form5_.get();
        form5_->FormCreateEvent();
        return *form5_;
    }

    void AddTitle(const std::string& title, const std::string& description)
    {
        auto item = std::make_unique<TMyRSSitem>(title, description);
        // Copied out before the item is moved. The order in which call arguments are evaluated is
        // unspecified, so reading item->Title in the same call as std::move(item) could touch an
        // item already given away.
        const std::string text = item->Title;
        form5_->AppendTitle(text, std::move(item));
    }

    // Draws one row straight into an image of the row's size.
    QImage DrawRow(int index, unsigned state, QColor brush = Qt::white, QSize size = { 200, 40 })
    {
        QImage image(size, QImage::Format_RGB32);
        // Magenta is not a colour the rows are expected to contain, so a part of the row that
        // titoliDrawItem leaves unpainted makes the image comparison fail.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        platform::TCanvas canvas(painter);
        // The row takes its background from the canvas brush, so the caller chooses it here,
        // independently of the state flags passed on.
        canvas.SetBrushColor(brush);
        form5_->titoliDrawItem(canvas, index, QRect(QPoint(0, 0), size), state);
        return image;
    }

    // What every row shows without its text.
    static QImage RowWithoutText(QColor background, QSize size = { 200, 40 })
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(background);
        for (int x = 0; x < size.width(); ++x) {
            for (const int y : { 0, 1 })
                image.setPixel(x, y, kBlack);
            for (const int y : { 38, 39 })
                image.setPixel(x, y, kSilver);
        }
        QPainter painter(&image);
        painter.drawImage(1, 5, TestIcon());
        return image;
    }

    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm5> form5_;
    std::unique_ptr<TForm6> form6_;
    testing_support::BoxRecorder boxes_;
};

// A work area and the geometry expected on it. The cases are filled by position, so the order of
// these fields must match the order of the numbers in the table.
struct LayoutCase {
    int width;
    int height;
    int image1Top, image2Top, titoliHeight, label1Top, memoTop, memoHeight;
    int titoliWidth, label1Width, memoWidth;
};

// Height beyond 210 moves the lower picture down in full and is otherwise shared by halves,
// rounded down. At 300 the surplus is 90: Image1 goes from 168 to 258, while the list grows by 45
// from 97 to 142 and the text box moves from 119 to 164 and grows from 91 to 136. Width is
// followed downwards as well: at 200 the text box is 200 - 40 = 160 wide.
TEST_F(TitlesFormTest, LaysItselfOutOnTheWorkArea)
{
    for (const LayoutCase& c : {
             LayoutCase { 240, 210, 168, 123, 97, 98, 119, 91, 240, 232, 200 }, // as designed
             LayoutCase { 240, 211, 169, 123, 97, 98, 119, 91, 240, 232, 200 }, // half of 1 is 0
             LayoutCase { 240, 200, 168, 123, 97, 98, 119, 91, 240, 232, 200 }, // lower: nothing shrinks
             LayoutCase { 240, 300, 258, 168, 142, 143, 164, 136, 240, 232, 200 },
             LayoutCase { 200, 210, 168, 123, 97, 98, 119, 91, 200, 192, 160 }, // narrower
         }) {
        platform::SetWorkAreaOverride(WorkAreaFor(c.width, c.height));
        // The form must be created after the override is set, and the reference holds just for
        // this round, as the next call destroys the form.
        const TForm5& form = CreateTitlesForm();
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(form.Image1->geometry(), QRect(1, c.image1Top, 36, 36)) << where;
        EXPECT_EQ(form.Image2->geometry(), QRect(1, c.image2Top, 36, 36)) << where;
        EXPECT_EQ(form.titoli->geometry(), QRect(0, 0, c.titoliWidth, c.titoliHeight)) << where;
        EXPECT_EQ(form.Label1->geometry(), QRect(1, c.label1Top, c.label1Width, 20)) << where;
        EXPECT_EQ(form.memoHTML->geometry(), QRect(40, c.memoTop, c.memoWidth, c.memoHeight)) << where;
    }
}

TEST_F(TitlesFormTest, TextBoxesArePaleCyanAndReadOnly)
{
    form5_->Show();
    form6_->Show();
    for (platform::TMemo* memo : { form5_->memoHTML, form6_->Memo1 }) {
        EXPECT_TRUE(memo->isReadOnly());
        const QImage shot = memo->viewport()->grab().toImage();
        // Both boxes are empty here, and the sample lies three pixels in from the bottom right
        // corner, so it shows the background and neither text nor an edge.
        EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(225, 255, 255))
            << memo->objectName().toStdString();
    }
}

TEST_F(TitlesFormTest, RowsShowBarsIconAndHighlightInTheList)
{
    AddTitle("Uno", "Prima");
    AddTitle("Due", "Seconda");
    AddTitle("Tre", "Terza");
    form5_->Show();
    // Selects the second row, so that the loop below sees one plain row and one highlighted row in
    // the same picture.
    form5_->titoli->SetItemIndex(1);
    QApplication::processEvents();

    platform::TListBox* list = form5_->titoli;
    const QImage shot = list->viewport()->grab().toImage();
    const QColor window = list->palette().color(QPalette::Base);
    const QColor highlight = list->palette().color(QPalette::Highlight);
    // If the two colours were equal, the background checks could not tell a highlighted row from a
    // plain one.
    ASSERT_NE(window, highlight);
    const QImage icon = TestIcon();

    for (const int index : { 0, 1 }) {
        const QRect row = list->visualItemRect(list->item(index));
        // The offsets 38 and 39 used below assume rows 40 pixels high, so a changed row height
        // stops the test here instead of producing many misleading pixel failures.
        ASSERT_EQ(row.height(), kTitleRowHeight);
        const int l = row.left();
        const int t = row.top();
        const int r = list->viewport()->width(); // rows span the client width
        const QColor background = index == 1 ? highlight : window;
        // Left edge, above and below the icon, and the last visible column: the bars have to run
        // the whole width.
        for (const int x : { l, l + 20, r - 1 }) {
            EXPECT_EQ(shot.pixel(x, t), kBlack) << index;
            EXPECT_EQ(shot.pixel(x, t + 1), kBlack) << index;
            EXPECT_EQ(shot.pixel(x, t + 38), kSilver) << index;
            EXPECT_EQ(shot.pixel(x, t + 39), kSilver) << index;
        }
        // Between the bars: the row's background beside the icon and after the short text.
        for (const QPoint at :
            { QPoint(l, t + 20), QPoint(l + 10, t + 3), QPoint(r - 1, t + 20), QPoint(l + 20, t + 36) })
            EXPECT_EQ(shot.pixelColor(at), background) << index << " at " << at.x() << "," << at.y();
        // Mismatches are counted and reported once, because an icon in the wrong place would
        // otherwise give up to 448 failures.
        int wrong = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x)
                wrong += shot.pixel(l + 1 + x, t + 5 + y) != icon.pixel(x, y);
        }
        EXPECT_EQ(wrong, 0) << "icon of row " << index;

        // The text is black also on the highlight: every pixel of the text rectangle lies
        // between the background and black, and some are dark.
        int darkest = 255;
        for (int y = t + 3; y < t + 38; ++y) {
            for (int x = l + 40; x < r; ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                // One step of tolerance allows for rounding when the edges of letters are blended
                // with the background. Text in a light highlight colour would exceed it.
                EXPECT_LE(pixel.red(), background.red() + 1);
                EXPECT_LE(pixel.green(), background.green() + 1);
                EXPECT_LE(pixel.blue(), background.blue() + 1);
                darkest = std::min(darkest, qGray(pixel.rgb()));
            }
        }
        // Without this bound a row with no text at all would pass the three checks above.
        EXPECT_LT(darkest, 60) << "text of row " << index;
    }
}

TEST_F(TitlesFormTest, ARowSpansTheClientWidthBesideTheScrollBar)
{
    // Three rows do not fit, so the list shows its scroll bar; a long title is still laid
    // out within what remains visible of the row.
    AddTitle("Il governo approva la nuova legge di bilancio dopo una lunga notte di trattative", "testo");
    AddTitle("Due", "Seconda");
    AddTitle("Tre", "Terza");
    form5_->Show();
    QApplication::processEvents();

    platform::TListBox* list = form5_->titoli;
    // The frame alone takes a few pixels, so a difference of more than 4 shows that the scroll bar
    // really is taking up width.
    ASSERT_LT(list->viewport()->width(), list->width() - 4);
    // Brought to the format DrawRow uses, so that the two images can be compared as a whole.
    const QImage shot = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage row
        = DrawRow(0, 0, list->palette().color(QPalette::Base), QSize(list->viewport()->width(), 40));
    EXPECT_EQ(shot.copy(0, 0, row.width(), row.height()), row);
}

TEST_F(TitlesFormTest, AnEmptyEntryDrawsOnlyBackgroundBarsAndIcon)
{
    AddTitle("<b></b>", "testo");
    // Makes sure the markup was reduced to an empty text; otherwise the row would rightly contain
    // ink.
    ASSERT_EQ(form5_->titoli->ItemText(0), "");
    for (const QColor background : { QColor(Qt::white), QColor(48, 140, 198) }) {
        const QImage drawn = DrawRow(0, background == Qt::white ? 0 : platform::ODS_SELECTED, background);
        // Compares the complete image, so stray ink, a shifted bar and an unpainted pixel are all
        // caught at once.
        EXPECT_EQ(drawn, RowWithoutText(background)) << background.name().toStdString();
    }
}

TEST_F(TitlesFormTest, ALongTitleKeepsTheLinesThatFitAndEndsWithAnEllipsis)
{
    const std::string title
        = "Il governo approva la nuova legge di bilancio dopo una lunga notte di trattative in parlamento";
    AddTitle(title, "testo");
    const QImage drawn = DrawRow(0, 0);

    // The text rectangle of a 200-pixel row is 160 x 35 at (40, 3).
    const QRect textRect(40, 3, 160, 35);
    // The metrics must come from the same font and the same image as the drawing, or the computed
    // line breaks would not be those of the row.
    QFont font;
    font.setFamily(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(12);
    const platform::TextLayout layout = platform::LayoutText(QString::fromStdString(title), textRect.width(),
        textRect.height(), platform::MeasureOf(QFontMetrics(font, &drawn)), kTitleTextFormat);
    // An assertion that stops the test, since lines.back() below needs at least one line.
    ASSERT_GE(layout.lines.size(), 1u);
    EXPECT_LE(layout.height, textRect.height());
    // The lines fit in 35 pixels, but one more line spacing would not, so no line was left out
    // that had room.
    EXPECT_GT(layout.height + QFontMetrics(font, &drawn).lineSpacing(), textRect.height())
        << "as many lines as fit";
    EXPECT_TRUE(layout.lines.back().text.endsWith(QStringLiteral("...")));

    const QImage bare = RowWithoutText(Qt::white);
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) == bare.pixel(x, y))
                continue;
            ++inked;
            EXPECT_TRUE(textRect.contains(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(inked, 0);
}

TEST_F(TitlesFormTest, TappingATitleShowsItsHeaderAndItsDescriptionOnce)
{
    struct Entry {
        const char* title;
        const char* description;
        const char* shown;
    };
    const std::vector<Entry> entries = {
        { "Uno", "Prima notizia", "Uno\r\n=============\r\nPrima notizia" },
        { "Due", "<p></p>", "Due\r\n=============\r\n" }, // a description reduced to nothing
    };
    for (const Entry& e : entries)
        AddTitle(e.title, e.description);
    form5_->Show();
    QApplication::processEvents();

    platform::TListBox* list = form5_->titoli;
    for (int index = 0; index < static_cast<int>(entries.size()); ++index) {
        // The second tap on the same title must give the same text again, not a second description
        // added behind the first.
        for (int tap = 0; tap < 2; ++tap) {
            Tap(list->viewport(), list->visualItemRect(list->item(index)).center());
            EXPECT_EQ(form5_->memoHTML->Text(), entries[index].shown) << index << " tap " << tap;
            EXPECT_EQ(form5_->memoHTML->SelStart(), 1);
        }
    }
}

// Feeds that wrap their values in blank lines around a CDATA section: the rows show the
// titles and a tap shows the item's text.
TEST_F(TitlesFormTest, TitlesAndTextsInCdataBetweenBlankLinesAreShown)
{
    testing_support::TempDir dir;
    const std::string path = dir.File("feed.xml");
    // Binary mode keeps the mixed line ends as written here. The stream is a temporary, so it is
    // closed, and the file complete, at the end of this statement.
    std::ofstream(path, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorva>\n<originalSize>\n  <![CDATA[900]]>\n"
           "</originalSize>\n<rss version=\"2.0\"><channel>\n"
           "<item>\n  <title>\n    <![CDATA[Headline text]]>\n  </title>\n"
           "  <description>\n    <![CDATA[<p>Item text</p>]]>\n  </description>\n</item>\n"
           "<item>\r\n\t<title>\r\n\t\t<![CDATA[Second]]>\r\n\t</title>\r\n"
           "\t<description><![CDATA[<div>More <b>news</b> here</div>]]>\r\n\r\n</description>\r\n</item>\n"
           "<item><title>\n  </title><description>\n  <![CDATA[never listed]]>\n</description></item>\n"
           "<item><title>  Spaced  </title><description>  plain  </description></item>\n"
           "</channel></rss>\n</Quorva>\n";
    int32_t plainSize = 0;
    ASSERT_TRUE(LoadFeedFile(*form5_, path, plainSize));
    EXPECT_EQ(plainSize, 900);
    // Four items are in the file but three are expected, as the one whose title holds nothing but
    // blanks is not listed. For the padded title the expected value comes from TMyRSSitem itself,
    // so this test does not settle how blanks are treated.
    const std::vector<std::string> titles = { "Headline text", "Second", TMyRSSitem("  Spaced  ", "").Title };
    // The second text is just " here": of the runs "More ", "news" and " here", the last is the
    // one that is shown.
    const std::vector<std::string> texts
        = { "Item text", " here", TMyRSSitem("", "  plain  ").Description };
    platform::TListBox* list = form5_->titoli;
    ASSERT_EQ(list->count(), static_cast<int>(titles.size()));
    form5_->Show();
    QApplication::processEvents();
    for (int index = 0; index < list->count(); ++index) {
        EXPECT_EQ(list->item(index)->text().toStdString(), titles[index]);
        Tap(list->viewport(), list->visualItemRect(list->item(index)).center());
        EXPECT_EQ(form5_->memoHTML->Text(), titles[index] + "\r\n=============\r\n" + texts[index]) << index;
    }
}

TEST_F(TitlesFormTest, TheFullTextPictureShowsACopyOfTheTextModally)
{
    struct Case {
        const char* memo;
        const char* name;
    };
    for (const Case& c : { Case { "Uno\r\n=============\r\nPrima notizia\r\nseconda riga", "after a tap" },
             Case { "", "after a load, before any tap" } }) {
        form5_->memoHTML->SetText(c.memo);
        // Old text in the view shows whether it is really replaced. This matters most in the empty
        // case, where a skipped copy would leave it standing.
        form6_->Memo1->SetText("the text of the previous opening");
        bool modal = false;
        std::string shown;
        int caret = -1;
        // Context object for both timers. When it goes out of scope at the end of the round, a
        // pending 20-second timer is dropped and cannot fire later on captured locals that are
        // gone.
        QObject scope;
        // Queued before the tap, because the tap does not return until the modal view closes. The
        // event loop of the modal display runs this, reads the view and closes it.
        QTimer::singleShot(0, &scope, [&] {
            modal = form6_->IsModal() && form6_->isVisible();
            shown = form6_->Memo1->Text();
            caret = form6_->Memo1->SelStart();
            form6_->Image3Click();
        });
        QTimer::singleShot(20000, &scope, [&] {
            if (form6_->IsModal()) {
                ADD_FAILURE() << "the view stayed open";
                form6_->Close();
            }
        });
        Tap(form5_->Image1);
        EXPECT_TRUE(modal) << c.name;
        EXPECT_EQ(shown, c.memo) << c.name;
        // An empty text has no position 1, so the caret is expected at 0 there.
        EXPECT_EQ(caret, std::string(c.memo).empty() ? 0 : 1) << c.name;
        EXPECT_FALSE(form6_->isVisible()) << c.name;
        EXPECT_EQ(form5_->memoHTML->Text(), c.memo) << c.name;
    }
}

// No-break spaces of a title and a description stay what they are through the tap,
// the appended description and the full-text view.
TEST_F(TitlesFormTest, NoBreakSpacesSurviveTheTextBoxAndTheFullTextView)
{
    // The no-break space as its two UTF-8 bytes. The three bytes in the title below are the euro
    // sign.
    const std::string nbsp = "\xC2\xA0";
    AddTitle("Prezzo" + nbsp + "10" + nbsp + "\xE2\x82\xAC",
        "<p>km" + nbsp + "5,\t" + nbsp + nbsp + "fine</p>x" + nbsp);
    form5_->Show();
    QApplication::processEvents();

    platform::TListBox* list = form5_->titoli;
    Tap(list->viewport(), list->visualItemRect(list->item(0)).center());
    // The paragraph does not appear: what is left of the description is the run after it, an x
    // with its no-break space.
    const std::string shown = "Prezzo" + nbsp + "10" + nbsp + "\xE2\x82\xAC\r\n=============\r\nx" + nbsp;
    EXPECT_EQ(form5_->memoHTML->Text(), shown);

    std::string full;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        full = form6_->Memo1->Text();
        form6_->Image3Click();
    });
    Tap(form5_->Image1);
    EXPECT_EQ(full, shown);
}

// A title whose text is one word of a megabyte: the tap and the full-text view show it
// whole, with the caret at 1, and the view's text reads back as the text box's.
TEST_F(TitlesFormTest, AWordOfAMegabyteShowsWholeInBothTextBoxes)
{
    std::string word;
    // Since 7 and 26 share no factor, the letters go through the whole alphabet (a, h, o, v, c and
    // so on) before repeating. There is no blank at which the text could be wrapped.
    for (int i = 0; word.size() < 1'000'000; ++i)
        word += static_cast<char>('a' + (i * 7) % 26);
    AddTitle("Lunga", word);
    form5_->Show();
    QApplication::processEvents();

    platform::TListBox* list = form5_->titoli;
    Tap(list->viewport(), list->visualItemRect(list->item(0)).center());
    const std::string shown = "Lunga\r\n=============\r\n" + word;
    EXPECT_EQ(form5_->memoHTML->Text(), shown);
    EXPECT_EQ(form5_->memoHTML->SelStart(), 1);

    std::string full;
    // Starts at a value no caret has, so a callback that never ran cannot pass for a correct
    // result.
    int caret = -1;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        full = form6_->Memo1->Text();
        caret = form6_->Memo1->SelStart();
        form6_->Image3Click();
    });
    Tap(form5_->Image1);
    EXPECT_EQ(full, shown);
    EXPECT_EQ(caret, 1);
}

TEST_F(TitlesFormTest, TheBackPictureShowsTheFeedChoiceAndKeepsTheTitles)
{
    AddTitle("Uno", "Prima");
    form5_->Show();
    // Set directly, without a tap, so that the check at the end depends on the back picture alone.
    form5_->memoHTML->SetText("Uno\r\n=============\r\nPrima");
    ASSERT_FALSE(form2_->isVisible());

    Tap(form5_->Image2);
    EXPECT_TRUE(form2_->isVisible());
    // For a window, focusWidget names the child that has or would get the focus, so the check
    // holds even if the window is not active.
    EXPECT_EQ(form2_->focusWidget(), form2_->editurl);
    EXPECT_TRUE(form5_->isVisible());
    EXPECT_EQ(form5_->TitleCount(), 1);
    EXPECT_EQ(form5_->memoHTML->Text(), "Uno\r\n=============\r\nPrima");
}

} // namespace
