/*
 * Runs a screen with a list of titles above a memo. Each title is a row of the list control and,
 * at the same index, an item in items_; AppendTitle and ClearTitleList change both together, and
 * the index is what links a tapped row to its item. A tap puts the title in the memo and passes
 * the index to Form2, and the memo's text is what Form6 then opens with.
 */
#include "forms/Unit5.h"

#include "feed/rssitem.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit6.h"
#include "platform/bind.h"
#include "platform/controls.h"
#include "platform/drawtext.h"
#include "platform/layout.h"
#include "platform/window.h"

TForm5* Form5 = nullptr;

using platform::GrowHeight;
using platform::GrowWidth;
using platform::MoveTop;

TForm5::TForm5()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    using platform::Bind;
    using platform::TImage;
    titoli->SetOnMeasureItem(
        [this](int index, int& height) { platform::Guarded([&] { titoliMeasureItem(index, height); }); });
    titoli->SetOnDrawItem([this](platform::TCanvas& canvas, int index, const QRect& rect, unsigned state) {
        platform::Guarded([&] { titoliDrawItem(canvas, index, rect, state); });
    });
    Bind(titoli, &platform::TListBox::Click, this, &TForm5::titoliClick);
    Bind(Image1, &TImage::Click, this, &TForm5::Image1Click);
    Bind(Image2, &TImage::Click, this, &TForm5::Image2Click);
}

TForm5::~TForm5() = default;

void TForm5::FormCreate()
{
    // On a work area 320 high, dh is 110 and half is 55: the list grows by 55, the label and memo
    // move down 55, and the memo also grows by 55, so its bottom edge moves by 110, as Image1
    // does.
    const int dh = TForm1::WorkAreaHeight() - 210;
    const int dw = TForm1::WorkAreaWidth() - 240;
    const int half = dh / 2;
    // A lower work area shrinks nothing; a narrower one does make the controls narrower.
    if (dh > 0) {
        MoveTop(Image1, dh);
        MoveTop(Image2, half);
        GrowHeight(titoli, half);
        MoveTop(Label1, half);
        MoveTop(memoHTML, half);
        GrowHeight(memoHTML, half);
    }
    GrowWidth(titoli, dw);
    GrowWidth(Label1, dw);
    GrowWidth(memoHTML, dw);
}

void TForm5::titoliMeasureItem(int, int& height)
{
    // titoliDrawItem starts its bottom band at a fixed 38, which leaves two pixels of this height;
    // change them together.
    height = kTitleRowHeight;
}

void TForm5::titoliDrawItem(platform::TCanvas& canvas, int index, const QRect& rect, unsigned)
{
    // Right and bottom are exclusive, as the fills take them.
    const int l = rect.left();
    const int t = rect.top();
    // QRect::right() would give left + width - 1, one pixel short.
    const int r = rect.left() + rect.width();
    const int b = rect.top() + rect.height();

    // The list has prepared the brush: window colour, or highlight for the selected row.
    canvas.FillRect(QRect(l, t, r - l, b - t));
    // The row fill above has to come first, since it uses the brush colour that the list prepared
    // and this line replaces.
    canvas.SetBrushColor(platform::TColor { 0 });
    canvas.FillRect(QRect(l, t, r - l, 2));
    canvas.SetBrushColor(platform::TColor { 0xC0C0C0 });
    canvas.FillRect(QRect(l, t + 38, r - l, b - (t + 38)));
    if (SingleFeedBitmap)
        canvas.Draw(l + 1, t + 5, *SingleFeedBitmap);

    canvas.SetFontHeight(-12);
    canvas.SetFontName(QStringLiteral("MS Sans Serif"));
    canvas.SetFontColor(0);
    canvas.SetBrushClear(true);
    // In a row at 0, 0 that is 240 wide, the text gets x from 40 to 240 and y from 3 to 38, clear
    // of the icon's column and the bottom band.
    const QRect textRect(l + 40, t + 3, r - (l + 40), (b - 2) - (t + 3));
    platform::DrawTextW(canvas, QString::fromStdString(titoli->ItemText(index)), textRect, kTitleTextFormat);
}

void TForm5::titoliClick()
{
    const int index = titoli->ItemIndex();
    memoHTML->SetText(titoli->ItemText(index) + "\r\n=============\r\n");
    Form2->ShowItemDescription(index);
}

void TForm5::Image1Click()
{
    // The text is copied before ShowModal, which returns only once the view is closed.
    Form6->Memo1->SetText(memoHTML->Text());
    Form6->Memo1->SetSelStart(1);
    Form6->ShowModal();
}

void TForm5::Image2Click()
{
    Form2->Show();
    platform::SetForegroundWindow(Form2);
    Form2->editurl->setFocus();
}

int TForm5::TitleCount() const
{
    return titoli->Count();
}

// An index out of range throws std::out_of_range, a negative one too, as the cast makes it huge.
// The reference survives later appends, which move only the pointers, but not ClearTitleList.
const TMyRSSitem& TForm5::TitleItem(int index) const
{
    return *items_.at(static_cast<size_t>(index));
}

void TForm5::AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item)
{
    // The form takes ownership of the item here, before its row appears in the list.
    items_.push_back(std::move(item));
    titoli->AddItem(text);
}

void TForm5::ClearTitleList()
{
    items_.clear();
    titoli->ClearItems();
}

void TForm5::RepaintTitles()
{
    // The rows are painted on the viewport, so that is the widget to update; the repaint itself
    // comes later, from the event loop.
    titoli->viewport()->update();
}

std::string TForm5::MemoText() const
{
    return memoHTML->Text();
}

void TForm5::SetMemoText(const std::string& text)
{
    memoHTML->SetText(text);
}

void TForm5::SetMemoSelStart(int position)
{
    memoHTML->SetSelStart(position);
}
