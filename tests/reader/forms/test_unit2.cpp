// The feed-choice form: its layout with the anchored buttons, the feed list and the
// language pass, the owner-drawn feed rows checked pixel by pixel, the offline line,
// every path of "scarica", the progress bar, the error box, and the completion's
// outcomes with the previous offline copy kept whole on every failure.

#include "feed_choice_fixture.h"
#include "gui_support.h"
#include "gzip_bytes.h"
#include "italian_locale.h"
#include "temp_dir.h"

#include "feed/gunzip.h"
#include "feed/rssitem.h"
#include "feed/transfer.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit5.h"
#include "platform/boxes.h"
#include "platform/controls.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/workarea.h"
#include "settings/paths.h"

#include <QApplication>
#include <QPainter>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ReadWholeFile;
using platform::WriteWholeFile;
using testing_support::DefaultSettings;
using testing_support::Envelope;
using testing_support::FeedChoiceTest;
using testing_support::GzipBytes;
using testing_support::kBaseUrl;
using testing_support::kFeed;
using testing_support::kFeedUrl;
using testing_support::kNewTitles;
using testing_support::kPrevious;
using testing_support::Settings;
using testing_support::Stored;
using testing_support::TestPacket;
using testing_support::WorkAreaFor;

// QImage::pixel returns the alpha byte too, so the opaque FF in front is needed for an exact match
// with the pixels of a drawn row.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kSilver = 0xFFC0C0C0;
// The hex notes put blue first: $D3FFFE is blue 211, green 255, red 254, while QColor takes red,
// green, blue. Swapping the order would make each body check fail.
const QColor kEvenBody(254, 255, 211); // $D3FFFE
const QColor kOddBody(211, 241, 241); // $F1F1D3

// ---------------------------------------------------------------------------------
// Creation

struct LayoutCase {
    int width;
    int height;
};

// The expected rectangles are written as the 240 x 210 layout plus the difference to it, so one
// set of formulas covers larger and smaller work areas.
TEST_F(FeedChoiceTest, LaysItselfOutOnTheWorkArea)
{
    // 240 x 210 gives both differences as 0. 200 x 180 gives dh -30 and dw -40, so the list is 91
    // high and the bar 186 wide. 320 x 266 gives dh 56 and dw 80, so the bar is 306 wide and
    // starts at y 211.
    for (const LayoutCase& c : { LayoutCase { 240, 210 }, LayoutCase { 240, 300 }, LayoutCase { 200, 180 },
             LayoutCase { 320, 266 } }) {
        // The override must be in place before the form is created, because the form takes its
        // layout from the work area at that moment.
        platform::SetWorkAreaOverride(WorkAreaFor(c.width, c.height));
        const TForm2& form = CreateFeedChoice(); // no settings file: the list keeps its width
        const int dh = c.height - 210;
        const int dw = c.width - 240;
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(form.editurl->geometry(), QRect(0, 0, 234, 121 + dh)) << where;
        EXPECT_EQ(form.Button1->geometry(), QRect(8, 122 + dh, 100, 32)) << where;
        // The right button is measured from the list's right edge, not from the work area: 234 - 8
        // - 100 puts it at x 126 in each of the four cases, while the bar and the label do stretch
        // with dw.
        EXPECT_EQ(form.Button3->geometry(), QRect(234 - 8 - 100, 122 + dh, 100, 32)) << where;
        EXPECT_EQ(form.ProgressBar1->geometry(), QRect(6, 155 + dh, 226 + dw, 22)) << where;
        EXPECT_EQ(form.Label1->geometry(), QRect(8, 178 + dh, 224 + dw, 30)) << where;
    }
}

// Resizes only the list and expects both buttons to move along: 8 pixels in from its left and
// right edges and one pixel below it. For 300 x 150 the right button must end at x 292 and both
// must stand at y 151.
TEST_F(FeedChoiceTest, TheButtonsFollowTheListWhenItChangesLater)
{
    TForm2& form = CreateFeedChoice();
    form.Show();
    for (const QSize size : { QSize(240, 121), QSize(300, 150), QSize(180, 100) }) {
        form.editurl->resize(size);
        // Lets the events posted by the resize run before the positions are read.
        QApplication::processEvents();
        const std::string where = std::to_string(size.width()) + " x " + std::to_string(size.height());
        EXPECT_EQ(form.Button3->x() + form.Button3->width(), size.width() - 8) << where;
        EXPECT_EQ(form.Button3->y(), size.height() + 1) << where;
        EXPECT_EQ(form.Button1->y(), size.height() + 1) << where;
        EXPECT_EQ(form.Button1->x(), 8) << where;
    }
}

TEST_F(FeedChoiceTest, TheMainMenuShowsTheFormOverItsBoundsWithTheButtonsInPlace)
{
    WriteWholeFile(SettingsFilePath(), DefaultSettings());
    TForm2& form = CreateFeedChoice();
    // These bounds differ from the form's designed 240 pixels, so the widths checked below can
    // only come from the main form's bounds being passed on by Image2Click.
    form1_->SetBounds(0, 0, 300, 260);
    form1_->Show();
    form1_->Image2Click();
    QApplication::processEvents();
    EXPECT_EQ(form.Width(), 300);
    // 298 is the 300 given less one pixel of border on each side. The list must follow the new
    // client width, and the right button must follow the list.
    EXPECT_EQ(form.editurl->width(), 298) << "the client width of the bounds given";
    EXPECT_EQ(form.editurl->ItemIndex(), 0);
    EXPECT_EQ(form.Button3->x() + form.Button3->width(), form.editurl->width() - 8);
}

TEST_F(FeedChoiceTest, TheFeedListComesFromSectionUrlsInFileOrder)
{
    WriteWholeFile(SettingsFilePath(), DefaultSettings());
    const TForm2& form = CreateFeedChoice();
    ASSERT_EQ(form.editurl->Count(), 3);
    EXPECT_EQ(form.editurl->ItemText(0), kFeed);
    EXPECT_EQ(form.editurl->ItemText(1), "La Stampa");
    EXPECT_EQ(form.editurl->ItemText(2), "Senza nome");
    // The client width of the form as designed, 240 wide with its single border, also
    // before the form was first shown.
    EXPECT_EQ(form.editurl->width(), 238);
    EXPECT_EQ(form.ClientWidth(), 238);
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_EQ(form.Button1->text(), "scarica");
    EXPECT_EQ(form.Button3->text(), "back");
    EXPECT_EQ(FeedExistsMessage, "E' già presente un feed RSS scaricato il");
    EXPECT_EQ(RedownloadMessage,
        ". Vuoi rieseguire il download ed aggiornare i dati? Scegliere NO per rileggerlo offline");
}

