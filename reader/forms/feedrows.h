#pragma once
// What the rows of the two feed lists share, the feed choice's and the editor's: their
// height, their bands, colours and icon, and their font. Only their text differs.

#include <QRect>

namespace platform {
class TCanvas;
}

inline constexpr int kFeedRowHeight = 40;

// Draws a row without its text: the body in the colour of an even or an odd row, a
// white band of two pixels at the top and a grey one at the bottom, the packet icon at
// the top left; then sets the row font: "MS Sans Serif", 13 pixels, black, bold when
// the draw state carries the focus.
void DrawFeedRowBackground(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state);
