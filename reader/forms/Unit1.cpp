/*
 * Runs the main form: it lays out the picture buttons, applies the stored language, opens the
 * other forms and changes the settings from the menu. The constructor connects images and menu
 * entries to their handlers; FormCreate then needs those widgets to place them, load the shared
 * bitmaps and fill the message texts. Handlers that change a setting write it to the settings
 * file, each with its own TIniFile, and the language is read back only in FormCreate. The OPML
 * import passes its new list of names on to Form2 and Form4.
 */
#include "forms/Unit1.h"

#include "halvex.h"

#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/halvexcalls.h"
#include "forms/languagecomponents.h"
#include "platform/application.h"
#include "platform/bind.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "platform/workarea.h"
#include "settings/inifile.h"
#include "settings/opml.h"
#include "settings/paths.h"

#include <algorithm>
#include <array>
#include <iterator>

TForm1* Form1 = nullptr;
// Both images are loaded in FormCreate and released in FormDestroy, so they are null before and
// after; code using them must allow for that.
std::unique_ptr<QImage> PacketBitmap;
std::unique_ptr<QImage> SingleFeedBitmap;
// Passed to ImportOpmlFeeds by ImportOpml and read by MenuItem3Click for its report after a
// successful import.
int32_t ImportedCount = 0;

// These three texts are empty until LanguagePass has run in FormCreate; LanguageMembers hands out
// their addresses, so they must outlive the form's language pass.
std::string RestartMessage;
std::string NotXmlMessage;
std::string NewServerUrlPrompt;

namespace {

const std::string kRestartMessage = "Riavviare l'applicazione per rendere effettivo il nuovo language";
const std::string kNotXmlMessage = "Il file non è un xml";
const std::string kNewServerUrlPrompt = "nuovo url del server";

// One description and its pattern, each closed by a NUL, and the NUL that closes the
// list: 30 code units with the literal's own closing NUL.
constexpr char16_t kLanguageFilter[] = u"language files (*.lng)\0*.lng\0";
static_assert(std::size(kLanguageFilter) == 30);
constexpr char16_t kOpmlFilter[] = u"opml files (*.opml)\0*.opml\0";
static_assert(std::size(kOpmlFilter) == 28);

// The management page's address goes to the library in a buffer of this many code
// units, its closing NUL included.
constexpr std::size_t kAddressBufferUnits = 255;

} // namespace

TForm1::TForm1()
{
    // Creates the widgets, so it must come before every Bind below, which takes their pointers.
    setupUi(this);
    SetBorderIcons(false);
    FinishSetup();
    using platform::Bind;
    using platform::TImage;
    Bind(Image1, &TImage::MouseDown, this, &TForm1::Image1MouseDown);
    Bind(Image1, &TImage::MouseUp, this, &TForm1::Image1MouseUp);
    Bind(Image1, &TImage::Click, this, &TForm1::Image1Click);
    Bind(Image2, &TImage::MouseDown, this, &TForm1::Image2MouseDown);
    Bind(Image2, &TImage::MouseUp, this, &TForm1::Image2MouseUp);
    Bind(Image2, &TImage::Click, this, &TForm1::Image2Click);
    Bind(Image3, &TImage::MouseDown, this, &TForm1::Image3MouseDown);
    Bind(Image3, &TImage::MouseUp, this, &TForm1::Image3MouseUp);
    Bind(Image3, &TImage::Click, this, &TForm1::Image3Click);
    // MenuItem1, MenuItem6 and MenuItem13 get no handler here, although LanguageMembers lists them
    // for their captions.
    Bind(MenuItem2, &QAction::triggered, this, &TForm1::MenuItem2Click);
    Bind(MenuItem4, &QAction::triggered, this, &TForm1::MenuItem4Click);
    Bind(MenuItem5, &QAction::triggered, this, &TForm1::MenuItem5Click);
    Bind(MenuItem7, &QAction::triggered, this, &TForm1::MenuItem7Click);
    Bind(MenuItem3, &QAction::triggered, this, &TForm1::MenuItem3Click);
    Bind(MenuItem8, &QAction::triggered, this, &TForm1::MenuItem8Click);
    Bind(MenuItem9, &QAction::triggered, this, &TForm1::MenuItem9Click);
    Bind(MenuItem10, &QAction::triggered, this, &TForm1::MenuItem10Click);
    Bind(MenuItem11, &QAction::triggered, this, &TForm1::MenuItem11Click);
    Bind(MenuItem12, &QAction::triggered, this, &TForm1::MenuItem12Click);
}

