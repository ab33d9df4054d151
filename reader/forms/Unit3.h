#pragma once
// The help form: the help text in one read-only memo.

#include "platform/form.h"
#include "ui_Unit3.h"

class TForm3 : public platform::TForm, public Ui_TForm3 {
    Q_OBJECT
public:
    TForm3();
    ~TForm3() override;

    void FormDeactivate();
};

extern TForm3* Form3;
