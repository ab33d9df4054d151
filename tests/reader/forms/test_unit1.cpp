// The main form: the work-area sizes, its layout on the work-area width, the shared
// bitmaps, the pressed and released pictures of its buttons, its language pass and
// the commands of its menu.

#include "file_bytes.h"
#include "temp_dir.h"
#include "unreadable_file.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/halvexcalls.h"
#include "platform/application.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/locale.h"
#include "platform/resources.h"
#include "platform/workarea.h"
#include "settings/inifile.h"
#include "settings/paths.h"

#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Each test runs in a program folder of its own.
class MainFormTest : public ::testing::Test {
protected:
    // Resources are registered before a test creates a form, since FormCreate loads its pictures
    // from them. The program folder is given with its closing slash.
    void SetUp() override
    {
        platform::RegisterResources();
        SetProgramDirectory(folder_.Path().string() + "/");
    }
    // The override outlives the form and the test that set it, so it is dropped after every test,
    // including those that never set one.
    void TearDown() override { platform::SetWorkAreaOverride(std::nullopt); }

    std::string Settings() const { return SettingsFilePath(); }

    TempDir folder_;
};

TEST_F(MainFormTest, WorkAreaSizesSubtractTheBordersAndTheMenu)
{
    // The width loses 2 (240 - 2 = 238) and the height 28 (294 - 28 = 266). The top of 26 does not
    // enter the result.
    platform::SetWorkAreaOverride(QRect(0, 26, 240, 294));
    EXPECT_EQ(TForm1::WorkAreaHeight(), 266);
    EXPECT_EQ(TForm1::WorkAreaWidth(), 238);
}

TEST_F(MainFormTest, PicturesAreLaidOutOnTheWorkAreaWidth)
{
    struct Case {
        int width; // WorkAreaWidth
        int image4, image1, image3, image2, label2, label1, label3;
    };
    // The expected values follow from the width w. Image3 and Label3 stand at w - 66, so 238 gives
    // 172. Image4, Image2 and Label1 are centred with widths of 200, 58 and 88: (238 - 200) / 2 =
    // 19, (238 - 58) / 2 = 90, (238 - 88) / 2 = 75. Image1 and Label2 do not move. The odd width
    // 239 shows that the half pixel is cut off: 39 / 2 gives 19.
    const Case cases[] = {
        { 238, 19, 8, 172, 90, 9, 75, 172 },
        { 480, 140, 8, 414, 211, 9, 196, 414 },
        { 239, 19, 8, 173, 90, 9, 75, 173 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // WorkAreaWidth takes 2 off for the borders, so they are added here to arrive at the width
        // of the case.
        platform::SetWorkAreaOverride(QRect(0, 0, c.width + 2, 320));
        TForm1 form;
        form.FormCreate();
        EXPECT_EQ(form.Image4->x(), c.image4);
        EXPECT_EQ(form.Image1->x(), c.image1);
        EXPECT_EQ(form.Image3->x(), c.image3);
        EXPECT_EQ(form.Image2->x(), c.image2);
        EXPECT_EQ(form.Label2->x(), c.label2);
        EXPECT_EQ(form.Label1->x(), c.label1);
        EXPECT_EQ(form.Label3->x(), c.label3);
        EXPECT_EQ(form.Image4->y(), 78) << "tops stay as stored";
        EXPECT_EQ(form.Label1->width(), 88);
    }
}

TEST_F(MainFormTest, CreationLoadsTheSharedBitmapsAndDestructionFreesThem)
{
    {
        // The form lives in a block of its own so that its destructor has run before the check
        // below the block.
        TForm1 form;
        form.FormCreate();
        // Fatal on failure, because the next lines dereference both bitmaps.
        ASSERT_TRUE(PacketBitmap && SingleFeedBitmap);
        EXPECT_EQ(PacketBitmap->size(), QSize(32, 32));
        EXPECT_EQ(SingleFeedBitmap->size(), QSize(32, 14));
    }
    // Fails if even one of the two is still there.
    EXPECT_FALSE(PacketBitmap || SingleFeedBitmap);
}

TEST_F(MainFormTest, ButtonsShowThePressedPictureFromMouseDownToMouseUp)
{
    TForm1 form;
    form.FormCreate();
    struct Case {
        platform::TImage* image;
        const char* released;
        const char* pressed;
    };
    for (const Case& c : { Case { form.Image1, "closeup", "close" }, Case { form.Image2, "RSS_up", "RSS" },
             Case { form.Image3, "question_up", "question" } }) {
        SCOPED_TRACE(c.pressed);
        const QImage released = platform::LoadBitmapResource(c.released);
        const QImage pressed = platform::LoadBitmapResource(c.pressed);
        // If both pictures were the same, the checks below would pass without any change of
        // picture.
        ASSERT_NE(released, pressed);
        EXPECT_EQ(c.image->Picture(), released);
        // Any position and any button: the events' details are not looked at.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(50, 3), QPointF(50, 3), Qt::RightButton,
            Qt::RightButton, Qt::ShiftModifier);
        // sendEvent calls the handler before it returns, so the picture can be checked at once
        // without running an event loop.
        QCoreApplication::sendEvent(c.image, &down);
        EXPECT_EQ(c.image->Picture(), pressed);
        // The release lies far outside the picture, as when the pointer is dragged off before
        // letting go, and still brings the released picture back.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(500, 500), QPointF(500, 500), Qt::RightButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c.image, &up);
        EXPECT_EQ(c.image->Picture(), released);
    }
}

