// The help form: its stored help text, the memo on the work area, the service page
// line above the text, its language pass, and closing when it loses the activation.

#include "file_bytes.h"
#include "gui_support.h"
#include "temp_dir.h"
#include "unreadable_file.h"

#include "forms/Unit3.h"
#include "platform/boxes.h"
#include "platform/errors.h"
#include "platform/workarea.h"
#include "settings/paths.h"

#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

using testing_support::WriteBytes;

// A CR LF pair ends a line, and whatever follows the last pair is added too. Empty text therefore
// gives one empty line, "a\r\nb" gives two lines, and a text ending in CR LF gives an empty last
// one.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

class HelpFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramDirectory(folder_.Path().string() + "/");
        platform::SetWorkAreaOverride(testing_support::WorkAreaFor(238, 266));
    }
    // The override is set through a free function and would outlast the fixture, so it is cleared
    // for the tests that follow.
    void TearDown() override { platform::SetWorkAreaOverride(std::nullopt); }

    // The temporary form never gets its creation event, so this is the text before a service page
    // line or a language file has touched it.
    std::string StoredText() const { return TForm3().Memo1->Text(); }

    TempDir folder_;
    testing_support::BoxRecorder boxes_;
};

TEST_F(HelpFormTest, StoredTextIsItalianIn72ShortLinesUnderTheHeadings)
{
    const std::vector<std::string> lines = Lines(StoredText());
    ASSERT_EQ(lines.size(), 72u);
    // Lengths are counted in code points, so that an accented letter counts as one although it
    // takes two bytes in UTF-8.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_LE(QString::fromStdString(lines[i]).toUcs4().size(), 41)
            << "line " << i + 1 << ": " << lines[i];
    const std::vector<std::pair<int, std::string>> headings = {
        { 9, "------" },
        { 13, "LEGGI RSS" },
        { 29, "NOTA:" },
        { 34, "GESTISCI URLS (Settaggi)" },
        { 43, "IMPORT URLS DA XML" },
        { 49, "CHANGE LANGUAGE:" },
        { 52, "RESET LANGUAGE:" },
        { 54, "Quorva SUL WEB" },
        { 57, "INPUT COSTO KB" },
        { 65, "CAMBIA URL SERVER" },
        { 72, "------ " },
    };
    for (const auto& [line, heading] : headings)
        EXPECT_EQ(lines[line - 1], heading) << "line " << line;
}

TEST_F(HelpFormTest, MemoIsReadOnlyWithAVerticalScrollBarOnlyWhenNeeded)
{
    TForm3 form;
    EXPECT_TRUE(form.Memo1->isReadOnly());
    form.show();
    EXPECT_TRUE(form.Memo1->verticalScrollBar()->isVisible()) << "the whole text does not fit";
    EXPECT_FALSE(form.Memo1->horizontalScrollBar()->isVisible());
    form.Memo1->SetText("Quorva 2.1");
    // The scroll bar follows from the new layout, so pending events are handled before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.Memo1->verticalScrollBar()->isVisible()) << "one line fits";
    form.hide();
}

