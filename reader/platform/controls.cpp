/*
 * Adapts Qt widgets to the control, canvas and event model the forms expect, with texts crossing
 * as UTF-8. List rows are drawn by handlers: Qt calls a delegate, which wraps the painter in a
 * canvas, prepares brush and state flags, and passes them to the form's draw handler. The text box
 * may store long lines split into extra blocks; the positions of those added breaks, valid for one
 * document revision, are shared by the code that returns text, translates caret positions or
 * copies a selection, so that callers see the text as it was set.
 */
#include "platform/controls.h"

#include "platform/drawtext.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace platform {

QColor ToQColor(TColor color)
{
    // The lowest byte is red, so 0x0000FF gives (255, 0, 0) and 0xFF0000 gives (0, 0, 255); bits
    // above the low 24 are ignored.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------
TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// ---------------------------------------------------------------------------------
TImage::TImage(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::AssignPicture(const QImage& picture)
{
    // A plain QImage assignment shares pixels, and an image may wrap a buffer it does not own;
    // copy() detaches this picture from both.
    picture_ = picture.copy();
    setPixmap(QPixmap::fromImage(picture_));
}

void TImage::SetStretch(bool stretch)
{
    setScaledContents(stretch);
}

// Press and release are reported for any button; a click is a press and release of the
// left button inside the control.
void TImage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    emit MouseDown();
    event->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Evaluated before pressed_ is reset below, since a click needs the earlier left press. The
    // signals then go out in the order MouseUp, Click.
    const bool click = event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    emit MouseUp();
    if (click)
        emit Click();
    event->accept();
}

// ---------------------------------------------------------------------------------
TCanvas::TCanvas(QPainter& painter) : painter_(painter), font_(painter.font()) {}

void TCanvas::SetBrushColor(TColor color)
{
    brush_ = ToQColor(color);
    brushClear_ = false;
}

void TCanvas::SetBrushColor(const QColor& color)
{
    brush_ = color;
    brushClear_ = false;
}

void TCanvas::SetFontHeight(int height)
{
    // The sign is dropped, so -16 and 16 both give 16 pixels. Zero becomes 12 because Qt accepts
    // only pixel sizes above zero.
    font_.setPixelSize(height < 0 ? -height : (height > 0 ? height : 12));
}

void TCanvas::SetFontName(const QString& name)
{
    font_.setFamily(name);
}

void TCanvas::SetFontColor(TColor color)
{
    fontColor_ = ToQColor(color);
}

void TCanvas::SetFontBold(bool bold)
{
    font_.setBold(bold);
}

void TCanvas::FillRect(const QRect& rect)
{
    painter_.fillRect(rect, brush_);
}

void TCanvas::Draw(int x, int y, const QImage& picture)
{
    painter_.drawImage(QPoint(x, y), picture);
}

void TCanvas::TextRect(const QRect& rect, int x, int y, const std::string& text)
{
    const QRect shown = QRect(QPoint(x, y), rect.bottomRight()).intersected(rect);
    if (shown.isEmpty())
        return;
    // Only the start of a long text can show: lay out no more than what covers the
    // rectangle's width (measured a piece at a time), plus one piece to spare.
    constexpr qsizetype kPiece = 64;
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(font_, painter_.device());
    // The end of the piece starting at from: at most 64 code units on, or 65 when the cut would
    // separate a surrogate pair. At the end of the text it returns the text's size.
    const auto pieceEnd = [&whole](qsizetype from) {
        qsizetype to = std::min(whole.size(), from + kPiece);
        if (to < whole.size() && whole[to].isLowSurrogate())
            ++to;
        return to;
    };
    qsizetype end = 0;
    // Stops once the pieces are wider than the area. With 8-pixel characters and a width of 300,
    // the first piece measures 512, so end stays at 64 and the spare piece below moves it to 128.
    for (int covered = 0; end < whole.size() && covered <= shown.width();) {
        const qsizetype next = pieceEnd(end);
        covered += metrics.horizontalAdvance(whole.mid(end, next - end));
        end = next;
    }
    end = pieceEnd(end);
    DrawTextW(*this, whole.left(end), shown, DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------------
class OwnerDrawDelegate : public QAbstractItemDelegate {
public:
    explicit OwnerDrawDelegate(TListBox* list) : QAbstractItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!list_->draw_)
            return;
        // Saved and restored around the handler so that pens, clips or fonts set for one row do
        // not carry over to the next.
        painter->save();
        TCanvas canvas(*painter);
        canvas.SetFontColor(0);
        unsigned state = 0;
        if (option.state & QStyle::State_Selected)
            state |= ODS_SELECTED;
        if ((option.state & QStyle::State_HasFocus) && list_->hasFocus())
            state |= ODS_FOCUS;
        // The list prepares the brush for the row: highlight when selected, else window.
        canvas.SetBrushColor((state & ODS_SELECTED) ? list_->palette().color(QPalette::Highlight)
                                                    : list_->palette().color(QPalette::Base));
        list_->draw_(canvas, index.row(), option.rect, state);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The handler may leave height untouched; zero or less falls back to the font's height, so
        // a row cannot vanish.
        int height = 0;
        if (list_->measure_)
            list_->measure_(index.row(), height);
        if (height <= 0)
            height = list_->fontMetrics().height();
        return QSize(list_->viewport()->width(), height);
    }

private:
    TListBox* list_;
};

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets Qt take one row's size for all of them, so a measure handler must not give different
    // heights by index.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setItemDelegate does not take ownership; the delegate is freed because its constructor makes
    // the list its parent.
    setItemDelegate(new OwnerDrawDelegate(this));
}