// ---------------------------------------------------------------------------------
// The language pass of the main form.

const std::string kItalianRestart = "Riavviare l'applicazione per rendere effettivo il nuovo language";

TEST_F(MainFormTest, WithoutALanguageFileTheTextsAreBuiltInAndTheCaptionsStored)
{
    // The texts are globals and may hold values from an earlier test. Starting from "stale" shows
    // that FormCreate assigns all three.
    RestartMessage = NotXmlMessage = NewServerUrlPrompt = "stale";
    TForm1 form;
    form.FormCreate();
    EXPECT_EQ(RestartMessage, kItalianRestart);
    EXPECT_EQ(NotXmlMessage, "Il file non è un xml");
    EXPECT_EQ(NewServerUrlPrompt, "nuovo url del server");
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Leggi RSS"));
    // The stored caption has two blanks and the one in the English file has a single blank, so
    // this text also tells which of the two sources was used.
    EXPECT_EQ(form.MenuItem11->text(), QStringLiteral("Change  language"));
}

TEST_F(MainFormTest, TheShippedEnglishFileTranslatesLabelsMenusAndTexts)
{
    const std::string english = std::string(QUORVA_LANGUAGES_DIR) + "/English.lng";
    // The settings name the language file by its full path, not by a language name.
    WriteBytes(Settings(), "[sito]\r\nlanguage=" + english + "\r\n");
    TForm1 form;
    form.FormCreate();
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Read RSS"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Exit"));
    EXPECT_EQ(form.Label3->text(), QStringLiteral("Help"));
    EXPECT_EQ(form.MenuItem6->title(), QStringLiteral("Edit"));
    EXPECT_EQ(form.MenuItem11->text(), QStringLiteral("Change language"));
    EXPECT_EQ(RestartMessage, "Restart the program to use the new language");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorva")) << "the form's own caption is never translated";
    EXPECT_FALSE(form.Image1->Picture().isNull()) << "the released pictures follow the pass";

    // Every component of the form that has a caption has its key in the file.
    const TIniFile file(english);
    // The count keeps the loop from passing on an empty component list. A component can come
    // without a caption function, so that is tested before it is called. A new captioned component
    // needs a key in the English file and a higher number below.
    int captioned = 0;
    for (const LanguageComponent& component : form.LanguageMembers().components) {
        if (!component.caption || component.caption().empty())
            continue;
        ++captioned;
        EXPECT_TRUE(file.ValueExists("Form1", component.name)) << component.name;
    }
    EXPECT_EQ(captioned, 15);
}

