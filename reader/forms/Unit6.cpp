#include "forms/Unit6.h"

#include "forms/Unit1.h"
#include "platform/bind.h"
#include "platform/layout.h"

TForm6* Form6 = nullptr;

namespace {
// Lines that each scrolling picture moves the text by.
constexpr int kScrollLines = 2;
} // namespace

TForm6::TForm6()
{
    setupUi(this);
    FinishSetup();
    using platform::Bind;
    using platform::TImage;
    Bind(this, &platform::TForm::Deactivated, this, &TForm6::FormDeactivate);
    Bind(Image1, &TImage::Click, this, &TForm6::Image1Click);
    Bind(Image2, &TImage::Click, this, &TForm6::Image2Click);
    Bind(Image3, &TImage::Click, this, &TForm6::Image3Click);
}

TForm6::~TForm6() = default;

void TForm6::FormCreate()
{
    const int dh = TForm1::WorkAreaHeight() - 210;
    const int dw = TForm1::WorkAreaWidth() - 240;
    const int half = dh / 2;
    // A lower work area shrinks nothing; a narrower one does make the text box narrower.
    if (dh > 0) {
        platform::MoveTop(Image3, half);
        platform::MoveTop(Image2, dh);
        platform::GrowHeight(Memo1, dh);
    }
    platform::GrowWidth(Memo1, dw);
}

void TForm6::FormDeactivate()
{
    Close();
}

void TForm6::Image1Click()
{
    Memo1->LineScroll(-kScrollLines);
}

void TForm6::Image2Click()
{
    Memo1->LineScroll(kScrollLines);
}

void TForm6::Image3Click()
{
    Close();
}
