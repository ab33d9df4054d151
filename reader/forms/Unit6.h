#pragma once
// The full-text view: the item's text in a larger box, with scrolling pictures.

#include "platform/form.h"
#include "ui_Unit6.h"

class TForm6 : public platform::TForm, public Ui_TForm6 {
    Q_OBJECT
public:
    TForm6();
    ~TForm6() override;
};

extern TForm6* Form6;