TEST_F(MainFormTest, MenuItem13HasNoCaptionAndIsNeverLookedUp)
{
    // The file offers texts for three components that take none. They must be ignored, not applied
    // and not reported as an error.
    WriteBytes(folder_.File("x.lng"), "[Form1]\nMenuItem13=Thirteen\nImage1=Picture\nPanel1=Panel\n");
    WriteBytes(Settings(), "[sito]\nlanguage=" + folder_.File("x.lng") + "\n");
    TForm1 form;
    form.FormCreate();
    EXPECT_TRUE(form.MenuItem13->text().isEmpty());
    EXPECT_TRUE(form.Image1->text().isEmpty());
    // The entries of the menu bar are submenus; each is checked for a null menu before its actions
    // are searched. MenuItem13 exists as an object but hangs in none of them.
    for (QAction* menu : form.MainMenu1->actions()) {
        ASSERT_NE(menu->menu(), nullptr);
        EXPECT_FALSE(menu->menu()->actions().contains(form.MenuItem13));
    }
}

TEST_F(MainFormTest, LanguageFileThatCannotBeReadStopsTheCreation)
{
    const testing_support::UnreadableFile unreadable(folder_.File("English.lng"));
    WriteBytes(Settings(), "[sito]\nlanguage=" + folder_.File("English.lng") + "\n");
    TForm1 form;
    // The checks after the throw fix the order of FormCreate: built-in texts first, then the
    // language file, then the pictures. A failure in the middle step leaves the first done and the
    // last undone.
    EXPECT_THROW(form.FormCreate(), platform::EInOutError);
    EXPECT_EQ(RestartMessage, kItalianRestart) << "the built-in texts are set first";
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Leggi RSS"));
    EXPECT_TRUE(form.Image1->Picture().isNull()) << "the steps after the failure do not run";
}

TEST_F(MainFormTest, SettingsFileThatCannotBeReadLeavesTheTextsEmpty)
{
    // Emptied first, because a test that ran earlier leaves its texts in these globals. They must
    // still be empty after the failure, so the settings file is opened before the built-in texts
    // are assigned, unlike the language file, which is read after them.
    RestartMessage = NotXmlMessage = NewServerUrlPrompt = "";
    const testing_support::UnreadableFile unreadable(Settings());
    TForm1 form;
    EXPECT_THROW(form.FormCreate(), platform::EInOutError);
    EXPECT_EQ(RestartMessage, "");
    EXPECT_EQ(NotXmlMessage, "");
    EXPECT_EQ(NewServerUrlPrompt, "");
}

// ---------------------------------------------------------------------------------
// The menu commands, with the boxes answered by the test and the device services
// library replaced by doubles.

struct DialogCall {
    int32_t mode;
    std::u16string initialDirectory;
    std::u16string filter; // up to and including the NUL that closes the list
    std::u16string defaultExtension;
};

// The functions are static so that their addresses can be put into Halvex, and what they record is
// therefore shared by all tests. The fixture clears the two lists before each test but not
// dialogResult, so a test that opens the dialog has to set the result first.
struct DeviceDouble {
    static inline std::u16string dialogResult;
    static inline std::vector<DialogCall> dialogCalls;
    static inline std::vector<std::u16string> opened;

    // The returned pointer leads into dialogResult and holds only until that string is next
    // assigned.
    static const char16_t* Dialog(
        int32_t mode, const char16_t* initial, const char16_t* filter, const char16_t* ext)
    {
        EXPECT_TRUE(initial && filter && ext) << "no null pointers, only empty texts";
        std::u16string list;
        // The filter is a list of texts that each end in a NUL, with one more NUL closing the
        // list, so a single NUL must not stop the copy. The loop ends at a NUL that follows
        // another; p > filter keeps p[-1] from reading ahead of the buffer.
        for (const char16_t* p = filter; !(p[0] == u'\0' && p > filter && p[-1] == u'\0'); ++p)
            list += *p;
        // The loop stops on the closing NUL without copying it, so it is added here.
        list += u'\0';
        dialogCalls.push_back({ mode, initial, list, ext });
        return dialogResult.c_str();
    }
    static int32_t Open(const char16_t* file)
    {
        opened.emplace_back(file);
        return 0;
    }
};