TEST_F(FeedChoiceTest, WithoutSectionUrlsTheListStaysEmptyAndKeepsItsWidth)
{
    // The file exists but has no list of feeds, so the list is not widened: it stays at 234, where
    // a file with feeds gives 238.
    WriteWholeFile(SettingsFilePath(), "[sito]\r\nurl=http://x/\r\n");
    const TForm2& form = CreateFeedChoice();
    EXPECT_EQ(form.editurl->Count(), 0);
    EXPECT_EQ(form.editurl->width(), 234);
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(FeedChoiceTest, AnUnreadableSettingsFileIsReportedAndTheTextsStayBuiltIn)
{
    fs::create_directory(SettingsFilePath()); // exists, cannot be read as a file
    // The message is a global that outlives a form, so a text planted here shows that creating the
    // form puts the built-in one back even when the settings cannot be read.
    FeedExistsMessage = "left over";
    const TForm2& form = CreateFeedChoice();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string> { "error opening file Quorva.ini" });
    EXPECT_EQ(boxes_.Requests().front().kind, platform::BoxKind::Message);
    EXPECT_EQ(form.editurl->Count(), 0);
    EXPECT_EQ(FeedExistsMessage, "E' già presente un feed RSS scaricato il");
}

// The messages are looked up in [generico] and the captions in the section named after the form.
// Label1 has an entry as well, but its caption is empty when the pass runs and so it must stay
// empty.
TEST_F(FeedChoiceTest, TheLanguagePassTranslatesTheMessagesAndTheButtons)
{
    const std::string language = dir_.File("english.lng");
    WriteWholeFile(language,
        "[generico]\r\nCL_feedpresente=A feed was downloaded on\r\nCL_rieseguiDownl=. Download again?\r\n"
        "\r\n[Form2]\r\nButton1=download\r\nButton3=indietro\r\nLabel1=never shown\r\n");
    WriteWholeFile(SettingsFilePath(),
        Settings("url=" + std::string(kBaseUrl) + "\r\nlanguage=" + language + "\r\n",
            std::string(kFeed) + "=" + kFeedUrl + "\r\n"));
    const TForm2& form = CreateFeedChoice();
    EXPECT_EQ(form.Button1->text(), "download");
    EXPECT_EQ(form.Button3->text(), "indietro");
    EXPECT_EQ(form.Label1->text(), "") << "an empty caption is not looked up";
    EXPECT_EQ(FeedExistsMessage, "A feed was downloaded on");
    EXPECT_EQ(RedownloadMessage, ". Download again?");
}

// ---------------------------------------------------------------------------------
// Rows

TEST_F(FeedChoiceTest, RowsHaveBandsAParityColourAndThePacketPicture)
{
    WriteWholeFile(SettingsFilePath(), DefaultSettings());
    TForm2& form = CreateFeedChoice();
    int height = 0;
    // The height comes back through the reference. Starting it from 0 makes sure that the 40 is
    // set by the handler.
    form.editurlMeasureItem(0, height);
    EXPECT_EQ(height, 40);

    const QImage packet = TestPacket();
    for (const int index : { 0, 1, 2 }) {
        const QImage row = DrawRow(index, 0);
        const QColor body = index % 2 == 0 ? kEvenBody : kOddBody;
        // The columns lie outside the picture, which covers x 1 to 32 from the top edge down and
        // so hides the white band there. The silver band at y 38 and 39 runs below it over the
        // whole width.
        for (const int x : { 0, 35, 120, 199 }) {
            if (x < 1 || x > 32) {
                EXPECT_EQ(row.pixel(x, 0), kWhite) << index << " at " << x;
                EXPECT_EQ(row.pixel(x, 1), kWhite) << index << " at " << x;
            }
            EXPECT_EQ(row.pixel(x, 38), kSilver) << index << " at " << x;
            EXPECT_EQ(row.pixel(x, 39), kSilver) << index << " at " << x;
        }
        // The points sit at the edges of the body: its first and last lines at y 2 and 37, the gap
        // between the picture and the text at x 37, and the last column of the row.
        for (const QPoint at :
            { QPoint(0, 2), QPoint(0, 37), QPoint(37, 20), QPoint(199, 30), QPoint(120, 36) })
            EXPECT_EQ(row.pixelColor(at), body) << index << " at " << at.x() << "," << at.y();
        // Mismatches are counted and checked once, so a misplaced picture gives one failure for
        // the row instead of one for each pixel.
        int wrong = 0;
        for (int y = 0; y < packet.height(); ++y) {
            for (int x = 0; x < packet.width(); ++x)
                wrong += row.pixel(1 + x, y) != packet.pixel(x, y);
        }
        EXPECT_EQ(wrong, 0) << "packet picture of row " << index;

        // Text only inside (40, 2) - (200, 38), black on the body colour.
        int inked = 0;
        // Starts right of the picture and treats each pixel that is not the body colour or one of
        // the two bands as ink. The smoothed edges of letters count too, so text that overlaps a
        // band or begins left of x 40 is caught.
        for (int y = 0; y < 40; ++y) {
            for (int x = 33; x < 200; ++x) {
                const QColor pixel = row.pixelColor(x, y);
                const bool background = pixel == body || (y < 2 && pixel == QColor(kWhite))
                    || (y >= 38 && pixel == QColor(kSilver));
                if (background)
                    continue;
                ++inked;
                // QRect takes a width and a height, so this covers x 40 to 199 and y 2 to 37.
                EXPECT_TRUE(QRect(40, 2, 160, 36).contains(x, y)) << index << " ink at " << x << "," << y;
            }
        }
        // Without this check a row that draws no text at all would pass the loop above.
        EXPECT_GT(inked, 0) << "text of row " << index;
    }
}

