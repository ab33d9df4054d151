#include "forms/Unit3.h"

#include "platform/bind.h"

TForm3* Form3 = nullptr;

TForm3::TForm3()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    platform::Bind(this, &platform::TForm::Deactivated, this, &TForm3::FormDeactivate);
}

TForm3::~TForm3() = default;

void TForm3::FormDeactivate()
{
    SetModalResult(platform::mrOK);
    Close();
}
