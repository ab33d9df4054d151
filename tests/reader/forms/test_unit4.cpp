// The feed-list editor: its lists and the language pass at creation, adding and
// deleting feeds against the settings file, the URL display and its shortening, and
// the owner-drawn rows checked pixel by pixel.

#include "feed_list_forms.h"
#include "file_bytes.h"
#include "file_size_limit.h"
#include "gui_support.h"
#include "temp_dir.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "forms/feedrows.h"
#include "platform/boxes.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "settings/inifile.h"
#include "settings/paths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::Entries;
using testing_support::ReadBytes;
using testing_support::Tap;
using testing_support::TempDir;
using testing_support::WorkAreaFor;
using testing_support::WriteBytes;
using Names = std::vector<std::string>;

// The built-in Italian texts. The creation test compares them with the message variables, and
// other tests build their expected result lines from them, for example "Delta " + kInserted.
const std::string kExists = "è già esistente nel file Quorva.ini";
const std::string kChangeName = "Cambiare il nome";
const std::string kEmpty = "Il nome del feed o l'Url risultano vuoti";
const std::string kInserted = "inserito nella sezione urls nel file Quorva.ini";
const std::string kNoSection = "Non esiste la sezione urls nel file Quorva.ini";
const std::string kConfirm = "Vuoi realmente cancellare il record?";

// The urls section comes last, so a feed added to it lands at the end of the file and the expected
// bytes are this text plus one line.
const std::string kThreeFeeds
    = "[sito]\r\nurl=http://svc/\r\n\r\n[urls]\r\nAlpha=http://alpha.example/rss\r\n"
      "Beta=http://beta.example/rss\r\nGamma=http://gamma.example/rss\r\n";
const std::string kNoFeeds = "[sito]\r\nurl=http://svc/\r\n";

// A 32 x 32 icon whose every pixel differs from its neighbours, so that its place shows.
QImage TestIcon()
{
    // The factors keep each channel within a byte: at x = 31 and y = 31 the colour is red 224,
    // green 93, blue 100.
    QImage icon(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            icon.setPixel(x, y, qRgb(100 + 4 * x, 3 * y, 255 - 5 * y));
    }
    return icon;
}

class EditorTest : public ::testing::Test, protected testing_support::FeedListForms {
protected:
    void SetUp() override
    {
        // Set before a test creates the editor, because creation stretches the list down to the
        // bottom of this area.
        platform::SetWorkAreaOverride(WorkAreaFor(240, 266));
        // The row drawing takes its icon from this shared variable, and BareRow draws the same
        // image into the expected rows.
        PacketBitmap = std::make_unique<QImage>(TestIcon());
    }

    void TearDown() override
    {
        // The variable is not a member of the fixture, so it is emptied here and the icon does not
        // reach later tests.
        PacketBitmap.reset();
        platform::SetWorkAreaOverride(std::nullopt);
    }

    // Types into the two fields and taps "add".
    void Add(const std::string& name, const std::string& url)
    {
        form4->nomefeed->SetText(name);
        form4->edit1->SetText(url);
        Tap(form4->Button1);
    }

    std::string Result() const { return form4->risult->text().toStdString(); }

    // Draws one row straight into an image of the row's size.
    QImage DrawRow(int index, unsigned state, QSize size = { 240, 40 })
    {
        QImage image(size, QImage::Format_RGB32);
        // Magenta occurs in no expected row, so a pixel the drawing code leaves unpainted makes
        // the comparison fail.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        platform::TCanvas canvas(painter);
        // The handler is called directly, without the list widget, so a test can choose any index
        // and state flags.
        form4->ListBox1DrawItem(canvas, index, QRect(QPoint(0, 0), size), state);
        return image;
    }
};