TForm1::~TForm1()
{
    // A destructor is noexcept by default, so an exception leaving this body would end the
    // program.
    platform::Guarded([this] { FormDestroy(); });
}

int TForm1::WorkAreaHeight()
{
    const QRect area = platform::WorkAreaRect();
    // The far edge is computed as top plus height because QRect::bottom() is one less: top 24 and
    // height 776 give 800, not 799. WorkAreaWidth does the same with left and width.
    return ComputeWorkAreaHeight(area.top(), area.top() + area.height(),
                                 platform::GetSystemMetrics(platform::SM_CXBORDER),
                                 platform::GetSystemMetrics(platform::SM_CYMENU));
}

int TForm1::WorkAreaWidth()
{
    const QRect area = platform::WorkAreaRect();
    return ComputeWorkAreaWidth(area.left(), area.left() + area.width(),
                                platform::GetSystemMetrics(platform::SM_CXBORDER));
}

void TForm1::FormCreate()
{
    const int w = WorkAreaWidth();
    // Centring halves each width separately: in a work area 240 wide, an image 40 wide goes to 120
    // - 20 = 100. Image1 and Image3 keep a margin of 8 at the sides instead.
    Image4->move(w / 2 - Image4->width() / 2, Image4->y());
    Image1->move(8, Image1->y());
    Image3->move((w - 8) - Image3->width(), Image3->y());
    Image2->move(w / 2 - Image2->width() / 2, Image2->y());
    // Labels are centred on their images, so the images must already be in place. With Image1 at 8
    // and 40 wide, a label 30 wide goes to 20 + 8 - 15 = 13. Note the pairing: Label2 belongs to
    // Image1 and Label1 to Image2.
    Label2->move(Image1->width() / 2 + Image1->x() - Label2->width() / 2, Label2->y());
    Label1->move(Image2->width() / 2 + Image2->x() - Label1->width() / 2, Label1->y());
    Label3->move(Image3->width() / 2 + Image3->x() - Label3->width() / 2, Label3->y());

    PacketBitmap = std::make_unique<QImage>(platform::LoadBitmapResource(QStringLiteral("packet")));
    platform::Trace("load PacketBitmap");
    SingleFeedBitmap = std::make_unique<QImage>(platform::LoadBitmapResource(QStringLiteral("RSSsingolo")));
    platform::Trace("load SingleFeedBitmap");

    // A settings file that cannot be read stops the handler here: the message texts
    // stay empty and the buttons get no pictures.
    std::string language;
    {
        const TIniFile settings(SettingsFilePath());
        // The value is "ITA", as MenuItem12Click stores it, or the path of a language file chosen
        // in MenuItem11Click. Neither handler applies its choice to the running form, hence their
        // restart message.
        language = settings.ReadString("sito", "language", "ITA");
    }
    LanguagePass(language, LanguageMembers());

    // These are the resting pictures, the same ones the MouseUp handlers put back after a press.
    ChangePicture(Image1, QStringLiteral("CLOSEUP"));
    ChangePicture(Image2, QStringLiteral("RSS_UP"));
    ChangePicture(Image3, QStringLiteral("QUESTION_UP"));
}

void TForm1::FormDestroy()
{
    // Resetting an empty pointer does nothing, so this also holds when FormCreate stopped before
    // loading the bitmaps.
    PacketBitmap.reset();
    platform::Trace("free PacketBitmap");
    SingleFeedBitmap.reset();
    platform::Trace("free SingleFeedBitmap");
}