class MenuCommandTest : public MainFormTest {
protected:
    // The base comes first, since creating the form needs the program folder and the resources.
    // The doubles and the box hook are in place before FormCreate, so no real box or device call
    // can come from the creation either.
    void SetUp() override
    {
        MainFormTest::SetUp();
        DeviceDouble::dialogCalls.clear();
        DeviceDouble::opened.clear();
        Halvex.myOpenSaveDialog = &DeviceDouble::Dialog;
        Halvex.cmdWinexec = &DeviceDouble::Open;
        // One answer serves every kind of box: accepted if the test gave an input, with that text.
        // The request is stored before the answer, so boxes are recorded in the order in which
        // they were shown.
        previous_ = platform::SetBoxHook([this](const platform::BoxRequest& request) {
            boxes_.push_back(request);
            platform::BoxAnswer answer;
            answer.accepted = input_.has_value();
            answer.text = QString::fromStdString(input_.value_or(""));
            return answer;
        });
        form_ = std::make_unique<TForm1>();
        form_->FormCreate();
    }
    // The form goes while the hook and the doubles are still in place. The hook must then be taken
    // back, because it holds a pointer to this fixture, which is about to be destroyed.
    void TearDown() override
    {
        form_.reset();
        platform::SetBoxHook(previous_);
        Halvex = HalvexCalls {};
        MainFormTest::TearDown();
    }

    // Runs a menu command as a tap on it does, with the input box answered by OK and
    // this text, or by Cancel.
    void Run(QAction* item, std::optional<std::string> input = std::nullopt)
    {
        // The boxes of earlier runs are dropped, so the counts in the tests are those of one
        // command. trigger() runs the command to its end, and boxes_ is complete when it returns.
        input_ = std::move(input);
        boxes_.clear();
        item->trigger();
    }
    // Picks out one kind of box in the order shown, so a test can look at notices or errors
    // without counting the input box that came before them.
    std::vector<std::string> Texts(platform::BoxKind kind) const
    {
        std::vector<std::string> texts;
        for (const platform::BoxRequest& box : boxes_) {
            if (box.kind == kind)
                texts.push_back(box.text.toStdString());
        }
        return texts;
    }

    std::unique_ptr<TForm1> form_;
    std::vector<platform::BoxRequest> boxes_;
    // No value stands for Cancel; an empty string stands for OK with nothing typed. The two take
    // different ways through the hook.
    std::optional<std::string> input_;
    platform::BoxHook previous_;
};

using platform::BoxKind;

TEST_F(MenuCommandTest, PriceIsAskedAndStoredAsANumber)
{
    // Built with the separator in force, so that the test holds under a decimal comma as well as a
    // decimal point.
    const std::string half = std::string("0") + platform::DecimalSeparator() + "5";
    struct Case {
        std::string typed;
        double stored;
    };
    // Zero and negative prices are accepted like any other, and blanks around the number are
    // dropped: " 12 " is stored as 12, since the number is written and not the typed text.
    for (const Case& c : { Case { "0", 0 }, Case { "-2", -2 }, Case { half, 0.5 }, Case { " 12 ", 12 } }) {
        SCOPED_TRACE(c.typed);
        Run(form_->MenuItem10, c.typed);
        ASSERT_EQ(boxes_.size(), 1u) << "nothing is shown on success";
        EXPECT_EQ(boxes_[0].kind, BoxKind::Input);
        EXPECT_EQ(boxes_[0].title, QStringLiteral("Kb cost"));
        EXPECT_TRUE(boxes_[0].text.isEmpty());
        EXPECT_TRUE(boxes_[0].defaultText.isEmpty());
        EXPECT_EQ(TIniFile(Settings()).ReadString("sito", "costo", ""), platform::FloatToStr(c.stored));
    }
}

