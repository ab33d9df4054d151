#pragma once
// The full-text view: the item's text in a larger box, shown modally, with pictures that
// scroll it two lines up or down and one that closes it; it also closes when it loses
// activation.

#include "ui_Unit6.h"

#include "platform/form.h"

class TForm6 : public platform::TForm, public Ui_TForm6 {
    Q_OBJECT
public:
    TForm6();
    ~TForm6() override;

    void FormCreateEvent() override { FormCreate(); }

    // Lays the controls out on the work area.
    void FormCreate();
    void FormDeactivate();
    void Image1Click();
    void Image2Click();
    void Image3Click();
};

extern TForm6* Form6;