TEST_F(FeedChoiceTest, OnlyTheFocusedRowIsBold)
{
    WriteWholeFile(SettingsFilePath(), DefaultSettings());
    CreateFeedChoice();
    // Counts the pixels of the text area darker than middle grey. Bold strokes are wider, so the
    // same name gives a higher count, whichever font the machine supplies.
    const auto darkPixels = [](const QImage& row) {
        int dark = 0;
        for (int y = 2; y < 38; ++y) {
            for (int x = 40; x < row.width(); ++x)
                dark += qGray(row.pixel(x, y)) < 128;
        }
        return dark;
    };
    const QImage plain = DrawRow(0, platform::ODS_SELECTED);
    // Focus is added to selection, not used instead of it, so that the difference between the two
    // images comes from the focus flag alone.
    const QImage focused = DrawRow(0, platform::ODS_SELECTED | platform::ODS_FOCUS);
    EXPECT_EQ(plain, DrawRow(0, 0)) << "selection alone changes nothing drawn";
    EXPECT_GT(darkPixels(focused), darkPixels(plain));
}

TEST_F(FeedChoiceTest, AnAmpersandInANameIsAPrefixCharacter)
{
    // The three names differ only in their ampersands, which lets the rows be compared with each
    // other instead of with stored pictures that would depend on the font.
    WriteWholeFile(SettingsFilePath(), Settings("", "R&D=http://a\r\nR&&D=http://b\r\nRD=http://c\r\n"));
    CreateFeedChoice();
    const QImage prefixed = DrawRow(0, 0);
    const QImage doubled = DrawRow(1, 0);
    const QImage bare = DrawRow(2, 0);
    EXPECT_NE(prefixed, doubled) << "\"&D\" is an underlined D, \"&&\" an ampersand";
    // "R&D" draws "RD" with the D underlined: the same letters, so the rows differ
    // only below the letters' baseline.
    int differing = 0;
    int above = 0;
    for (int y = 2; y < 38; ++y) {
        for (int x = 40; x < 200; ++x) {
            if (prefixed.pixel(x, y) != bare.pixel(x, y)) {
                ++differing;
                // Differences above y 12 are counted apart. An underline lies below the letters,
                // whereas a changed or shifted letter would also differ near its top.
                above += y < 12;
            }
        }
    }
    // Both checks are needed: some difference proves that the underline is drawn, and none near
    // the top proves that the letters are the same and in the same place.
    EXPECT_GT(differing, 0);
    EXPECT_EQ(above, 0);
}

TEST_F(FeedChoiceTest, TheListShowsTheRowsOnScreen)
{
    WriteWholeFile(SettingsFilePath(), DefaultSettings());
    TForm2& form = CreateFeedChoice();
    form.Show();
    // Selects the second row, so that the loop sees one selected and one unselected row. The
    // selected one must keep its parity colour instead of the usual highlight.
    form.editurl->SetItemIndex(1);
    QApplication::processEvents();
    const QImage shot = form.editurl->viewport()->grab().toImage();
    for (const int index : { 0, 1 }) { // the rows the list shows whole
        // visualItemRect gives viewport coordinates, and the picture was grabbed from the
        // viewport, so the rectangle can be used on it without an offset.
        const QRect row = form.editurl->visualItemRect(form.editurl->item(index));
        ASSERT_EQ(row.height(), 40);
        const QColor body = index % 2 == 0 ? kEvenBody : kOddBody;
        EXPECT_EQ(shot.pixelColor(row.left(), row.top() + 20), body) << index; // also the selected one
        // Column 36 lies between the picture and the text, so neither can cover the bands there.
        EXPECT_EQ(shot.pixel(row.left() + 36, row.top()), kWhite) << index;
        EXPECT_EQ(shot.pixel(row.left() + 36, row.top() + 39), kSilver) << index;
        EXPECT_EQ(shot.pixel(row.left() + 1, row.top()), TestPacket().pixel(0, 0)) << index;
    }
}

// ---------------------------------------------------------------------------------
// Offline line and "back"

TEST_F(FeedChoiceTest, SelectingAFeedShowsWhetherItsOfflineCopyExists)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    // A text set beforehand shows that the click empties the line; a label that was already empty
    // would prove nothing.
    form.Label1->setText("before");
    form.editurlClick();
    EXPECT_EQ(form.Label1->text(), "");

    fs::create_directories(OfflineStoreFolder());
    WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
    form.editurlClick();
    EXPECT_EQ(form.Label1->text().toStdString(),
        std::string(kFeed) + " " + FileDateString(OfflineCopyPath(kFeed)) + " available offline");

    // The line still holds the text of the first feed here, so this also checks that moving to a
    // feed without a copy removes it.
    form.editurl->SetItemIndex(1); // "La Stampa" has no copy
    form.editurlClick();
    EXPECT_EQ(form.Label1->text(), "");
}

TEST_F(FeedChoiceTest, BackBringsTheMainFormToTheFrontAndStaysOpen)
{
    TForm2& form = CreateFeedChoice();
    form.Show();
    form.Button3Click();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(form.isVisible());
}

// ---------------------------------------------------------------------------------
// "scarica"

TEST_F(FeedChoiceTest, ScaricaWithoutASelectionOnlyEmptiesTheStatusLine)
{
    TForm2& form = FeedChoiceWith(DefaultSettings(), "none");
    ASSERT_EQ(form.editurl->ItemIndex(), -1);
    form.Label1->setText("Kb 1.0/2.0");
    // The titles form keeps its heading, which shows that the missing selection is noticed before
    // anything else is changed. The store folder is not created either.
    form5_->Label1->setText("previous feed");
    form.Button1Click();
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_EQ(form5_->Label1->text(), "previous feed");
    EXPECT_FALSE(form.DownloadRunning());
    EXPECT_FALSE(fs::exists(OfflineStoreFolder()));
    EXPECT_TRUE(boxes_.Texts().empty());
}

