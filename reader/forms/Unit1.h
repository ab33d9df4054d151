#pragma once
// The main menu form: three picture buttons, the banner and the main menu.

#include "platform/form.h"
#include "settings/language.h"
#include "ui_Unit1.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

class TForm1 : public platform::TForm, public Ui_TForm1 {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    void FormCreateEvent() override { FormCreate(); }

    // The work area less the window borders (and, for the height, the menu height).
    static int WorkAreaHeight();
    static int WorkAreaWidth();

    void FormCreate();
    void FormDestroy();

    void Image1MouseDown();
    void Image1MouseUp();
    void Image2MouseDown();
    void Image2MouseUp();
    void Image3MouseDown();
    void Image3MouseUp();
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void MenuItem2Click();
    void MenuItem4Click();
    void MenuItem5Click();
    void MenuItem7Click();
    void MenuItem3Click();
    void MenuItem10Click();
    void MenuItem9Click();
    void MenuItem11Click();
    void MenuItem12Click();
    void MenuItem8Click();

    // What the language pass translates on this form: its three message texts, its
    // labels and its menu items, in the order of the form's description.
    LanguageMember LanguageMembers();

private:
    // Loads the named bitmap resource into the picture control.
    static void ChangePicture(platform::TImage* image, const QString& resource);
};

extern TForm1* Form1;

// The two pictures that the owner-drawn lists draw; owned by the main form.
extern std::unique_ptr<QImage> PacketBitmap;
extern std::unique_ptr<QImage> SingleFeedBitmap;

// The message texts of the main form's unit; its language pass sets them.
extern std::string RestartMessage;
extern std::string NotXmlMessage;
extern std::string NewServerUrlPrompt;

// The number of feeds that the last OPML import wrote.
extern int32_t ImportedCount;

// Adds the feed outlines of the OPML file to the settings file and refills the feed
// lists of the feed choice and of the editor; "" when the import ran, "file non
// trovato" when the OPML file does not exist. Both are file paths as the file system
// sees them. A document that cannot be read raises the XML reader's error.
std::string ImportOpml(const std::string& opmlPath, const std::string& settingsPath);