TEST_F(EditorTest, CreationFillsBothListsAndReachesTheBottomOfTheWorkArea)
{
    // The feed choice starts with an entry and a selection of its own, so the checks below show
    // that creation replaces the one and clears the other.
    form2->editurl->SetItems({ "old" });
    form2->editurl->SetItemIndex(0);
    TForm4& form = CreateEditor(kThreeFeeds);

    EXPECT_EQ(Entries(form.ListBox1), (Names { "Alpha", "Beta", "Gamma" }));
    EXPECT_EQ(Entries(form2->editurl), (Names { "Alpha", "Beta", "Gamma" }));
    EXPECT_EQ(form.ListBox1->ItemIndex(), -1);
    EXPECT_EQ(form2->editurl->ItemIndex(), -1);
    // The list keeps its top at 64 and takes the rest of the height: 266 - 64 = 202.
    EXPECT_EQ(form.ListBox1->geometry(), QRect(0, 64, 240, 266 - 64));
    EXPECT_EQ(form.nomefeed->geometry(), QRect(56, 0, 145, 20)) << "nothing else moves";
    EXPECT_EQ(form.ListBox1->RowHeight(), kFeedRowHeight);
    EXPECT_EQ(ExistsMessage, kExists);
    EXPECT_EQ(ChangeNameMessage, kChangeName);
    EXPECT_EQ(EmptyFieldsMessage, kEmpty);
    EXPECT_EQ(InsertedMessage, kInserted);
    EXPECT_EQ(UrlsSectionMissingMessage, kNoSection);
    EXPECT_EQ(ConfirmDeleteMessage, kConfirm);
    EXPECT_EQ(form.windowTitle(), "Settaggi");
    EXPECT_EQ(form.risult->text(), "");
}

TEST_F(EditorTest, WithoutTheSectionOrTheFileTheListsKeepTheirEntries)
{
    struct Case {
        const char* name;
        bool unreadable; // the settings file is a folder
        std::string settings;
    };
    for (const Case& c : { Case { "no section", false, kNoFeeds }, Case { "no file", false, "" },
             Case { "unreadable file", true, "" } }) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // The case before may have left a file or a folder under this name. With the error code
        // overload a failed removal does not throw.
        fs::remove_all(Settings(), ignored);
        // A folder in place of the file makes every attempt to open it as a file fail.
        if (c.unreadable)
            fs::create_directory(Settings());
        // This entry must survive, since a reload that finds no urls section must not empty the
        // feed choice. The editor's own list is new and stays at no entries.
        form2->editurl->SetItems({ "kept" });
        testing_support::BoxRecorder boxes;
        TForm4& form = CreateEditor(c.settings);
        EXPECT_EQ(form.ListBox1->Count(), 0);
        EXPECT_EQ(Entries(form2->editurl), Names { "kept" });
        // The message texts are set even when the reload finds nothing to read.
        EXPECT_EQ(ConfirmDeleteMessage, kConfirm);
        EXPECT_TRUE(boxes.Texts().empty()) << "the reload is silent";
    }
}

// One addition, from the typed fields to the result line and the bytes of the file. An empty
// "after" marks a refused addition, and the checks on the reloaded lists are then left out.
struct AddCase {
    const char* what;
    std::string settings; // before
    std::string name; // typed
    std::string url; // typed
    std::string result; // the result line
    std::string after; // the settings file afterwards; empty: unchanged
};