void TForm1::ChangePicture(platform::TImage* image, const QString& resource)
{
    // Nothing is cached: the resource is loaded again at every press and every release.
    const QImage loaded = platform::LoadBitmapResource(resource);
    image->AssignPicture(loaded);
}

void TForm1::Image1MouseDown() { ChangePicture(Image1, QStringLiteral("CLOSE")); }
void TForm1::Image1MouseUp() { ChangePicture(Image1, QStringLiteral("CLOSEUP")); }
void TForm1::Image2MouseDown() { ChangePicture(Image2, QStringLiteral("RSS")); }
void TForm1::Image2MouseUp() { ChangePicture(Image2, QStringLiteral("RSS_UP")); }
void TForm1::Image3MouseDown() { ChangePicture(Image3, QStringLiteral("QUESTION")); }
void TForm1::Image3MouseUp() { ChangePicture(Image3, QStringLiteral("QUESTION_UP")); }

void TForm1::Image1Click()
{
    // Ends the whole application, not just this form; without an application object the click does
    // nothing.
    if (platform::TApplication* app = platform::Application())
        app->Terminate();
}

void TForm1::Image2Click()
{
    if (!Form2)
        return;
    // Form2 takes over this form's place and size before it is shown. The bounds come before the
    // resize of editurl, whose new width is taken from Form2's client width.
    Form2->SetBounds(Left(), Top(), Width(), Height());
    Form2->editurl->SetItemIndex(0);
    Form2->editurl->resize(Form2->ClientWidth(), Form2->editurl->height());
    Form2->Show();
    Form2->editurl->setFocus();
    platform::SetForegroundWindow(Form2);
}

void TForm1::Image3Click()
{
    if (Form3)
        Form3->ShowModal();
}

// These three entries call the image handlers directly, so a change to a button's click also
// changes its menu entry.
void TForm1::MenuItem2Click() { Image2Click(); }
void TForm1::MenuItem4Click() { Image3Click(); }
void TForm1::MenuItem5Click() { Image1Click(); }

void TForm1::MenuItem7Click()
{
    if (!Form4)
        return;
    // As with Form2, the form is placed over this one before it is shown, then brought to the
    // foreground.
    Form4->SetBounds(Left(), Top(), Width(), Height());
    Form4->Show();
    platform::ShowWindow(Form4, platform::SW_SHOW);
    platform::SetForegroundWindow(Form4);
}

void TForm1::MenuItem10Click()
{
    // Opened before the question is asked, so a settings file that cannot be read ends the handler
    // without showing the box.
    TIniFile settings(SettingsFilePath());
    const std::string text = platform::InputBox("Kb cost", "", "");
    // The text is converted before WriteFloat is entered; if the conversion throws, the stored
    // cost is untouched. An empty answer also leaves it as it was.
    if (!text.empty())
        settings.WriteFloat("sito", "costo", platform::StrToFloat(text));
}

void TForm1::MenuItem9Click()
{
    const std::string text = platform::InputBox(NewServerUrlPrompt, "", "");
    if (text.empty())
        return;
    TIniFile settings(SettingsFilePath());
    // Stored as typed; MenuItem8Click adds the trailing slash when it builds an address from it.
    // An empty answer never gets here, so the entry cannot be blanked this way.
    settings.WriteString("sito", "url", text);
}

void TForm1::MenuItem11Click()
{
    // A cancelled dialog answers with the word CANCEL, which is turned into an empty path so that
    // one test covers both cases.
    std::string path = platform::Utf16ToUtf8(Halvex.myOpenSaveDialog(0, u"", kLanguageFilter, u""));
    if (path == "CANCEL")
        path.clear();
    if (path.empty())
        return;
    // Converted before it is stored, so the settings file and the message below use the same form
    // of the name.
    path = platform::AnsiPath(path);
    {
        // The block ends the settings object before the message box opens.
        TIniFile settings(SettingsFilePath());
        settings.WriteString("sito", "language", path);
    }
    platform::ShowMessage(RestartMessage + " " + platform::FileNameOf(path));
}