void TListBox::SetOnMeasureItem(MeasureHandler handler)
{
    measure_ = std::move(handler);
    // Rows already laid out keep their old heights until the layout is redone.
    doItemsLayout();
}

void TListBox::SetOnDrawItem(DrawHandler handler)
{
    draw_ = std::move(handler);
    viewport()->update();
}

std::string TListBox::ItemText(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->text().toStdString() : std::string();
}

void TListBox::SetItems(const std::vector<std::string>& items)
{
    clear();
    for (const std::string& text : items)
        addItem(QString::fromStdString(text));
}

void TListBox::AddItem(const std::string& text)
{
    addItem(QString::fromStdString(text));
}

void TListBox::ClearItems()
{
    clear();
}

int TListBox::ItemIndex() const
{
    // Qt keeps the current entry and the selection apart: an entry can be current yet unselected,
    // which counts as none here.
    const QListWidgetItem* entry = currentItem();
    return entry && entry->isSelected() ? row(entry) : -1;
}

void TListBox::SetItemIndex(int index)
{
    // Silences all signals of the list until the function returns, Qt's own such as
    // currentRowChanged included, so slots connected to those do not run either.
    const QSignalBlocker blocker(this);
    if (index >= 0 && index < count()) {
        setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
        setCurrentItem(nullptr);
    }
    viewport()->update();
}

int TListBox::RowHeight() const
{
    int height = 0;
    // Asks for row 0 even when the list is empty, so the handler must cope with that. Without a
    // handler the result is 0, not the font height that sizeHint falls back to.
    if (measure_)
        measure_(0, height);
    return height;
}

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first so that selection and current entry are settled before they are
    // checked. There is no comparison with the earlier selection, which is why tapping the
    // selected row again reports a click.
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QListWidgetItem* entry = itemAt(event->position().toPoint());
    if (entry && entry == currentItem() && entry->isSelected())
        emit Click();
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    // Keys report a click only if the selection moved: Down on the last row leaves before and
    // after equal and stays silent.
    const int before = ItemIndex();
    QListWidget::keyPressEvent(event);
    const int after = ItemIndex();
    if (after >= 0 && after != before)
        emit Click();
}

// ---------------------------------------------------------------------------------
namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The lines of text (LF between them) with a line break added wherever a line would be
// longer than longest: after the last blank of the second half of the piece, or else
// where the piece ends, never inside a surrogate pair. Each added break's position in
// the result goes to breaks.
QString SplitLongLines(const QString& text, int longest, std::vector<int>& breaks)
{
    // The position just past the line's LF, or the text's size for the last line; the LF therefore
    // counts towards the line's length.
    const auto lineEnd = [&text](qsizetype start) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        return end < 0 ? text.size() : end + 1;
    };
    // Skips the leading lines that are short enough. If that reaches the end, the text is returned
    // unchanged and breaks stays empty.
    qsizetype start = 0;
    while (start < text.size() && lineEnd(start) - start <= longest)
        start = lineEnd(start);
    if (start == text.size())
        return text;

    QString shown;
    shown.reserve(text.size() + text.size() / (longest / 2) + 1);
    shown.append(QStringView(text).left(start));
    while (start < text.size()) {
        const qsizetype end = lineEnd(start);
        while (end - start > longest) {
            qsizetype cut = start + longest;
            qsizetype blank = cut;
            // With longest 16384 and start 0, this looks at characters 16383 down to 8192. A blank
            // at 10000 gives a cut at 10001, so the blank stays at the end of its piece.
            while (blank > start + longest / 2 && !IsBlank(text[blank - 1]))
                --blank;
            if (blank > start + longest / 2)
                cut = blank;
            else if (text[cut - 1].isHighSurrogate() && text[cut].isLowSurrogate())
                --cut;
            shown.append(QStringView(text).mid(start, cut - start));
            // Taken before the LF is appended, so it is the index of that LF in the result. No
            // character of the text is skipped at a cut; removing these indexes restores it
            // exactly.
            breaks.push_back(static_cast<int>(shown.size()));
            shown.append(QLatin1Char('\n'));
            start = cut;
        }
        shown.append(QStringView(text).mid(start, end - start));
        start = end;
    }
    return shown;
}

} // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