TEST_F(EditorTest, AddingAFeed)
{
    // Shared by the first three cases: they type the same feed with different blanks and line
    // ends, and must all store the same bytes.
    const std::string appended = kThreeFeeds + "Delta=http://delta.example/rss\r\n";
    const std::vector<AddCase> cases = {
        { "a new name goes to the end", kThreeFeeds, "Delta", "http://delta.example/rss",
            "Delta " + kInserted, appended },
        { "blanks around are not stored; the result shows the name as typed", kThreeFeeds, "  Delta\t",
            " http://delta.example/rss  ", "  Delta\t " + kInserted, appended },
        { "a line end after the text is no second line", kThreeFeeds, "Delta\r\n",
            "http://delta.example/rss\r\n", "Delta\r\n " + kInserted, appended },
        { "an existing name, whatever blanks and ASCII case", kThreeFeeds, " bETA ", "http://other.example/",
            " bETA  " + kExists + "\r\n" + kChangeName, "" },
        { "the duplicate test comes before the empty test", kThreeFeeds, "alpha", "",
            "alpha " + kExists + "\r\n" + kChangeName, "" },
        { "a name of blanks only", kThreeFeeds, "   ", "http://x.example/", kEmpty, "" },
        { "an empty URL", kThreeFeeds, "Delta", " ", kEmpty, "" },
        { "a URL whose first line is empty", kThreeFeeds, "Delta", "\r\nhttp://x.example/", kEmpty, "" },
        { "a name whose first line is empty", kThreeFeeds, "\r\nDelta", "http://x.example/", kEmpty, "" },
        { "no section urls", kNoFeeds, "Delta", "http://delta.example/rss", kNoSection, "" },
        { "a pasted URL of two lines", kThreeFeeds, "Delta", "http://a.example/\r\nhttp://b.example/",
            kSeveralLinesMessage, "" },
        { "a pasted name of two lines", kThreeFeeds, "Delta\r\nEpsilon", "http://a.example/",
            kSeveralLinesMessage, "" },
        { "a name holding =", kThreeFeeds, "a=b", "http://a.example/", kBadNameMessage, "" },
        // A name may begin with "[": only a line that would read back as a section's
        // name line ("[", a name and "]") is refused.
        { "a name beginning with [", kThreeFeeds, "[EN] BBC News", "http://feeds.bbci.co.uk/news/rss.xml",
            "[EN] BBC News " + kInserted,
            kThreeFeeds + "[EN] BBC News=http://feeds.bbci.co.uk/news/rss.xml\r\n" },
        { "a name like a section line, with a URL after it", kThreeFeeds, "[urls]", "http://a.example/",
            "[urls] " + kInserted, kThreeFeeds + "[urls]=http://a.example/\r\n" },
        { "a name in brackets with a URL ending in ]", kThreeFeeds, "[x]", "http://x.example/]",
            kBadNameMessage, "" },
        { "\"[a\" with \"b]\" would read as section \"a=b\"", kThreeFeeds, "[a", "b]", kBadNameMessage, "" },
        { "blanks after the ] are trimmed before the test", kThreeFeeds, " [a", "b]\t ", kBadNameMessage,
            "" },
        { "= in the URL is kept", kThreeFeeds, "Query", "http://q.example/?a=1&b=2", "Query " + kInserted,
            kThreeFeeds + "Query=http://q.example/?a=1&b=2\r\n" },
        { "UTF-8 names", kThreeFeeds, "Новости & Café", "http://n.example/", "Новости & Café " + kInserted,
            kThreeFeeds + "Новости & Café=http://n.example/\r\n" },
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.what);
        CreateEditor(c.settings);
        // An old text in the result line, so that a tap that writes nothing cannot pass for a
        // correct answer.
        form4->risult->setText("previous");
        // Both lists get a selection, so that the -1 expected after an addition shows that the
        // reload cleared it.
        form4->ListBox1->SetItemIndex(1);
        form2->editurl->SetItemIndex(1);
        Add(c.name, c.url);
        EXPECT_EQ(Result(), c.result);
        const std::string expected = c.after.empty() ? c.settings : c.after;
        EXPECT_EQ(ReadBytes(Settings()), expected);
        // Both fields keep the typed text.
        EXPECT_EQ(form4->nomefeed->Text(), c.name);
        EXPECT_EQ(form4->edit1->Text(), c.url);
        if (!c.after.empty()) {
            // The names are read back from the file, which makes the file the measure for both
            // lists. The new feed went to the end of the section, so names.back() is the one just
            // added.
            const Names names = TIniFile(Settings()).ReadSection("urls");
            EXPECT_EQ(Entries(form4->ListBox1), names);
            EXPECT_EQ(Entries(form2->editurl), names);
            EXPECT_EQ(TIniFile(Settings()).ReadString("urls", names.back(), ""), platform::Trim(c.url))
                << "the added feed reads back as typed";
            EXPECT_EQ(form4->ListBox1->ItemIndex(), -1);
            EXPECT_EQ(form2->editurl->ItemIndex(), -1);
        }
    }
}