void TForm1::MenuItem12Click()
{
    {
        TIniFile settings(SettingsFilePath());
        settings.WriteString("sito", "language", "ITA");
    }
    platform::ShowMessage(RestartMessage);
}

void TForm1::MenuItem8Click()
{
    const TIniFile settings(SettingsFilePath());
    const std::string address
        = EnsureTrailingSlash(settings.ReadString("sito", "url", "")) + "index.php?page=manager";
    // Through the device's ANSI code page, one code unit for each character; what does
    // not fit is cut.
    const std::u16string wide = platform::Utf8ToUtf16(platform::AnsiPath(address));
    std::array<char16_t, kAddressBufferUnits> buffer {};
    // One unit is kept for the NUL: an address of 300 units is cut to 254, and the NUL goes to
    // buffer[254], the last one.
    const std::size_t length = std::min(wide.size(), buffer.size() - 1);
    std::copy_n(wide.begin(), length, buffer.begin());
    buffer[length] = u'\0';
    // The pointer refers to a local array and is valid only until this handler returns.
    Halvex.cmdWinexec(buffer.data());
}

LanguageMember TForm1::LanguageMembers()
{
    return LanguageMember {
        "Form1",
        {
            { &RestartMessage, "CL_riavvio", kRestartMessage, kRestartMessage + " " },
            { &NotXmlMessage, "CLnoXml", kNotXmlMessage, kNotXmlMessage },
            { &NewServerUrlPrompt, "CL_newserverurl", kNewServerUrlPrompt, " " + kNewServerUrlPrompt },
        },
        {
            UncaptionedControl(Panel1),
            UncaptionedControl(Image1),
            LanguageControl(Label1),
            UncaptionedControl(Image2),
            UncaptionedControl(Image3),
            LanguageControl(Label2),
            LanguageControl(Label3),
            UncaptionedControl(Image4),
            LanguageMenuItem(MenuItem1),
            LanguageMenuItem(MenuItem2),
            LanguageMenuItem(MenuItem4),
            LanguageMenuItem(MenuItem5),
            LanguageMenuItem(MenuItem6),
            LanguageMenuItem(MenuItem7),
            LanguageMenuItem(MenuItem8),
            LanguageMenuItem(MenuItem9),
            LanguageMenuItem(MenuItem3),
            LanguageMenuItem(MenuItem10),
            LanguageMenuItem(MenuItem11),
            LanguageMenuItem(MenuItem12),
            LanguageMenuItem(MenuItem13),
        },
        true,
    };
}

void TForm1::MenuItem3Click()
{
    // Copied into a string of its own and tested for CANCEL while still UTF-16; only a real choice
    // is converted to a path.
    const std::u16string chosen(Halvex.myOpenSaveDialog(0, u"", kOpmlFilter, u"opml"));
    if (chosen == u"CANCEL" || chosen.empty())
        return;
    const std::string path = platform::AnsiPath(platform::Utf16ToUtf8(chosen));
    const QString title = QStringLiteral("xml import");
    if (ExtractFileExt(path) != ".opml") {
        platform::MessageBoxW(this, QString::fromStdString(NotXmlMessage), title, platform::MB_OK);
        return;
    }
    // Any text returned means failure. The user sees only "errore", not that text, and the count
    // is reported only after success.
    if (!ImportOpml(path, SettingsFilePath()).empty()) {
        platform::ShowMessage("errore");
        return;
    }
    const std::string report = "done " + std::to_string(ImportedCount) + " imported !";
    platform::MessageBoxW(this, QString::fromStdString(report), title, platform::MB_OK);
}

std::string ImportOpml(const std::string& opmlPath, const std::string& settingsPath)
{
    // The callback gives the same names to both forms' lists, keeping them alike. It captures
    // nothing and looks at the global form pointers when it is called, skipping a form that does
    // not exist.
    return ImportOpmlFeeds(opmlPath, settingsPath, ImportedCount, [](const std::vector<std::string>& names) {
        if (Form2)
            Form2->editurl->SetItems(names);
        if (Form4)
            Form4->ListBox1->SetItems(names);
    });
}
