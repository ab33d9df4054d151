#include "forms/Unit4.h"

#include "forms/Unit1.h"
#include "platform/bind.h"
#include "platform/window.h"

TForm4* Form4 = nullptr;

TForm4::TForm4()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    platform::Bind(MenuItem1, &QAction::triggered, this, &TForm4::MenuItem1Click);
}

TForm4::~TForm4() = default;

void TForm4::MenuItem1Click()
{
    Form1->Show();
    platform::SetForegroundWindow(Form1);
}