// On a first start the settings file is the one the build or the install put beside
// the program: "Gestisci URLs" shows the editor, and a feed typed there is added.
TEST_F(EditorTest, AFirstStartWithTheStartingSettingsFileCanAddAFeed)
{
    // The new line is expected directly after these bytes. The starting file must therefore end
    // inside its urls section, with a line end.
    const std::string start = ReadBytes(QUORVA_STARTING_SETTINGS);
    CreateEditor(start);
    // No entries, yet the section exists: without it the addition below would answer with
    // kNoSection, as it does for kNoFeeds.
    EXPECT_EQ(form4->ListBox1->Count(), 0);
    form1->MenuItem7->trigger();
    EXPECT_TRUE(form4->isVisible());

    Add("BBC News", "http://feeds.bbci.co.uk/news/rss.xml");
    EXPECT_EQ(Result(), "BBC News " + kInserted);
    EXPECT_EQ(ReadBytes(Settings()), start + "BBC News=http://feeds.bbci.co.uk/news/rss.xml\r\n");
    EXPECT_EQ(Entries(form4->ListBox1), Names { "BBC News" });
    EXPECT_EQ(Entries(form2->editurl), Names { "BBC News" });
}

TEST_F(EditorTest, AWriteThatFailsReachesTheErrorBox)
{
    CreateEditor(kThreeFeeds);
    form4->risult->setText("previous");
    testing_support::BoxRecorder boxes;
    {
        // kThreeFeeds alone takes 129 bytes, so a rewrite of the file cannot fit under a limit of
        // 64. The block ends the limit before the checks read the file again.
        const testing_support::FileSizeLimit limit(64);
        Add("Delta", "http://delta.example/rss");
    }
    EXPECT_EQ(Result(), "") << "the result line was emptied first";
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].kind, platform::BoxKind::Exception);
    // A failed write must leave the old file whole, with no part of the new feed in it, and the
    // list must still match it.
    EXPECT_EQ(ReadBytes(Settings()), kThreeFeeds);
    EXPECT_EQ(Entries(form4->ListBox1), (Names { "Alpha", "Beta", "Gamma" }));
}

