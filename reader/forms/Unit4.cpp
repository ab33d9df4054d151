#include "forms/Unit4.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/feedrows.h"
#include "forms/languagecomponents.h"
#include "platform/bind.h"
#include "platform/boxes.h"
#include "platform/controls.h"
#include "platform/text.h"
#include "platform/window.h"
#include "settings/inifile.h"
#include "settings/language.h"
#include "settings/paths.h"

#include <string_view>

TForm4* Form4 = nullptr;

std::string ExistsMessage;
std::string ChangeNameMessage;
std::string EmptyFieldsMessage;
std::string InsertedMessage;
std::string UrlsSectionMissingMessage;
std::string ConfirmDeleteMessage;

namespace {

constexpr const char* kUrlsSection = "urls";

// The first line of a text box's text: what comes before its first line break.
std::string_view FirstLine(std::string_view text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string Trimmed(std::string_view text)
{
    return std::string(platform::Trim(text));
}

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void SetCaption(QLabel* label, const std::string& text)
{
    label->setText(QString::fromStdString(text));
}

// A message text whose built-in value also stands for a missing key.
LanguageText Text(std::string* text, const char* key, const char* builtIn)
{
    return LanguageText { text, key, builtIn, builtIn };
}

// The editor's part in the language pass: its six texts and its controls, in the
// order of the form's description. The list has no caption, and the menu item "back"
// keeps its own.
LanguageMember EditorLanguageMember(TForm4& form)
{
    return LanguageMember {
        "Form4",
        {
            Text(&ExistsMessage, "CL_exists", "è già esistente nel file Quorva.ini"),
            Text(&ChangeNameMessage, "CL_changename", "Cambiare il nome"),
            Text(&EmptyFieldsMessage, "CL_vuoti", "Il nome del feed o l'Url risultano vuoti"),
            Text(&InsertedMessage, "CL_inserito", "inserito nella sezione urls nel file Quorva.ini"),
            Text(&UrlsSectionMissingMessage, "CLnoSection", "Non esiste la sezione urls nel file Quorva.ini"),
            Text(&ConfirmDeleteMessage, "CL_confirmdel", "Vuoi realmente cancellare il record?"),
        },
        {
            LanguageControl(form.Button1),
            LanguageControl(form.Button2),
            LanguageControl(form.edit1),
            LanguageControl(form.Label2),
            LanguageControl(form.nomefeed),
            LanguageControl(form.risult),
            UncaptionedControl(form.ListBox1),
            LanguageControl(form.Label1),
        },
    };
}

} // namespace

std::string ShortUrlDisplay(const std::string& url)
{
    constexpr std::size_t kLongest = 44;
    constexpr std::size_t kHead = 14;
    constexpr std::size_t kTail = 29;
    if (url.size() <= kLongest)
        return url;
    std::size_t headEnd = kHead;
    while (headEnd > 0 && IsContinuationByte(url[headEnd]))
        --headEnd;
    std::size_t tailStart = url.size() - kTail;
    while (tailStart < url.size() && IsContinuationByte(url[tailStart]))
        ++tailStart;
    return url.substr(0, headEnd) + ".." + url.substr(tailStart);
}

TForm4::TForm4()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    nomefeed->SetWantReturns(false);
    edit1->SetWantReturns(false);
    ListBox1->SetOnMeasureItem(
        [this](int index, int& height) { platform::Guarded([&] { ListBox1MeasureItem(index, height); }); });
    ListBox1->SetOnDrawItem([this](platform::TCanvas& canvas, int index, const QRect& rect, unsigned state) {
        platform::Guarded([&] { ListBox1DrawItem(canvas, index, rect, state); });
    });
    using platform::Bind;
    Bind(ListBox1, &platform::TListBox::Click, this, &TForm4::ListBox1Click);
    Bind(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    Bind(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    Bind(MenuItem1, &QAction::triggered, this, &TForm4::MenuItem1Click);
}

TForm4::~TForm4() = default;

void TForm4::FormCreate()
{
    ReloadListsAndLanguage();
    ListBox1->resize(ListBox1->width(), TForm1::WorkAreaHeight() - ListBox1->y());
}

void TForm4::ReloadListsAndLanguage()
{
    std::string language;
    try {
        const TIniFile settings(SettingsFilePath());
        language = settings.ReadString("sito", "language", "ITA");
        if (settings.SectionExists(kUrlsSection)) {
            const std::vector<std::string> names = settings.ReadSection(kUrlsSection);
            ListBox1->SetItems(names);
            if (Form2)
                Form2->editurl->SetItems(names);
        }
    } catch (...) {
        // The lists keep what they hold; the pass runs with what was read.
    }
    LanguagePass(language, EditorLanguageMember(*this));
}

void TForm4::ListBox1MeasureItem(int, int& height)
{
    height = kFeedRowHeight;
}

void TForm4::ListBox1DrawItem(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state)
{
    DrawFeedRowBackground(canvas, index, rect, state);
    // One line from (L + 40, T + 1), cut at the row's right edge, "&" as itself.
    canvas.TextRect(rect, rect.left() + 40, rect.top() + 1, ListBox1->ItemText(index));
}

void TForm4::ListBox1Click()
{
    try {
        const TIniFile settings(SettingsFilePath());
        const int index = ListBox1->ItemIndex();
        if (index < 0)
            return; // no selected entry: nothing to show
        SetCaption(risult, ShortUrlDisplay(settings.ReadString(kUrlsSection, ListBox1->ItemText(index), "")));
    } catch (...) {
        // The result line keeps its text.
    }
}

void TForm4::Button1Click()
{
    const std::string typedName = nomefeed->Text();
    const std::string name = Trimmed(FirstLine(typedName));
    SetCaption(risult, "");

    TIniFile settings(SettingsFilePath());
    if (settings.ValueExists(kUrlsSection, name)) {
        SetCaption(risult, typedName + " " + ExistsMessage + "\r\n" + ChangeNameMessage);
        return;
    }
    const std::string typedUrl = edit1->Text();
    if (name.empty() || Trimmed(FirstLine(typedUrl)).empty()) {
        SetCaption(risult, EmptyFieldsMessage);
        return;
    }
    if (!settings.SectionExists(kUrlsSection)) {
        SetCaption(risult, UrlsSectionMissingMessage);
        return;
    }
    // The settings file holds one entry per line and splits it at its first "=", and a
    // line made of "[", a name and "]" opens a section: input that would not be read
    // back as typed ("a=b", or "[a" with "b]") is refused here and nothing is written.
    const std::string url = Trimmed(typedUrl);
    if (platform::HasLineBreak(Trimmed(typedName)) || platform::HasLineBreak(url)) {
        SetCaption(risult, kSeveralLinesMessage);
        return;
    }
    if (!TIniFile::KeyRefusal(name, url).empty()) {
        SetCaption(risult, kBadNameMessage);
        return;
    }
    settings.WriteString(kUrlsSection, name, url);
    SetCaption(risult, typedName + " " + InsertedMessage);
    ReloadListsAndLanguage();
}

void TForm4::Button2Click()
{
    if (ListBox1->ItemIndex() < 0)
        return;
    if (platform::MessageBoxW(
            this, QString::fromStdString(ConfirmDeleteMessage), QStringLiteral("Confirm"), platform::MB_YESNO)
        != platform::IDYES)
        return;
    // The question lets other events run: take the entry that is selected now.
    const int index = ListBox1->ItemIndex();
    if (index < 0)
        return;

    TIniFile settings(SettingsFilePath());
    settings.DeleteKey(kUrlsSection, ListBox1->ItemText(index));
    delete ListBox1->takeItem(index);
    ReloadListsAndLanguage();
    Show();
    platform::ShowWindow(this, platform::SW_SHOW);
    platform::SetForegroundWindow(this);
}

void TForm4::MenuItem1Click()
{
    Form1->Show();
    platform::SetForegroundWindow(Form1);
}
