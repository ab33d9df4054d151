/*
 * Fills a help memo sized to the work area, puts the service page's address on top, then runs the
 * language pass over it; the form closes itself once it is deactivated.
 */
#include "forms/Unit3.h"

#include "forms/Unit1.h"
#include "forms/languagecomponents.h"
#include "platform/bind.h"
#include "platform/boxes.h"
#include "settings/inifile.h"
#include "settings/paths.h"

#include <string>

TForm3* Form3 = nullptr;

TForm3::TForm3()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    platform::Bind(this, &platform::TForm::Deactivated, this, &TForm3::FormDeactivate);
}

TForm3::~TForm3() = default;

void TForm3::FormCreate()
{
    // Stays empty when the settings file fails before the language is read: then no
    // language file applies.
    std::string language;
    try {
        Memo1->resize(TForm1::WorkAreaWidth(), TForm1::WorkAreaHeight());
        const TIniFile settings(SettingsFilePath());
        language = settings.ReadString("sito", "language", "ITA");
        const std::string url = settings.ReadString("sito", "url", "");
        // Prepends to whatever the memo already holds, so running this twice would leave two
        // address lines.
        Memo1->SetText(EnsureTrailingSlash(url) + "index.php" + "\r\n" + Memo1->Text());
    } catch (...) {
        platform::ShowMessage("error opening file Quorva.ini");
    }
    // Outside the try block, so the pass still runs after a failure, with whatever language was
    // read by then.
    LanguagePass(language, LanguageMembers());
}

// Bound to Deactivated in the constructor: losing activation ends the form with mrOK.
void TForm3::FormDeactivate()
{
    SetModalResult(platform::mrOK);
    Close();
}

LanguageMember TForm3::LanguageMembers()
{
    return LanguageMember { "Form3", {}, { LanguageControl(Memo1) }, false };
}
