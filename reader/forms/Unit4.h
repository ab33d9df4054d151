#pragma once
// The feed-list editor: adds and deletes the feeds of the settings file by hand and
// shows the URL of the selected feed.

#include "platform/form.h"
#include "ui_Unit4.h"

#include <QRect>

#include <string>

namespace platform {
class TCanvas;
}

class TForm4 : public platform::TForm, public Ui_TForm4 {
    Q_OBJECT
public:
    TForm4();
    ~TForm4() override;

    void FormCreateEvent() override { FormCreate(); }

    void FormCreate();
    // Both feed lists from section "urls", then the form's language pass.
    void ReloadListsAndLanguage();
    void ListBox1MeasureItem(int index, int& height);
    void ListBox1DrawItem(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state);
    void ListBox1Click();
    void Button1Click();
    void Button2Click();
    void MenuItem1Click();
};

extern TForm4* Form4;

// The message texts of the editor, set by each run of its language pass.
extern std::string ExistsMessage;
extern std::string ChangeNameMessage;
extern std::string EmptyFieldsMessage;
extern std::string InsertedMessage;
extern std::string UrlsSectionMissingMessage;
extern std::string ConfirmDeleteMessage;

// Result lines of an addition that the settings file could not store as typed.
inline constexpr const char* kSeveralLinesMessage = "Nome e Url devono stare su una riga";
inline constexpr const char* kBadNameMessage = "Nome non valido: \"=\" o \"[\" iniziale";

// The URL as the result line shows it: whole up to 44 bytes, else its first 14 bytes,
// "..", and its last 29 bytes, each cut moved to a UTF-8 character boundary so that
// no part of a character is shown.
std::string ShortUrlDisplay(const std::string& url);