// A click empties the status line, puts the feed's name on the titles form, creates the store
// folder, resets the bar and starts the request. With no offline copy there it does so without
// asking.
TEST_F(FeedChoiceTest, ScaricaStartsTheRequestForTheSelectedFeed)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    form.Label1->setText("Kb 1.0/2.0");
    form.Button1Click();
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_EQ(form5_->Label1->text().toStdString(), kFeed);
    EXPECT_TRUE(fs::is_directory(OfflineStoreFolder()));
    EXPECT_TRUE(boxes_.Texts().empty()) << "no offline copy: no question";
    EXPECT_TRUE(form.DownloadRunning());
    EXPECT_EQ(form.ProgressBar1->value(), 0);

    // The client gets host, port and path as the splitter gives them for the URL.
    const net::UrlParts parts
        = net::SplitUrl("http://127.0.0.1:9/svc/core.php?http://feeds.example/ilpost?a=1&b=2");
    EXPECT_EQ(form.HTTPClient.Host(), parts.host);
    EXPECT_EQ(form.HTTPClient.Port(), parts.port);
    EXPECT_EQ(form.HTTPClient.URI(), parts.uri);
    EXPECT_EQ(form.HTTPClient.Secure(), parts.secure);
}

TEST_F(FeedChoiceTest, AFeedWithoutAUrlKeyAsksForCorePhpAlone)
{
    TForm2& form = FeedChoiceWith(DefaultSettings(), "La Stampa");
    // The feed disappears from the file after the list was read.
    WriteWholeFile(SettingsFilePath(), Settings("url=http://127.0.0.1:9/svc/\r\n", "Altro=http://a\r\n"));
    // The settings are read again at the click, not remembered from when the list was filled. The
    // feed's key is gone by now, so nothing follows "core.php?" and the request is sent all the
    // same.
    form.Button1Click();
    const net::UrlParts parts = net::SplitUrl("http://127.0.0.1:9/svc/core.php?");
    EXPECT_EQ(form.HTTPClient.Host(), parts.host);
    EXPECT_EQ(form.HTTPClient.Port(), parts.port);
    EXPECT_EQ(form.HTTPClient.URI(), parts.uri);
    EXPECT_TRUE(form.DownloadRunning());
}

TEST_F(FeedChoiceTest, AnExistingCopyAnsweredNoIsReadOntoTheTitlesForm)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    fs::create_directories(OfflineStoreFolder());
    WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
    // A host that no request would set. It survives only if the click never hands a new address to
    // the client.
    form.HTTPClient.SetHost("untouched");
    // The reply has to be registered before the click, because the question is asked and answered
    // inside Button1Click.
    boxes_.Answer(platform::IDNO);

    form.Button1Click();
    ASSERT_EQ(boxes_.Requests().size(), 1u);
    const platform::BoxRequest& question = boxes_.Requests().front();
    EXPECT_EQ(question.kind, platform::BoxKind::System);
    EXPECT_EQ(question.title, "Feed exists");
    EXPECT_EQ(question.style, platform::MB_YESNO);
    // The question is put together from the two translatable messages with the date of the stored
    // file between them.
    EXPECT_EQ(question.text.toStdString(),
        "E' già presente un feed RSS scaricato il " + FileDateString(OfflineCopyPath(kFeed))
            + ". Vuoi rieseguire il download ed aggiornare i dati? Scegliere NO per rileggerlo offline");

    EXPECT_EQ(ListedTitles(), std::vector<std::string> { "Vecchia" });
    EXPECT_TRUE(form5_->isVisible());
    EXPECT_EQ(form5_->focusWidget(), form5_->titoli);
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_FALSE(form.DownloadRunning());
    EXPECT_EQ(form.HTTPClient.Host(), "untouched") << "no request";
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
}

TEST_F(FeedChoiceTest, AnExistingCopyAnsweredYesIsDownloadedAgain)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    fs::create_directories(OfflineStoreFolder());
    WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
    boxes_.Answer(platform::IDYES);
    form.Button1Click();
    EXPECT_EQ(boxes_.Requests().size(), 1u);
    EXPECT_TRUE(form.DownloadRunning());
    // No titles yet: answering yes goes straight to the request, while answering no would have
    // listed the stored copy at once.
    EXPECT_EQ(form5_->TitleCount(), 0) << "the stored copy is not read";
    EXPECT_EQ(form.HTTPClient.URI(), net::SplitUrl(RequestUrl(kBaseUrl, kFeedUrl)).uri);
}

TEST_F(FeedChoiceTest, ScaricaDoesNothingWhileADownloadRuns)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    form.Button1Click();
    ASSERT_TRUE(form.DownloadRunning());
    // Leaves three bytes in the body, so that a second click that started over would be seen to
    // empty it.
    form.HTTPClientInput(form.HTTPClient, "abc", 3);
    form.Label1->setText("unchanged");
    // Another feed is selected before the second click. The heading on the titles form must still
    // name the first one, since the running download belongs to it.
    form.editurl->SetItemIndex(1);

    form.Button1Click();
    EXPECT_EQ(form.Label1->text(), "unchanged");
    EXPECT_EQ(form.ReceivedBody(), "abc");
    EXPECT_EQ(form5_->Label1->text().toStdString(), kFeed);

    // The error event ends the download; the next tap starts another.
    form.HTTPClientError("Connection refused", form.HTTPClient);
    EXPECT_FALSE(form.DownloadRunning());
    // With the download ended, the same click now takes effect: it empties the status line and the
    // body and uses the feed selected in the meantime. That feed has no copy, so no question comes
    // up.
    form.Button1Click();
    EXPECT_TRUE(form.DownloadRunning());
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_EQ(form.ReceivedBody(), "");
    EXPECT_EQ(form5_->Label1->text(), "La Stampa");
}

// ---------------------------------------------------------------------------------
// Progress and errors

