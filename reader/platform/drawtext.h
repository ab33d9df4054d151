#pragma once
// Text of owner-drawn rows, drawn into a rectangle with the system's format flags: the
// layout of the text into lines (pure, so that it can be checked with any font
// measure) and the drawing of those lines on a canvas.

#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QFontMetrics;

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

// What the layout needs of a font: the advance width of a run of text and the distance
// from one line to the next.
struct TextMeasure {
    std::function<int(const QString&)> width;
    int lineHeight = 0;
};

// The measure of a real font on the device its metrics were made for.
TextMeasure MeasureOf(const QFontMetrics& metrics);

// One line as it is drawn: its characters (prefix marks removed, an ellipsis included)
// and the positions in it of the characters that a prefix underlines.
struct TextLine {
    QString text;
    std::vector<int> underlined;

    bool operator==(const TextLine&) const = default;
};

struct TextLayout {
    std::vector<TextLine> lines; // from the top, one line height apart
    int height = 0; // the number of lines times the line height
};

// Lays text out into a rectangle of width x height pixels, left and top aligned:
// - without DT_SINGLELINE, CR LF, CR and LF each end a line (a break at the very end
//   of the text starts no further line); with it, the text is one line;
// - DT_WORDBREAK breaks lines between words; the blanks at a break are dropped. A word
//   wider than a line of its own is broken at the character that no longer fits, or,
//   with DT_WORD_ELLIPSIS, cut so that it ends with "..." and its rest left out;
// - DT_EDITCONTROL leaves out a last line that would be only partly visible;
// - DT_END_ELLIPSIS: when the text goes on past the last visible line, that line is
//   cut so that "..." fits after it; with either ellipsis flag a line wider than the
//   rectangle is cut the same way;
// - without DT_NOPREFIX "&x" gives an underlined x and "&&" an "&"; a lone "&" at the
//   end is dropped. With it "&" is an ordinary character.
// Without DT_EDITCONTROL and DT_END_ELLIPSIS every line is laid out, also those below
// the rectangle (drawing clips them).
TextLayout LayoutText(
    const QString& text, int width, int height, const TextMeasure& measure, unsigned format);

// Draws text (UTF-16, length in code units) into rect with the canvas's font and font
// colour, on a transparent background, clipped to rect unless DT_NOCLIP. Returns the
// height of the drawn text.
int DrawTextW(TCanvas& canvas, const QString& text, const QRect& rect, unsigned format);

} // namespace platform