// Up to 44 bytes are shown whole. A longer URL becomes its first 14 bytes, "..", and its last 29,
// at most 45 bytes together. A cut that would split a character moves so that the character is
// dropped: the head gets shorter, or the tail starts later.
TEST(UrlDisplay, ShortensLongUrlsOnCharacterBoundaries)
{
    const std::string digits = "0123456789";
    std::string url200;
    // The byte at offset n is the digit n % 10, so a cut in the wrong place shows: the tail of the
    // 200 bytes starts at 200 - 29 = 171, with the digit 1.
    for (int i = 0; i < 20; ++i)
        url200 += digits;
    // The part up to the slash has 23 bytes, and 22 more make 45, the shortest length that is cut.
    // The result is no shorter, because ".." takes the place of bytes 15 and 16.
    std::string url45 = "http://example.invalid/" + std::string(22, 'x'); // 45 bytes
    ASSERT_EQ(url45.size(), 45u);
    struct Case {
        const char* what;
        std::string url;
        std::string shown;
    };
    const std::string url44 = url45.substr(0, 44);
    const std::string two = "\xC3\xA8"; // è
    const std::string euro = "\xE2\x82\xAC";
    const std::vector<Case> cases = {
        { "empty", "", "" },
        { "44 bytes whole", url44, url44 },
        { "45 bytes: 1 to 14, .., 17 to 45", url45, url45.substr(0, 14) + ".." + url45.substr(16) },
        { "200 bytes", url200, url200.substr(0, 14) + ".." + url200.substr(171) },
        // è takes bytes 14 and 15: the head stops before it.
        { "a character across the head's cut", std::string(13, 'a') + two + std::string(40, 'b'),
            std::string(13, 'a') + ".." + std::string(29, 'b') },
        // € takes the three bytes before the last 28: the tail starts after it.
        { "a character across the tail's cut", std::string(20, 'a') + euro + std::string(28, 'b'),
            std::string(14, 'a') + ".." + std::string(28, 'b') },
        { "characters that end at the cuts",
            std::string(12, 'a') + two + std::string(20, 'c') + euro + std::string(26, 'b'),
            std::string(12, 'a') + two + ".." + euro + std::string(26, 'b') },
        { "44 bytes of two-byte characters whole",
            [&] {
                std::string s;
                // 22 characters of two bytes make 44 bytes, just within the limit, which counts
                // bytes and not characters.
                for (int i = 0; i < 22; ++i)
                    s += two;
                return s;
            }(),
            [&] {
                std::string s;
                for (int i = 0; i < 22; ++i)
                    s += two;
                return s;
            }() },
    };
    for (const Case& c : cases) {
        const std::string shown = ShortUrlDisplay(c.url);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_LE(shown.size(), 45u) << c.what;
        // Half a character would decode to the replacement character and come back as other bytes,
        // so an unchanged round trip proves that none was split.
        EXPECT_TRUE(
            QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())).toUtf8().toStdString()
            == shown)
            << c.what << ": whole characters only";
    }
}

TEST_F(EditorTest, TappingAFeedShowsItsUrl)
{
    const std::string url45 = "http://example.invalid/" + std::string(22, 'x');
    TForm4& form = CreateEditor(
        "[urls]\r\nShort=http://s.example/\r\nLong=" + url45 + "\r\nGone=http://g.example/\r\n");
    form.Show();
    // The rows need their layout before visualItemRect can tell where to tap.
    QApplication::processEvents();
    // The tap goes to the viewport, whose coordinates visualItemRect uses, so selection and click
    // take the same way as for a user.
    const auto tapRow = [&](int row) {
        Tap(form.ListBox1->viewport(), form.ListBox1->visualItemRect(form.ListBox1->item(row)).center());
    };
    tapRow(0);
    EXPECT_EQ(Result(), "http://s.example/");
    tapRow(1);
    EXPECT_EQ(Result(), url45.substr(0, 14) + ".." + url45.substr(16));
    // The entry's key has left the file since the list was filled.
    WriteBytes(Settings(), "[urls]\r\nShort=http://s.example/\r\n");
    // The row is still in the list, but the URL is looked up in the file at each tap, so a key
    // that is gone gives an empty line.
    tapRow(2);
    EXPECT_EQ(Result(), "");
    // No section: an empty line. A settings file that cannot be read: the line stays.
    form.risult->setText("kept");
    WriteBytes(Settings(), kNoFeeds);
    tapRow(0);
    EXPECT_EQ(Result(), "");
    // The tap before emptied the line, so it needs a text again to show that the next one leaves
    // it alone.
    form.risult->setText("kept");
    fs::remove(Settings());
    fs::create_directory(Settings());
    tapRow(0);
    EXPECT_EQ(Result(), "kept");
    // Without a selected entry nothing changes.
    form.ListBox1->SetItemIndex(-1);
    // Called directly, because a tap on a row would select it first.
    form.ListBox1Click();
    EXPECT_EQ(Result(), "kept");
}

