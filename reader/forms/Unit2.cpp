#include "forms/Unit2.h"

#include "feed/feedfile.h"
#include "forms/Unit1.h"
#include "forms/Unit5.h"
#include "platform/application.h"
#include "platform/bind.h"
#include "platform/window.h"

TForm2* Form2 = nullptr;

TForm2::TForm2()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    platform::Bind(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
}

TForm2::~TForm2()
{
    platform::Guarded([this] { FormDestroy(); });
}

void TForm2::FormDestroy()
{
    ClearTitles();
}

void TForm2::Button3Click()
{
    Form1->Show();
    platform::SetForegroundWindow(Form1);
}

void TForm2::ShowItemDescription(int index)
{
    ::ShowItemDescription(*Form5, index);
}

bool LoadFeedFile(const std::string& path, int32_t& plainSize)
{
    return ::LoadFeedFile(*Form5, path, plainSize);
}

void ClearTitles()
{
    if (Form5) {
        ::ClearTitles(*Form5);
        platform::Trace("free feed items");
    }
}
