#pragma once
// The help form: the help text in one read-only memo, headed by the address of the
// service's page.

#include "platform/form.h"
#include "settings/language.h"
#include "ui_Unit3.h"

class TForm3 : public platform::TForm, public Ui_TForm3 {
    Q_OBJECT
public:
    TForm3();
    ~TForm3() override;

    void FormCreateEvent() override { FormCreate(); }

    void FormCreate();
    void FormDeactivate();

    // What the language pass translates on this form: the memo's text alone.
    LanguageMember LanguageMembers();
};

extern TForm3* Form3;