TEST_F(FeedChoiceTest, TheProgressBarFollowsTheDeclaredLengthAndTheBytesReceived)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    form.Button1Click();

    // The maximum is the declared length plus a tenth: 1000 gives 1100 and 100 gives 110. Received
    // bytes alone therefore never fill the bar; the rest is left for the completion.
    form.TakeContentLength("1000");
    EXPECT_EQ(ContentLength, 1000u);
    EXPECT_EQ(form.ProgressBar1->maximum(), 1100);
    // The letter depends on the size: 100 % 26 is 22, a 'w'; 250 % 26 is 16, a 'q'; 7 is an 'h'.
    // The body thus shows the order of the pieces as well as their sizes, and 100 + 250 + 7 gives
    // the 357 on the bar.
    for (const std::size_t size : { 100, 250, 7 }) {
        const std::string piece(size, static_cast<char>('a' + size % 26));
        EXPECT_EQ(form.HTTPClientInput(form.HTTPClient, piece.data(), piece.size()), size);
    }
    EXPECT_EQ(form.ReceivedBody(), std::string(100, 'w') + std::string(250, 'q') + std::string(7, 'h'));
    EXPECT_EQ(form.ProgressBar1->value(), 357);

    form.TakeContentLength("100");
    EXPECT_EQ(form.ProgressBar1->maximum(), 110);
    EXPECT_EQ(form.ProgressBar1->value(), 110) << "a position above the maximum shows full";

    form.TakeContentLength("not a number");
    EXPECT_EQ(ContentLength, 0u);
    EXPECT_EQ(form.ProgressBar1->maximum(), 2000);
    // The position is 357 again although the bar showed 110 a moment ago. The count of received
    // bytes is kept apart from the clamped position, and an unreadable length falls back to a
    // maximum of 2000.
    EXPECT_EQ(form.ProgressBar1->value(), 357);

    // The largest length: the bar's int range holds a scaled maximum, never a wrapped one.
    form.TakeContentLength("4294967295");
    EXPECT_EQ(ContentLength, 4294967295u);
    // 4294967295 plus a tenth is 4724464024, too much for an int, and half of it still is. A
    // third, 1574821341, fits, and the position is divided by the same 3: 357 becomes 119.
    EXPECT_EQ(form.ProgressBar1->maximum(), 1574821341);
    EXPECT_EQ(form.ProgressBar1->value(), 119);
    // One more than 32 bits can hold. It must count as no length at all; cut to 32 bits it would
    // also be 0, but a slightly larger number would turn into a small false length.
    form.TakeContentLength("4294967296");
    EXPECT_EQ(ContentLength, 0u);
    EXPECT_EQ(form.ProgressBar1->maximum(), 2000);
}

TEST_F(FeedChoiceTest, ANetworkErrorShowsTheClientsTextAndChangesNothingElse)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    form.Button1Click();
    form.TakeContentLength("1000");
    form.HTTPClientInput(form.HTTPClient, "abc", 3);
    form.Label1->setText("status");

    form.HTTPClientError("Could not connect to 127.0.0.1 port 9", form.HTTPClient);
    ASSERT_EQ(boxes_.Requests().size(), 1u);
    EXPECT_EQ(boxes_.Requests().front().kind, platform::BoxKind::Error);
    EXPECT_EQ(boxes_.Texts().front(), "Could not connect to 127.0.0.1 port 9");
    EXPECT_EQ(form.Label1->text(), "status");
    EXPECT_EQ(form.ProgressBar1->maximum(), 1100);
    // The bar keeps its position and maximum after an error. Only the body is emptied and the
    // download marked as ended.
    EXPECT_EQ(form.ProgressBar1->value(), 3);
    EXPECT_TRUE(form.ReceivedBody().empty());
    // empty() would also hold after clear(), which normally keeps the allocated memory. Comparing
    // the capacity with that of a fresh string shows that the buffer itself was released.
    EXPECT_EQ(form.ReceivedBody().capacity(), std::string().capacity()) << "the body's memory is given back";
    EXPECT_EQ(ContentLength, 1000u);
}

// ---------------------------------------------------------------------------------
// Completion

struct CompletionCase {
    const char* name;
    std::string body;
    // False sends the body without announcing its length, as a chunked answer does, so the bar has
    // no real maximum to work with.
    bool declareLength;
    std::vector<std::string> boxes;
    std::optional<std::string> status; // empty: the status line stays empty
    bool listed; // the new titles are listed and in front
    std::optional<std::string> stored; // the offline copy afterwards; empty: the previous one
    // After a failure the bytes as received stay in the transfer file; after a success the file is
    // deleted.
    bool tmpinfileKept;
};

// googletest finds this by argument lookup and prints the name when a case fails. Without it the
// report would show the raw bytes of the struct.
void PrintTo(const CompletionCase& c, std::ostream* os)
{
    *os << c.name;
}

// The second base adds GetParam(), so that a parameterised test can still use the helpers of the
// fixture.
class CompletionTest : public FeedChoiceTest, public ::testing::WithParamInterface<CompletionCase> { };

// Each case runs twice, with and without an earlier copy, because a failure must keep an existing
// copy unchanged and must not create one where there was none.
TEST_P(CompletionTest, LeavesTheSettingsAndKeepsThePreviousCopyUnlessTheNewOneIsGood)
{
    const CompletionCase& c = GetParam();
    for (const bool previousCopy : { true, false }) {
        SCOPED_TRACE(previousCopy ? "with a previous copy" : "without a previous copy");
        const std::string settings = DefaultSettings();
        TForm2& form = FeedChoiceWith(settings);
        fs::create_directories(OfflineStoreFolder());
        // Both rounds share one folder, so the second must first remove the copy or transfer file
        // left by the first.
        fs::remove(OfflineCopyPath(kFeed));
        fs::remove(TransferFilePath());
        if (previousCopy)
            WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
        ClearTitles();
        // A title listed beforehand tells a failure, which must leave it, from a success, which
        // must replace it. The form is hidden for the same reason: only a success may bring it up.
        form5_->AppendTitle("shown before", std::make_unique<TMyRSSitem>("shown before", "x"));
        form5_->hide();
        boxes_.Answer(platform::IDYES);
        form.Button1Click();
        ASSERT_TRUE(form.DownloadRunning());
        // Forgets the question about the existing copy, so that the texts compared below are those
        // of the completion alone.
        boxes_.Clear();

        Answer(form, c.body, c.declareLength);

        EXPECT_EQ(boxes_.Texts(), c.boxes);
        EXPECT_EQ(form.Label1->text().toStdString(), c.status.value_or(""));
        // A body that fails to unpack ends in "errore" and an empty one has nothing to unpack, so
        // the bar is not checked for them. An error page is plain text and counts as unpacked,
        // although it is rejected afterwards.
        if (c.boxes != std::vector<std::string> { "errore" } && !c.body.empty()) {
            EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum())
                << "unpacked: the bar ends full";
        }
        EXPECT_EQ(ListedTitles(), c.listed ? kNewTitles : std::vector<std::string> { "shown before" });
        EXPECT_EQ(form5_->isVisible(), c.listed);
        if (c.stored)
            EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), *c.stored);
        else if (previousCopy)
            EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
        else
            EXPECT_FALSE(fs::exists(OfflineCopyPath(kFeed)));
        if (c.tmpinfileKept)
            EXPECT_EQ(ReadWholeFile(TransferFilePath()), c.body);
        else
            EXPECT_FALSE(fs::exists(TransferFilePath()));
        EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings) << "the settings file byte for byte";
        // Lists the whole store folder instead of looking for known names, so that a temporary
        // file under any name would be noticed.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(OfflineStoreFolder()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left,
            (c.stored || previousCopy) ? std::vector<std::string> { "Il Post.xml" }
                                       : std::vector<std::string> {})
            << "nothing but the copy is left in the store";
        EXPECT_FALSE(form.DownloadRunning());
        EXPECT_TRUE(form.ReceivedBody().empty());
        EXPECT_EQ(form.ReceivedBody().capacity(), std::string().capacity())
            << "the body's memory is given back";
    }
}