TEST_F(HelpFormTest, CreationPutsTheServicePageAboveTheTextAndTheMemoOnTheWorkArea)
{
    struct Case {
        const char* name;
        std::optional<std::string> url; // nullopt: no settings file
        std::string line;
    };
    const Case cases[] = {
        { "no settings file", std::nullopt, "/index.php" },
        { "empty url", "", "/index.php" },
        { "url with its slash", "http://h/q/", "http://h/q/index.php" },
        { "url without", "http://h/q", "http://h/q/index.php" },
    };
    const std::string stored = StoredText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left. A file that is not there makes remove return false,
        // not throw.
        std::filesystem::remove(SettingsFilePath());
        if (c.url)
            WriteBytes(SettingsFilePath(), "[sito]\nurl=" + *c.url + "\n");
        TForm3 form;
        // Constructing the form does not run its creation step, so the test triggers it by hand.
        form.FormCreateEvent();
        EXPECT_EQ(form.Memo1->Text(), c.line + "\r\n" + stored);
        EXPECT_EQ(form.Memo1->size(), QSize(238, 266));
        EXPECT_EQ(form.geometry().size(), QSize(240, 210)) << "the form's own bounds stay";
    }
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(HelpFormTest, SettingsFileThatCannotBeReadShowsTheBoxAndKeepsTheText)
{
    const testing_support::UnreadableFile unreadable(SettingsFilePath());
    TForm3 form;
    form.FormCreateEvent();
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string> { "error opening file Quorva.ini" });
    // The service page line is missing as well, so the failed read ended the creation step before
    // the text was changed.
    EXPECT_EQ(form.Memo1->Text(), StoredText());
    EXPECT_EQ(form.Memo1->size(), QSize(238, 266)) << "the memo was sized before the file was opened";
}

TEST_F(HelpFormTest, LanguageFileReplacesTheWholeTextOnlyWithItsKey)
{
    struct Case {
        const char* name;
        std::string file;
        std::string text; // "$" stands for the text with its service page line
    };
    // A key counts within its own section: Memo1 under [Form1] changes nothing. A key that is
    // present with an empty value still counts and empties the memo.
    const Case cases[] = {
        { "key Memo1", "[Form3]\nMemo1=One line of help\n", "One line of help" },
        { "no key", "[Form3]\nmemo2=x\n[Form1]\nMemo1=other form\n", "$" },
        { "an empty value", "[Form3]\nMemo1=\n", "" },
    };
    // The settings written below hold no url, so the service page line is the bare "/index.php".
    const std::string full = "/index.php\r\n" + StoredText();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder_.File("Help.lng"), c.file);
        WriteBytes(SettingsFilePath(), "[sito]\nlanguage=" + folder_.File("Help.lng") + "\n");
        TForm3 form;
        form.FormCreateEvent();
        EXPECT_EQ(form.Memo1->Text(), c.text == "$" ? full : c.text);
    }
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(HelpFormTest, LanguageFileThatCannotBeReadIsNotCaught)
{
    const testing_support::UnreadableFile unreadable(folder_.File("Help.lng"));
    WriteBytes(SettingsFilePath(), "[sito]\nlanguage=" + folder_.File("Help.lng") + "\n");
    TForm3 form;
    EXPECT_THROW(form.FormCreate(), platform::EInOutError);
    // The service page line is already there, so it is added before the language file is opened.
    EXPECT_EQ(form.Memo1->Text(), "/index.php\r\n" + StoredText());
}

TEST_F(HelpFormTest, LosingTheActivationClosesTheHelpWithResultOk)
{
    TForm3 help;
    help.FormCreateEvent();
    const std::string text = help.Memo1->Text();
    platform::TForm other;
    // The same form is shown twice, to prove that closing it neither spoils its text nor prevents
    // another showing.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        // Once the help is the active window, another window takes the activation.
        QTimer poll;
        // ShowModal blocks this function, so the change of window has to come from a timer running
        // inside its event loop.
        QObject::connect(&poll, &QTimer::timeout, &help, [&] {
            if (help.isActiveWindow()) {
                poll.stop();
                other.Show();
            }
        });
        poll.start(5);
        // Should deactivation fail to close it, the test fails instead of hanging.
        QTimer::singleShot(5000, &help, [&] { help.Close(); });
        EXPECT_EQ(help.ShowModal(), platform::mrOK);
        // The poll stops just when it has seen the help active. If it still runs, the fallback
        // closed the form and the result above proves nothing about deactivation.
        EXPECT_FALSE(poll.isActive()) << "the help never became active";
        EXPECT_FALSE(help.isVisible());
        EXPECT_EQ(help.Memo1->Text(), text) << "the text stays between showings";
        // Hidden again, so that the next showing starts without the window that took the
        // activation.
        other.hide();
    }
}

} // namespace