TEST_F(EditorTest, DeletingAFeedAsksFirst)
{
    struct Case {
        const char* what;
        int selected;
        int answer;
        bool asked;
        std::string after;
    };
    // The case without a selection would answer Yes, so if the question did appear, the deletion
    // would show in the file too.
    const std::vector<Case> cases = {
        { "no selected entry", -1, platform::IDYES, false, kThreeFeeds },
        { "answered No", 1, platform::IDNO, true, kThreeFeeds },
        { "answered Yes", 1, platform::IDYES, true,
            "[sito]\r\nurl=http://svc/\r\n\r\n[urls]\r\nAlpha=http://alpha.example/rss\r\n"
            "Gamma=http://gamma.example/rss\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TForm4& form = CreateEditor(kThreeFeeds);
        form.ListBox1->SetItemIndex(c.selected);
        form.risult->setText("line");
        form.nomefeed->SetText("typed");
        std::vector<platform::BoxRequest> asked;
        // The hook answers in place of a user and notes each request. It refers to locals of this
        // pass through the loop, so the previous hook is put back right after the tap.
        const platform::BoxHook previous = platform::SetBoxHook([&](const platform::BoxRequest& request) {
            asked.push_back(request);
            platform::BoxAnswer answer;
            answer.button = c.answer;
            return answer;
        });
        Tap(form.Button2);
        platform::SetBoxHook(previous);

        // Has to stop the test on a wrong count, since asked[0] is read next.
        ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(asked[0].kind, platform::BoxKind::System);
            EXPECT_EQ(asked[0].title, "Confirm");
            EXPECT_EQ(asked[0].text.toStdString(), kConfirm);
            EXPECT_EQ(asked[0].style, platform::MB_YESNO);
        }
        EXPECT_EQ(ReadBytes(Settings()), c.after);
        const Names names = TIniFile(Settings()).ReadSection("urls");
        EXPECT_EQ(Entries(form.ListBox1), names);
        EXPECT_EQ(Entries(form2->editurl), names);
        // A deletion leaves the result line and the typed name alone, whereas an addition rewrites
        // the line.
        EXPECT_EQ(Result(), "line");
        EXPECT_EQ(form.nomefeed->Text(), "typed");
        // The selection is cleared by the reload after a real deletion. Without one this test
        // makes no claim about it.
        if (c.after != kThreeFeeds) {
            EXPECT_EQ(form.ListBox1->ItemIndex(), -1);
            EXPECT_EQ(form2->editurl->ItemIndex(), -1);
            EXPECT_TRUE(form.isVisible());
        }
    }
}

TEST_F(EditorTest, DeletingTheLastFeedRemovesTheSection)
{
    // The section stands first here, so the check on the bytes shows that its heading and the
    // blank line after it go together with its last feed.
    TForm4& form = CreateEditor("[urls]\r\nOnly=http://only.example/\r\n\r\n[sito]\r\nurl=http://svc/\r\n");
    ASSERT_EQ(Entries(form2->editurl), Names { "Only" });
    platform::SetBoxHook([](const platform::BoxRequest&) {
        platform::BoxAnswer answer;
        answer.button = platform::IDYES;
        return answer;
    });
    form.ListBox1->SetItemIndex(0);
    Tap(form.Button2);
    EXPECT_EQ(ReadBytes(Settings()), "[sito]\r\nurl=http://svc/\r\n");
    EXPECT_EQ(form.ListBox1->Count(), 0);
    // The reload finds no section, so the feed choice keeps its list until its next reload.
    EXPECT_EQ(Entries(form2->editurl), Names { "Only" });
    // From now on an addition has no section to go to.
    Add("New", "http://new.example/");
    EXPECT_EQ(Result(), kNoSection);
    // Takes the hook away again, because it is not tied to the fixture and would answer Yes to
    // boxes in later tests.
    platform::SetBoxHook({});
}