const std::string kEnvelope = Envelope(0, 10240); // its size comes from the gzip trailer
// Stands after kEnvelope because namespace constants of one file are initialised in the order they
// are written; the other way round it would pack an unbuilt string.
const std::string kGzip = GzipBytes(kEnvelope);
const std::string kSizedEnvelope = Envelope(10240, 10240); // its size comes from originalSize
const std::string kSizedGzip = GzipBytes(kSizedEnvelope);
// Sent without packing, so the received bytes are the envelope itself, while its originalSize
// still claims 10240.
const std::string kPlainEnvelope = Envelope(10240, 3000);

// The status line of a good answer of that many bytes: the plain feed has 10240 bytes
// and the settings' price is 2.
std::string StatusOf(std::size_t received)
{
    return StatusLine(static_cast<uint32_t>(received), 10240, 2, '.');
}

// Two failures are told apart. Data that is broken as gzip gives "errore"; text that was read in
// full but is no usable envelope gives "error reading feeds RSS". For the trailer cases the byte
// is counted from the end: 8 falls in the checksum and 3 in the length, the last four bytes. The
// plain case shows 3000 bytes as 2.9 Kb, and 2.9 times the price of 2 is 5.8; the unrounded size
// would have given 5.9.
INSTANTIATE_TEST_SUITE_P(Outcomes, CompletionTest,
    ::testing::Values(CompletionCase { "GoodAnswer", kGzip, true, {}, StatusOf(kGzip.size()), true,
                          Stored(kEnvelope), false },
        CompletionCase { "GoodChunkedAnswer", kSizedGzip, false, {}, StatusOf(kSizedGzip.size()), true,
            Stored(kSizedEnvelope), false },
        CompletionCase { "PlainEnvelopeIsTakenAsItStands", kPlainEnvelope, true, {},
            "Kb 2.9/10.0 cost 5.8/20.0", true, Stored(kPlainEnvelope), false },
        CompletionCase { "ErrorPage", "<html><body><h1>404 Not Found</h1></body></html>\r\n", true,
            { "error reading feeds RSS" }, std::nullopt, false, std::nullopt, true },
        CompletionCase { "UnreadableEnvelope", GzipBytes("<Quorva><originalSize>1</originalSize><rss>"), true,
            { "error reading feeds RSS" }, std::nullopt, false, std::nullopt, true },
        CompletionCase { "TruncatedGzip", kGzip.substr(0, kGzip.size() - 100), true, { "errore" },
            std::nullopt, false, std::nullopt, true },
        CompletionCase { "TruncatedChunkedGzip", kGzip.substr(0, kGzip.size() / 2), false, { "errore" },
            std::nullopt, false, std::nullopt, true },
        CompletionCase { "WrongCrc", testing_support::WithTrailerByteChanged(kGzip, 8), true, { "errore" },
            std::nullopt, false, std::nullopt, true },
        CompletionCase { "WrongLength", testing_support::WithTrailerByteChanged(kGzip, 3), true, { "errore" },
            std::nullopt, false, std::nullopt, true },
        CompletionCase {
            "EmptyBody", "", true, { "error reading feeds RSS" }, std::nullopt, false, std::nullopt, true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// Hostile answers: what one answer may cost, failures after the envelope was read,
// names planted in the program folder

class HostileAnswerTest : public FeedChoiceTest {
protected:
    // What a failed completion leaves: one "errore", the previous copy, the titles and
    // their text box from before, the status line as it was, the settings byte for
    // byte, nothing but the copy in the store, and the body's memory given back.
    void ExpectNothingChanged(const TForm2& form, const std::string& settings, const std::string& status)
    {
        EXPECT_EQ(boxes_.Texts(), std::vector<std::string> { "errore" });
        EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
        EXPECT_EQ(ListedTitles(), std::vector<std::string> { "shown before" });
        // The comparison above does not stop the test, so the list may be empty or longer here.
        // The item is read only when there is exactly one.
        if (form5_->TitleCount() == 1) {
            EXPECT_EQ(form5_->TitleItem(0).Description, "x");
        }
        EXPECT_EQ(form5_->MemoText(), "memo before");
        EXPECT_FALSE(form5_->isVisible());
        EXPECT_EQ(form.Label1->text().toStdString(), status);
        EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings);
        EXPECT_EQ(StoreEntries(), std::vector<std::string> { "Il Post.xml" });
        EXPECT_FALSE(form.DownloadRunning());
        EXPECT_EQ(form.ReceivedBody().capacity(), std::string().capacity());
    }
};

class LimitTest : public HostileAnswerTest { };

// Tries the limit one byte below the unpacked size and exactly at it: the first must fail and the
// second must pass, so the limit itself is still allowed.
TEST_F(LimitTest, AnAnswerThatUnpacksPastTheLimitEndsInErroreWithTheUnpackedTextGoneBeforeTheBox)
{
    struct Case {
        uint64_t limit;
        bool listed;
    };
    for (const Case c : { Case { kEnvelope.size() - 1, false }, Case { kEnvelope.size(), true } }) {
        SCOPED_TRACE(c.limit);
        const std::string settings = DefaultSettings();
        TForm2& form = StartedDownload(settings);
        // Only the limit for unpacked bytes is lowered. The one for received bytes keeps its
        // normal value, so the failure can come only from unpacking.
        form.SetDownloadLimits({ feed::kMaxReceivedBytes, c.limit });
        form.Label1->setText("status before");
        // Stays empty until a box is shown. Comparing it with false below therefore proves both
        // that a box came up and that the unpacked file was already gone by then.
        std::optional<bool> unpackedAtBox;
        // Setting a hook returns the one before it. The empty hook is there just to get hold of
        // the fixture's recorder, which the new hook calls so that the box is still recorded and
        // answered.
        const platform::BoxHook recorder = platform::SetBoxHook({});
        platform::SetBoxHook([&](const platform::BoxRequest& request) {
            unpackedAtBox = fs::exists(IncomingPath());
            return recorder(request);
        });
        Answer(form, kGzip);
        // The recorder has to be put back before this round ends, because the hook refers to local
        // variables that disappear with it.
        platform::SetBoxHook(recorder);
        if (c.listed) {
            EXPECT_TRUE(boxes_.Texts().empty());
            EXPECT_EQ(ListedTitles(), kNewTitles);
            EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), Stored(kEnvelope));
        } else {
            ExpectNothingChanged(form, settings, "status before");
            EXPECT_EQ(unpackedAtBox, std::optional<bool>(false)) << "download.part is gone before the box";
            EXPECT_EQ(ReadWholeFile(TransferFilePath()), kGzip);
        }
    }
}

