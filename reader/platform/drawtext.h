#pragma once
// Text of owner-drawn rows, drawn into a rectangle with the system's format flags.

#include <QRect>
#include <QString>

namespace platform {

class TCanvas;

inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_TOP = 0x0000;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_EDITCONTROL = 0x2000;
inline constexpr unsigned DT_END_ELLIPSIS = 0x8000;
inline constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;

// Draws text (UTF-16, length in code units) into rect with the canvas's font and font
// colour, on a transparent background. Returns the height of the drawn text.
int DrawTextW(TCanvas& canvas, const QString& text, const QRect& rect, unsigned format);

} // namespace platform