TEST_F(EditorTest, TheLanguagePassRunsAfterEachAdditionAndDeletion)
{
    const std::string language = dir.File("en.lng");
    // [generico] holds the messages and [Form4] the captions, keyed by control name. Neither
    // "back" nor "MenuItem1" may change the menu item, which keeps its text "back".
    WriteBytes(language,
        "[generico]\r\nCL_inserito=added to the list\r\nCL_confirmdel=Delete it?\r\n\r\n"
        "[Form4]\r\nButton1=plus\r\nLabel1=name\r\nback=ignored\r\nMenuItem1=ignored\r\n");
    TForm4& form = CreateEditor(kThreeFeeds + "\r\n[sito]\r\nlanguage=" + language + "\r\n");
    EXPECT_EQ(InsertedMessage, "added to the list");
    EXPECT_EQ(ExistsMessage, kExists) << "a missing key keeps the built-in text";
    EXPECT_EQ(form.Button1->text(), "plus");
    EXPECT_EQ(form.Label1->text(), "name");
    EXPECT_EQ(form.MenuItem1->text(), "back");

    Add("Delta", "http://delta.example/rss");
    EXPECT_EQ(Result(), "Delta added to the list");

    // A key for the result line replaces it at the pass after the addition.
    std::ofstream(language, std::ios::binary | std::ios::app) << "risult=from the language file\r\n";
    // The key was appended to [Form4], the last section of the language file. The addition writes
    // its own result first and the language pass then overwrites it, so the file is asked below
    // whether the feed was really stored.
    Add("Epsilon", "http://epsilon.example/rss");
    EXPECT_EQ(Result(), "from the language file");
    EXPECT_TRUE(TIniFile(Settings()).ValueExists("urls", "Epsilon"));
}

TEST_F(EditorTest, BackShowsTheMainMenuAndKeepsTheEditorOpen)
{
    TForm4& form = CreateEditor(kThreeFeeds);
    form.Show();
    // The main menu must be hidden beforehand, or its being visible afterwards would prove
    // nothing.
    ASSERT_FALSE(form1->isVisible());
    form.MenuItem1->trigger();
    EXPECT_TRUE(form1->isVisible());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(EditorTest, TheReturnKeyStartsNoNewLine)
{
    TForm4& form = CreateEditor(kThreeFeeds);
    // Both fields are memos and can hold several lines, as the pasted texts in the addition cases
    // show. The return key is what must not start one.
    for (platform::TMemo* memo : { form.nomefeed, form.edit1 }) {
        memo->SetText("abc");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(memo, &press);
        EXPECT_EQ(memo->Text(), "abc") << memo->objectName().toStdString();
    }
}

// ---------------------------------------------------------------------------------
// Rows.

constexpr QRgb kEvenBody = 0xFFFEFFD3; // red 254, green 255, blue 211
constexpr QRgb kOddBody = 0xFFD3F1F1; // red 211, green 241, blue 241
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGrey = 0xFFC0C0C0;

// A row as it is drawn without its text.
QImage BareRow(QRgb body, QSize size = { 240, 40 })
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(body);
    // White on the two top lines and grey on the two bottom ones of a row 40 pixels high. The icon
    // is drawn afterwards and covers the white in columns 1 to 32.
    for (int x = 0; x < size.width(); ++x) {
        for (const int y : { 0, 1 })
            image.setPixel(x, y, kWhite);
        for (const int y : { 38, 39 })
            image.setPixel(x, y, kGrey);
    }
    QPainter painter(&image);
    painter.drawImage(1, 0, TestIcon());
    return image;
}

// The row's text as the canvas is expected to draw it: one line from (40, 1), in the
// row's font, over the bare row, cut off at the row's right edge.
QImage ExpectedRow(QRgb body, const QString& text, bool bold)
{
    QImage image = BareRow(body);
    QPainter painter(&image);
    QFont font;
    font.setFamily(QStringLiteral("MS Sans Serif"));
    // A size in pixels does not depend on the screen's resolution, so the expected glyphs match on
    // any display setting.
    font.setPixelSize(13);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // From the text's start at 40 to the row's right edge: 240 - 40 = 200 columns, and 40 - 1 = 39
    // lines.
    painter.setClipRect(QRect(40, 1, 200, 39));
    painter.drawText(QPoint(40, 1 + QFontMetrics(font, &image).ascent()), text);
    return image;
}