// The old unpacked file must be removed at the start of the completion. The folder standing at the
// transfer file's name makes this run fail before it unpacks anything, so no later step could have
// cleaned it up.
TEST_F(LimitTest, ALeftoverUnpackedFileFromAnEarlierRunGoesAtTheNextCompletion)
{
    const std::string settings = DefaultSettings();
    TForm2& form = StartedDownload(settings);
    WriteWholeFile(IncomingPath(), std::string(1 << 20, 'x')); // the run was killed while unpacking
    fs::create_directory(TransferFilePath()); // and this completion fails before unpacking
    form.Label1->setText("status before");
    Answer(form, kGzip);
    ExpectNothingChanged(form, settings, "status before");
}

std::string StepName(CompletionStep step)
{
    // There is no default branch, so compilers that check enum switches can warn when a step is
    // added without a name. The names become parts of the test names.
    switch (step) {
    case CompletionStep::StatusLineBuilt:
        return "StatusLineBuilt";
    case CompletionStep::PreviousTitlesKept:
        return "PreviousTitlesKept";
    case CompletionStep::TitlesMoved:
        return "TitlesMoved";
    case CompletionStep::TransferFileDeleted:
        return "TransferFileDeleted";
    }
    return "Unknown";
}

class CompletionStepTest : public HostileAnswerTest, public ::testing::WithParamInterface<CompletionStep> { };

// Records the steps in order and checks at each one that the old copy and the empty status line
// are still there. Replacing the copy thus comes after all four, when none of them can fail any
// more.
TEST_F(FeedChoiceTest, AGoodCompletionPassesEveryStepBeforeTheCopyIsReplaced)
{
    TForm2& form = StartedDownload(DefaultSettings());
    std::vector<CompletionStep> steps;
    form.SetCompletionStepHook([&](CompletionStep step) {
        steps.push_back(step);
        EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious) << "not yet replaced";
        EXPECT_EQ(form.Label1->text(), "") << "no status line yet";
    });
    Answer(form, kGzip);
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // between its arguments.
    EXPECT_EQ(steps,
        (std::vector<CompletionStep> { CompletionStep::StatusLineBuilt, CompletionStep::PreviousTitlesKept,
            CompletionStep::TitlesMoved, CompletionStep::TransferFileDeleted }));
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_EQ(ListedTitles(), kNewTitles);
    EXPECT_EQ(form.Label1->text().toStdString(), StatusOf(kGzip.size()));
}

// Throws at one step for each case and expects the state from before the answer. For TitlesMoved
// and the step after it this means that the titles already on the form have to be taken back and
// the old ones restored.
TEST_P(CompletionStepTest, AMemoryFailureAfterTheEnvelopeWasReadLeavesEverythingAsItWas)
{
    const std::string settings = DefaultSettings();
    TForm2& form = StartedDownload(settings);
    form.Label1->setText("status before");
    form.SetCompletionStepHook([&](CompletionStep step) {
        if (step == GetParam())
            throw std::bad_alloc();
    });
    Answer(form, kGzip);
    ExpectNothingChanged(form, settings, "status before");
}

INSTANTIATE_TEST_SUITE_P(Steps, CompletionStepTest,
    ::testing::Values(CompletionStep::StatusLineBuilt, CompletionStep::PreviousTitlesKept,
        CompletionStep::TitlesMoved, CompletionStep::TransferFileDeleted),
    [](const auto& info) { return StepName(info.param); });

// Describes what stands at one of the two working file names before the answer arrives, and
// whether the answer can still be taken in.
struct PlantedCase {
    const char* name;
    bool atTransferFile; // else at download.part
    bool folder; // a folder stands at the name, else a link to a file outside
    bool goodAnswer;
    bool listed; // else "errore"
};

