#pragma once
// The feed-list editor: adds and deletes the feeds of the settings file by hand.

#include "platform/form.h"
#include "ui_Unit4.h"

class TForm4 : public platform::TForm, public Ui_TForm4 {
    Q_OBJECT
public:
    TForm4();
    ~TForm4() override;

    void MenuItem1Click();
};

extern TForm4* Form4;
