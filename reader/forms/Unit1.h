#pragma once
// The main menu form: three picture buttons, the banner and the main menu.

#include "platform/form.h"
#include "ui_Unit1.h"

#include <QImage>
#include <memory>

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

private:
    // Loads the named bitmap resource into the picture control.
    static void ChangePicture(platform::TImage* image, const QString& resource);
};

extern TForm1* Form1;

// The two pictures that the owner-drawn lists draw; owned by the main form.
extern std::unique_ptr<QImage> PacketBitmap;
extern std::unique_ptr<QImage> SingleFeedBitmap;
