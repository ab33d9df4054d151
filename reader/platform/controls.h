#pragma once
// The class library's controls as the forms use them: picture buttons, owner-drawn
// list boxes with their canvas, and text boxes whose text has CR LF line ends.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QPainter;

namespace platform {

// A colour number as the class library stores it: blue in the high byte, red in the low.
using TColor = unsigned;
QColor ToQColor(TColor color);

// Draw-state flags of an owner-drawn row.
inline constexpr unsigned ODS_SELECTED = 0x0001;
inline constexpr unsigned ODS_FOCUS = 0x0010;

// A label as the class library draws it: its caption as plain text, from the top left
// of its box (a form may set another horizontal alignment).
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
};

// A picture control that reports mouse-down, mouse-up and click.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    // Copies the bitmap into the control's picture (the control keeps its own copy).
    void AssignPicture(const QImage& picture);
    QImage Picture() const { return picture_; }
    void SetStretch(bool stretch);

signals:
    void MouseDown();
    void MouseUp();
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool pressed_ = false;
};

// The canvas of an owner-drawn row: brush, font and the fills and pictures drawn on it.
class TCanvas {
public:
    explicit TCanvas(QPainter& painter);

    void SetBrushColor(TColor color);
    void SetBrushColor(const QColor& color);
    QColor BrushColor() const { return brush_; }
    void SetBrushClear(bool clear) { brushClear_ = clear; }
    bool BrushClear() const { return brushClear_; }

    void SetFontHeight(int height); // negative: character height in pixels
    void SetFontName(const QString& name);
    void SetFontColor(TColor color);
    void SetFontBold(bool bold);
    const QFont& Font() const { return font_; }
    QColor FontColor() const { return fontColor_; }

    // Fills from (left, top) up to, not including, (right, bottom).
    void FillRect(const QRect& rect);
    void Draw(int x, int y, const QImage& picture);
    // Draws text (UTF-8) as one line from (x, y), left and top aligned, with the font
    // and font colour, on a transparent background, cut off at the edges of rect;
    // "&" is an ordinary character.
    void TextRect(const QRect& rect, int x, int y, const std::string& text);

    QPainter& Painter() { return painter_; }

private:
    QPainter& painter_;
    QColor brush_ = Qt::white;
    bool brushClear_ = false;
    QFont font_;
    QColor fontColor_ = Qt::black;
};

// A list box with owner-drawn rows of one height. The form supplies the row height and
// draws each row; a click is reported when the user selects an entry (by tapping it,
// also again, or with the keys).
class TListBox : public QListWidget {
    Q_OBJECT
public:
    using MeasureHandler = std::function<void(int index, int& height)>;
    using DrawHandler = std::function<void(TCanvas& canvas, int index, const QRect& rect, unsigned state)>;

    explicit TListBox(QWidget* parent = nullptr);

    void SetOnMeasureItem(MeasureHandler handler);
    void SetOnDrawItem(DrawHandler handler);

    // Entries as UTF-8 texts.
    int Count() const { return count(); }
    std::string ItemText(int index) const;
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& text);
    void ClearItems();

    // The selected entry, -1 for none. Setting it reports no click.
    int ItemIndex() const;
    void SetItemIndex(int index);

    int RowHeight() const;

signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class OwnerDrawDelegate;
    MeasureHandler measure_;
    DrawHandler draw_;
};

// A text box whose text is kept with CR LF line ends, as the reader builds it. Lines
// wrap at blanks; a word longer than a line is broken where the line ends.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // The longest line, in UTF-16 code units, that a read-only wrapping box lays out as
    // one piece. Qt lays out a whole line (a block of the document) at once, and breaks
    // a word longer than the box in time that grows with the square of its length; so
    // such a box holds a longer line as several blocks, each of this size at most,
    // split after a blank where one is near. What the box hands back is the text as it
    // was set.
    static constexpr int kLongestBlock = 16384;

    explicit TMemo(QWidget* parent = nullptr);

    std::string Text() const;               // UTF-8, CR LF line ends
    void SetText(const std::string& text);  // UTF-8; CR LF, CR or LF each start a line
    int SelStart() const;
    void SetSelStart(int position);         // caret position; the box shows it
    // Scrolls by whole lines (negative: up); the caret stays.
    void LineScroll(int lines);
    // Off: the Return key starts no new line (pasted text may still hold several).
    void SetWantReturns(bool want) { wantReturns_ = want; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The document's text without the block breaks the box added, U+2029 left as is.
    QString OwnText() const;
    // Positions in the document from positions in the text, and back.
    int DocumentPosition(int textPosition) const;
    int TextPosition(int documentPosition) const;
    // The added breaks, unless the document changed since the text was set.
    const std::vector<int>& AddedBreaks() const;

    bool wantReturns_ = true;
    // Document positions of the block breaks the box added, in order.
    std::vector<int> addedBreaks_;
    int revision_ = -1; // the document's revision when they were added
};

} // namespace platform