TEST_F(MenuCommandTest, PriceThatIsNoNumberShowsTheConversionErrorAndWritesNothing)
{
    // The text behind the number makes it invalid whether or not the comma counts as the decimal
    // separator. An old price is stored first, so the byte comparison shows that it survives the
    // failed entry.
    WriteBytes(Settings(), "[sito]\r\ncosto=1\r\n");
    Run(form_->MenuItem10, "1,5 euro");
    EXPECT_EQ(Texts(BoxKind::Exception), std::vector<std::string> { "\"1,5 euro\" is an invalid float" });
    EXPECT_EQ(ReadBytes(Settings()), "[sito]\r\ncosto=1\r\n");
}

TEST_F(MenuCommandTest, CancelOrNothingTypedWritesNothingAndShowsNothing)
{
    // The four runs share one folder. That works because none of them may create the settings
    // file; a single write would fail the checks that follow it.
    for (QAction* item : { form_->MenuItem10, form_->MenuItem9 }) {
        for (const std::optional<std::string>& input :
            { std::optional<std::string>(), std::optional<std::string>("") }) {
            SCOPED_TRACE(item->text().toStdString() + (input ? " OK" : " Cancel"));
            Run(item, input);
            // The one box is the question itself, so neither a notice nor an error came after it.
            EXPECT_EQ(boxes_.size(), 1u);
            EXPECT_FALSE(std::filesystem::exists(Settings()));
        }
    }
}

TEST_F(MenuCommandTest, PriceOpensTheSettingsFileBeforeItAsks)
{
    // With a file that cannot be read, the error comes in place of the question, so the user is
    // not asked for a price that could not be stored.
    const testing_support::UnreadableFile unreadable(Settings());
    Run(form_->MenuItem10, "1");
    EXPECT_TRUE(Texts(BoxKind::Input).empty());
    EXPECT_EQ(Texts(BoxKind::Exception).size(), 1u);
}

TEST_F(MenuCommandTest, ServerUrlIsStoredAsTyped)
{
    Run(form_->MenuItem9, "  http://example.invalid/q  ");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("nuovo url del server"));
    EXPECT_TRUE(boxes_[0].text.isEmpty());
    // The raw bytes are compared so that the blanks on both sides of the address count; the price,
    // by contrast, loses them.
    EXPECT_EQ(ReadBytes(Settings()), "[sito]\r\nurl=  http://example.invalid/q  \r\n");
}