TEST_F(EditorTest, RowsShowBandsIconAndTheirNameInOneLine)
{
    const std::string longName = "Il governo approva la nuova legge di bilancio dopo una lunga notte";
    // The order in the file gives the row indexes used below: Uno is 0 and Quattro is 3.
    CreateEditor("[urls]\r\nUno=u\r\nFish & Chips=f\r\n" + longName + "=l\r\nQuattro=q\r\n");
    struct Case {
        int index;
        unsigned state;
        QRgb body;
        QString text;
        bool bold;
    };
    // An odd index picks the second body colour. ODS_SELECTED alone changes nothing in the
    // picture, while the row that also has ODS_FOCUS is bold.
    for (const Case& c : {
             Case { 0, 0, kEvenBody, QStringLiteral("Uno"), false },
             Case { 1, 0, kOddBody, QStringLiteral("Fish & Chips"), false }, // "&" as itself
             Case { 2, platform::ODS_SELECTED, kEvenBody, QString::fromStdString(longName), false },
             Case {
                 3, platform::ODS_SELECTED | platform::ODS_FOCUS, kOddBody, QStringLiteral("Quattro"), true },
         }) {
        SCOPED_TRACE(c.index);
        const QImage drawn = DrawRow(c.index, c.state);
        EXPECT_EQ(drawn, ExpectedRow(c.body, c.text, c.bold));
        // Guards the check above, which would also pass if the font drew nothing in either image.
        EXPECT_NE(drawn, BareRow(c.body)) << "some text is drawn";
    }
    // The long name reaches the right edge; nothing is drawn past the row.
    const QImage wide = DrawRow(2, 0, { 300, 60 });
    const QImage inside = DrawRow(2, 0, { 240, 40 });
    EXPECT_EQ(wide.copy(0, 0, 240, 40).copy(0, 0, 200, 40), inside.copy(0, 0, 200, 40));
    // Counts the lines between the bands with a dark pixel in one of the last four columns, 236 to
    // 239. The body has a grey value of 247, far above 128, so just the text can count.
    int inkNearTheEdge = 0;
    for (int y = 2; y < 38; ++y)
        inkNearTheEdge += qGray(inside.pixel(236, y)) < 128 || qGray(inside.pixel(238, y)) < 128
            || qGray(inside.pixel(237, y)) < 128 || qGray(inside.pixel(239, y)) < 128;
    EXPECT_GT(inkNearTheEdge, 0);
}

TEST_F(EditorTest, RowsInTheListBoldenOnlyTheFocusedOne)
{
    TForm4& form = CreateEditor(kThreeFeeds);
    form.Show();
    // A widget has the keyboard focus only in an active window, and the events below must be
    // handled before hasFocus can be true.
    form.activateWindow();
    form.ListBox1->setFocus();
    form.ListBox1->SetItemIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(form.ListBox1->hasFocus());
    // Brought to the format of the expected images, so that the comparison is about pixels alone.
    const QImage shot = form.ListBox1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The viewport may be narrower than the 240 columns of an expected row, so both sides are cut
    // to its width.
    const int width = form.ListBox1->viewport()->width();
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const QRect row = form.ListBox1->visualItemRect(form.ListBox1->item(index));
        ASSERT_EQ(row.height(), kFeedRowHeight);
        // The list itself has to pass the focus flag here, unlike in the test above, which hands
        // it to the handler: row 1 must be bold and its neighbours not.
        const bool focused = index == 1;
        const QImage expected = ExpectedRow(
            index % 2 ? kOddBody : kEvenBody, QString::fromStdString(form.ListBox1->ItemText(index)), focused)
                                    .copy(0, 0, width, 40);
        EXPECT_EQ(shot.copy(0, row.top(), width, 40), expected);
    }
}

} // namespace