const std::vector<int>& TMemo::AddedBreaks() const
{
    static const std::vector<int> none;
    // Any edit raises the document's revision and may shift the breaks, so the stored positions
    // count only while the revision is the one SetText recorded.
    return document()->revision() == revision_ ? addedBreaks_ : none;
}

QString TMemo::OwnText() const
{
    // The document's text as it stands: toPlainText would turn every no-break space
    // into a blank.
    const QString raw = document()->toRawText();
    const std::vector<int>& breaks = AddedBreaks();
    if (breaks.empty())
        return raw;
    QString text;
    text.reserve(raw.size());
    qsizetype from = 0;
    // Copies the stretches between the breaks, stepping over one separator each time: a break at
    // 10001 copies up to 10001 and resumes at 10002.
    for (const int at : breaks) {
        text.append(QStringView(raw).mid(from, at - from));
        from = at + 1;
    }
    text.append(QStringView(raw).mid(from));
    return text;
}

int TMemo::TextPosition(int documentPosition) const
{
    const std::vector<int>& breaks = AddedBreaks();
    // Counts the breaks strictly before the position. With breaks at 5 and 9, document positions 5
    // and 6 both give 5, and 10 gives 8.
    const auto before = std::lower_bound(breaks.begin(), breaks.end(), documentPosition) - breaks.begin();
    return documentPosition - static_cast<int>(before);
}

int TMemo::DocumentPosition(int textPosition) const
{
    // The added break i stands before the text's character at (its position - i).
    const std::vector<int>& breaks = AddedBreaks();
    int before = 0;
    // Compares in text positions. With breaks at 5 and 9, text position 5 stays 5, the end of the
    // earlier block, while 6 becomes 7 and 9 becomes 11.
    while (before < static_cast<int>(breaks.size()) && breaks[before] - before < textPosition)
        ++before;
    return textPosition + before;
}

std::string TMemo::Text() const
{
    // Lines are the document's blocks, joined by CR LF.
    QString text = OwnText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text.toStdString();
}

void TMemo::SetText(const std::string& text)
{
    QString value = QString::fromStdString(text);
    // CR LF has to go first; replacing single CRs before it would turn each pair into two line
    // ends.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    addedBreaks_.clear();
    // Only a box that the user cannot edit holds its text in blocks of its own.
    if (isReadOnly() && lineWrapMode() != NoWrap)
        value = SplitLongLines(value, kLongestBlock, addedBreaks_);
    setPlainText(value);
    // Read after setPlainText, which itself changes the revision; an earlier value would make the
    // breaks count as outdated at once.
    revision_ = document()->revision();
}

int TMemo::SelStart() const
{
    // This is the caret, which may be at either end of a selection. A line end counts as one
    // position, although Text returns two characters for it.
    return TextPosition(textCursor().position());
}

void TMemo::SetSelStart(int position)
{
    QTextCursor cursor = textCursor();
    // characterCount includes the final block's separator, hence the -1: "abc" counts 4 and the
    // last position is 3. Clamping is done in text positions, before the conversion.
    const int last = document()->characterCount() - 1 - static_cast<int>(AddedBreaks().size());
    cursor.setPosition(DocumentPosition(std::clamp(position, 0, std::max(0, last))));
    setTextCursor(cursor);
    // Scrolling to the top first makes the resulting view independent of where the box was
    // scrolled before.
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    ensureCursorVisible();
}

QMimeData* TMemo::createMimeDataFromSelection() const
{
    if (AddedBreaks().empty())
        return QPlainTextEdit::createMimeDataFromSelection();
    // The selected part of the text as it was set, without the added breaks.
    const QTextCursor cursor = textCursor();
    const int from = TextPosition(cursor.selectionStart());
    const int to = TextPosition(cursor.selectionEnd());
    QString piece = OwnText().mid(from, to - from);
    piece.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* data = new QMimeData;
    data->setText(piece);
    return data;
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (!wantReturns_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // An ignored key event passes on to the parent widget, so a form can still react to
        // Return.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::LineScroll(int lines)
{
    QScrollBar* bar = verticalScrollBar();
    // The vertical bar of a QPlainTextEdit counts lines, not pixels, so lines is added directly;
    // setValue keeps the result within the bar's range.
    bar->setValue(bar->value() + lines);
}

} // namespace platform