TEST_F(MenuCommandTest, LanguageFileIsChosenInTheOpenDialog)
{
    struct Case {
        const char* name;
        std::u16string result;
        std::optional<std::string> stored; // nullopt: nothing written, nothing shown
        std::string notice;
    };
    // "CANCEL" and an empty result both mean that no file was chosen. Any other path is stored
    // without a look at whether the file exists, and the notice adds a blank and the part behind
    // the last slash. In the last case the four Cyrillic letters have no place in the code page
    // and become four question marks, while the ç is kept.
    const Case cases[] = {
        { "cancelled", u"CANCEL", std::nullopt, "" },
        { "nothing chosen", u"", std::nullopt, "" },
        { "a file", u"/usr/share/quorva/English.lng", "/usr/share/quorva/English.lng", " English.lng" },
        { "a typed name of no file", u"/tmp/none/Nuovo.lng", "/tmp/none/Nuovo.lng", " Nuovo.lng" },
        { "through the ANSI code page", u"/tmp/Язык/Français.lng",
            "/tmp/" + std::string(4, '?') + "/Français.lng", " Français.lng" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file written by the case before would otherwise make the check for no file fail, or
        // hide a missing write.
        std::filesystem::remove(Settings());
        DeviceDouble::dialogResult = c.result;
        DeviceDouble::dialogCalls.clear();
        Run(form_->MenuItem11);

        ASSERT_EQ(DeviceDouble::dialogCalls.size(), 1u);
        const DialogCall& call = DeviceDouble::dialogCalls[0];
        EXPECT_EQ(call.mode, 0);
        EXPECT_EQ(call.initialDirectory, u"");
        // The length is given because the text holds NULs, at the first of which the constructor
        // would stop. 22 characters, a NUL, 5 characters and two NULs make 30.
        EXPECT_EQ(call.filter, std::u16string(u"language files (*.lng)\0*.lng\0\0", 30));
        EXPECT_EQ(call.defaultExtension, u"");
        if (!c.stored) {
            EXPECT_TRUE(boxes_.empty());
            EXPECT_FALSE(std::filesystem::exists(Settings()));
            continue;
        }
        EXPECT_EQ(TIniFile(Settings()).ReadString("sito", "language", ""), *c.stored);
        EXPECT_EQ(Texts(BoxKind::Message), std::vector<std::string> { kItalianRestart + c.notice });
    }
}

TEST_F(MenuCommandTest, RestartNoticeOfALanguageFileWithoutItsKeyHasTwoBlanks)
{
    WriteBytes(folder_.File("Other.lng"), "[Form1]\nLabel1=Read\n");
    WriteBytes(Settings(), "[sito]\nlanguage=" + folder_.File("Other.lng") + "\n");
    // SetUp created this form before the settings named a language file. The second FormCreate
    // repeats the language pass, now with a file that has no text for the notice, and the blank
    // before the file name then comes twice.
    form_->FormCreate();
    DeviceDouble::dialogResult = u"/x/English.lng";
    Run(form_->MenuItem11);
    EXPECT_EQ(Texts(BoxKind::Message), std::vector<std::string> { kItalianRestart + "  English.lng" });
}

TEST_F(MenuCommandTest, ResetStoresItaAndShowsTheNoticeAlone)
{
    // Only the language line may change: the section, the url entry behind it and the line ends
    // are compared byte for byte.
    WriteBytes(Settings(), "[sito]\r\nlanguage=/somewhere/English.lng\r\nurl=u\r\n");
    Run(form_->MenuItem12);
    EXPECT_EQ(ReadBytes(Settings()), "[sito]\r\nlanguage=ITA\r\nurl=u\r\n");
    EXPECT_EQ(Texts(BoxKind::Message), std::vector<std::string> { kItalianRestart });
}

TEST_F(MenuCommandTest, LanguageCommandsShowNoNoticeWhenTheSettingsCannotBeWritten)
{
    // The folder does not exist, so the settings cannot be written. It is switched only now, after
    // the form has been created in the good folder.
    SetProgramDirectory(folder_.File("missing") + "/");
    DeviceDouble::dialogResult = u"/x/English.lng";
    for (QAction* item : { form_->MenuItem11, form_->MenuItem12 }) {
        SCOPED_TRACE(item->text().toStdString());
        Run(item);
        // The notice must come after the write, or it would announce a language that was not
        // stored.
        EXPECT_TRUE(Texts(BoxKind::Message).empty());
        EXPECT_EQ(Texts(BoxKind::Exception).size(), 1u);
    }
}

TEST_F(MenuCommandTest, ManagementPageOpensBelowTheBaseUrlCutTo254Characters)
{
    const std::string page = "index.php?page=manager";
    const std::string exact = "http://h/" + std::string(254 - 9 - 1 - page.size(), 'a') + "/";
    const std::string longer = "http://h/" + std::string(300 - 9 - 1 - page.size(), 'b') + "/";
    struct Case {
        const char* name;
        std::optional<std::string> url; // nullopt: no settings file
        std::string opened;
    };
    // A slash is put between base and page only where the base does not end in one, and a missing
    // settings file acts as an empty base, giving "/" and the page name. In the last case à is in
    // the code page and stays, while Ω becomes a question mark.
    const Case cases[] = {
        { "no settings file", std::nullopt, "/" + page },
        { "a base url with its slash", "http://h/q/", "http://h/q/" + page },
        { "a base url without", "http://h/q", "http://h/q/" + page },
        { "254 characters", exact, exact + page },
        { "300 characters", longer, (longer + page).substr(0, 254) },
        { "through the ANSI code page", "http://h/città/Ω", "http://h/città/?/" + page },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Settings());
        if (c.url)
            WriteBytes(Settings(), "[sito]\nurl=" + *c.url + "\n");
        DeviceDouble::opened.clear();
        Run(form_->MenuItem8);
        ASSERT_EQ(DeviceDouble::opened.size(), 1u);
        EXPECT_EQ(platform::Utf16ToUtf8(DeviceDouble::opened[0]), c.opened);
        EXPECT_TRUE(boxes_.empty());
    }
    // Confirms the arithmetic above, so that the case named for 254 characters really sits on the
    // limit if the page name changes.
    EXPECT_EQ(exact.size() + page.size(), 254u);
}