void PrintTo(const PlantedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedNameTest : public HostileAnswerTest, public ::testing::WithParamInterface<PlantedCase> { };

// Something already stands at a name the completion writes to. A link must be replaced, never
// written through, and a folder must be left alone, which makes the completion fail.
TEST_P(PlantedNameTest, OnlyAFileOfTheReadersOwnIsWritten)
{
    const PlantedCase& c = GetParam();
    const std::string settings = DefaultSettings();
    TForm2& form = StartedDownload(settings);
    // A separate folder for the link's target, so that the checks on the program folder and the
    // store are not affected by it.
    const testing_support::TempDir outside;
    const std::string target = outside.File("precious");
    WriteWholeFile(target, "precious bytes");
    const std::string name = c.atTransferFile ? TransferFilePath() : IncomingPath();
    if (c.folder)
        fs::create_directory(name);
    else
        fs::create_symlink(target, name);
    // Half of the packed data starts as valid gzip and then breaks off, so the failure comes
    // during unpacking, after the transfer file was written.
    const std::string body = c.goodAnswer ? kGzip : kGzip.substr(0, kGzip.size() / 2);
    Answer(form, body);

    EXPECT_EQ(ReadWholeFile(target), "precious bytes") << "the link's target stays byte for byte";
    if (c.listed) {
        EXPECT_TRUE(boxes_.Texts().empty());
        EXPECT_EQ(ListedTitles(), kNewTitles);
        EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), Stored(kEnvelope));
        // symlink_status looks at the name itself, whereas exists on the plain path would follow a
        // link. A link left behind is thus found even if its target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(TransferFilePath())));
        EXPECT_EQ(StoreEntries(), std::vector<std::string> { "Il Post.xml" });
    } else {
        EXPECT_EQ(boxes_.Texts(), std::vector<std::string> { "errore" });
        EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
        EXPECT_EQ(ListedTitles(), std::vector<std::string> { "shown before" });
    }
    if (c.folder) {
        EXPECT_TRUE(fs::is_directory(name)) << "a folder at the name stays";
    } else if (c.atTransferFile && !c.goodAnswer) {
        // After a broken answer the name must hold a regular file with the received bytes. For a
        // good answer the transfer file is deleted, so there is nothing to compare.
        EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular) << "the link was replaced";
        EXPECT_EQ(ReadWholeFile(name), body);
    }
    EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings);
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedNameTest,
    ::testing::Values(PlantedCase { "LinkAtDownloadPart", false, false, true, true },
        PlantedCase { "LinkAtDownloadPartBrokenAnswer", false, false, false, false },
        PlantedCase { "LinkAtTmpinfile", true, false, true, true },
        PlantedCase { "LinkAtTmpinfileBrokenAnswer", true, false, false, false },
        PlantedCase { "FolderAtDownloadPart", false, true, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeedChoiceTest, ATransferFileThatCannotBeWrittenKeepsThePreviousCopy)
{
    const std::string settings = DefaultSettings();
    TForm2& form = FeedChoiceWith(settings);
    fs::create_directories(OfflineStoreFolder());
    WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
    fs::create_directory(TransferFilePath()); // stands in for a full disk
    boxes_.Answer(platform::IDYES);
    form.Button1Click();
    // Drops the recorded question about the existing copy, which leaves only the box of the
    // completion to compare.
    boxes_.Clear();
    Answer(form, kGzip);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string> { "errore" });
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
    EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings);
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_FALSE(form.DownloadRunning());
}

TEST_F(FeedChoiceTest, TheAnswerIsStoredUnderTheFeedItWasAskedFor)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    form.Button1Click();
    // The list is reloaded (OPML import, feed-list editor) and another feed selected.
    form.editurl->SetItems({ "La Stampa", "Altro" });
    // The feed being downloaded is no longer in the list at all, so a completion that looked at
    // the current selection would store the answer as "La Stampa".
    form.editurl->SetItemIndex(0);
    Answer(form, kGzip);
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), Stored(kEnvelope));
    EXPECT_FALSE(fs::exists(OfflineCopyPath("La Stampa")));
    EXPECT_FALSE(fs::exists(OfflineCopyPath("Altro")));
    EXPECT_EQ(ListedTitles(), kNewTitles);
}

// The completion runs without a click before it, so there is no feed to store the answer under. It
// ends without a box, a file or a title.
TEST_F(FeedChoiceTest, AnAnswerNoDownloadAskedForIsStoredNowhere)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    Answer(form, kGzip);
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_FALSE(fs::exists(OfflineCopyPath(kFeed)));
    EXPECT_FALSE(fs::exists(TransferFilePath()));
    EXPECT_EQ(form5_->TitleCount(), 0);
}

TEST_F(FeedChoiceTest, AnUnreadableSettingsFileAtTheCompletionReachesTheExceptionBox)
{
    TForm2& form = FeedChoiceWith(DefaultSettings());
    form.Button1Click();
    fs::remove(SettingsFilePath());
    // A folder at the settings path makes the name exist but reading fail, which is different from
    // having no settings file.
    fs::create_directory(SettingsFilePath());
    // The length and the body are passed by hand, so that the completion call stands alone inside
    // EXPECT_THROW and an exception from the earlier events would not be mistaken for it.
    form.TakeContentLength(std::to_string(kGzip.size()));
    form.HTTPClientInput(form.HTTPClient, kGzip.data(), kGzip.size());
    // This error leaves the handler instead of ending in "errore". The settings are read before
    // the transfer file is written, and the download must be marked as ended even though the call
    // throws.
    EXPECT_THROW(form.HTTPClientDoneInput(form.HTTPClient), platform::EInOutError);
    EXPECT_FALSE(fs::exists(TransferFilePath())) << "nothing is written";
    EXPECT_FALSE(form.DownloadRunning()) << "the next download can start";
}

TEST_F(FeedChoiceTest, TheStatusLineUsesTheDevicesDecimalSeparator)
{
    // The network library comes with the first download, and one of the TLS libraries
    // it brings reads the locale when it loads: glibc keeps a copy of the test's own
    // locale folder (LOCPATH) then, which the leak checker reports. So it loads first.
    ASSERT_NE(dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL), nullptr);
    // Has to stay alive for the whole test, since both the price "1,5" and the status line depend
    // on the locale's decimal comma.
    const testing_support::ItalianLocale italian;
    if (!italian.Available())
        GTEST_SKIP() << "the it_IT locale cannot be compiled here";
    ASSERT_EQ(platform::DecimalSeparator(), ',');
    TForm2& form = FeedChoiceWith(DefaultSettings("1,5"));
    form.Button1Click();
    Answer(form, kPlainEnvelope);
    // 3000 bytes are 2.9 Kb, and 2.9 times 1.5 is 4.35, shown as 4,4. The full 10.0 Kb cost 15.0.
    // The comma is used in all four numbers.
    EXPECT_EQ(form.Label1->text(), "Kb 2,9/10,0 cost 4,4/15,0");
}

} // namespace
