/*
 * Paints the part of a feed row that does not depend on its text and leaves the font set, so the
 * caller draws its text afterwards.
 */
#include "forms/feedrows.h"

#include "forms/Unit1.h"
#include "platform/controls.h"

namespace {

constexpr platform::TColor kEvenRowColor = 0xD3FFFE;
constexpr platform::TColor kOddRowColor = 0xF1F1D3;
constexpr platform::TColor kTopBandColor = 0xFFFFFF;
constexpr platform::TColor kBottomBandColor = 0xC0C0C0;

} // namespace

void DrawFeedRowBackground(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state)
{
    // Right and bottom are exclusive, as the fills take them.
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.left() + rect.width();
    const int b = rect.top() + rect.height();

    canvas.SetBrushColor(index % 2 == 0 ? kEvenRowColor : kOddRowColor);
    canvas.FillRect(QRect(l, t, r - l, b - t));
    canvas.SetBrushColor(kTopBandColor);
    canvas.FillRect(QRect(l, t, r - l, 2));
    canvas.SetBrushColor(kBottomBandColor);
    // In a 40-pixel row at t = 80 this fills y 118 and 119. The brush keeps this colour on return.
    canvas.FillRect(QRect(l, t + 38, r - l, b - (t + 38)));
    if (PacketBitmap)
        canvas.Draw(l + 1, t, *PacketBitmap);

    // The state is a set of flags, so only the focus bit is tested.
    canvas.SetFontBold((state & platform::ODS_FOCUS) != 0);
    canvas.SetFontHeight(-13);
    canvas.SetFontName(QStringLiteral("MS Sans Serif"));
    canvas.SetFontColor(0);
}