// ---------------------------------------------------------------------------------
// Commands that open the other forms.

class FormCommandTest : public MenuCommandTest {
protected:
    void SetUp() override
    {
        MenuCommandTest::SetUp();
        Form1 = form_.get();
        // The position and size are set here so that a form shown over this one has definite
        // values to take over.
        form_->SetBounds(10, 20, 240, 200);
    }
    // Form2, Form3 and Form4 may point to locals of the test body that are gone by now, and the
    // base class destroys the form behind Form1. All four are cleared before that happens.
    void TearDown() override
    {
        Form2 = nullptr;
        Form3 = nullptr;
        Form4 = nullptr;
        Form1 = nullptr;
        MenuCommandTest::TearDown();
    }
};

TEST_F(FormCommandTest, CommandsOfFormsThatDoNotExistDoNothing)
{
    // None of the other forms has been created, so their global pointers are null and the commands
    // have to check them before use.
    for (QAction* item : { form_->MenuItem2, form_->MenuItem7, form_->MenuItem4 }) {
        Run(item);
        EXPECT_TRUE(boxes_.empty()) << item->text().toStdString();
    }
}

TEST_F(FormCommandTest, ReadFeedsAndManageUrlsOpenOverTheMainForm)
{
    TForm2 form2;
    TForm4 form4;
    Form2 = &form2;
    Form4 = &form4;
    struct Case {
        QAction* item;
        platform::TForm* shown;
    };
    for (const Case& c : { Case { form_->MenuItem2, &form2 }, Case { form_->MenuItem7, &form4 } }) {
        SCOPED_TRACE(c.item->text().toStdString());
        Run(c.item);
        EXPECT_TRUE(boxes_.empty()) << "an empty feed list is no error";
        EXPECT_TRUE(c.shown->isVisible());
        EXPECT_EQ(c.shown->Left(), form_->Left());
        EXPECT_EQ(c.shown->Top(), form_->Top());
        EXPECT_EQ(c.shown->Width(), form_->Width());
        EXPECT_EQ(c.shown->Height(), form_->Height());
    }
}

TEST_F(FormCommandTest, HelpIsShownModally)
{
    TForm3 form3;
    Form3 = &form3;
    bool wasModal = false;
    // Run does not return while the help form is open. The timer fires inside the modal loop,
    // notes the state and closes the form; without it the test would hang.
    QTimer::singleShot(0, &form3, [&] {
        wasModal = form3.IsModal();
        form3.Close();
    });
    Run(form_->MenuItem4);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(form3.isVisible());
}

TEST_F(FormCommandTest, ExitEndsTheLoop)
{
    // The command is triggered from a timer because it has to act on a running loop, and the loop
    // starts only with exec() below.
    QTimer::singleShot(0, form_.get(), [this] { form_->MenuItem5->trigger(); });
    // A guard against hanging: if the command does not end the loop, this does after ten seconds,
    // with code 1, and the comparison with 0 fails.
    QTimer::singleShot(10000, qApp, [] { qApp->exit(1); });
    EXPECT_EQ(qApp->exec(), 0);
}

} // namespace
