#include "platform/drawtext.h"

#include "platform/controls.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace platform {
namespace {

const QString kEllipsis = QStringLiteral("...");

// The text with its prefix marks taken out, and for each character whether a prefix
// underlines it.
struct Marked {
    QString text;
    std::vector<bool> underlined;
};

Marked StripPrefixes(const QString& text, bool prefixes)
{
    Marked marked;
    marked.text.reserve(text.size());
    marked.underlined.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        bool underline = false;
        if (prefixes && c == QLatin1Char('&')) {
            if (i + 1 == text.size())
                break; // nothing left to mark
            c = text[++i];
            underline = c != QLatin1Char('&');
        }
        marked.text.append(c);
        marked.underlined.push_back(underline);
    }
    return marked;
}

// One laid-out line: a stretch of the marked text, perhaps followed by an ellipsis.
struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
    bool ellipsis = false;
};

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

class Layouter {
public:
    Layouter(const QString& text, int width, const TextMeasure& measure)
        : text_(text)
        , width_(width)
        , measure_(measure)
    {
    }

    int Width(qsizetype start, qsizetype end, bool ellipsis = false) const
    {
        QString run = text_.mid(start, end - start);
        if (ellipsis)
            run += kEllipsis;
        return measure_.width(run);
    }

    bool Fits(qsizetype start, qsizetype end, bool ellipsis = false) const
    {
        return Width(start, end, ellipsis) <= width_;
    }

    // A place where a line may end: not between the two halves of a surrogate pair.
    bool CanEndAt(qsizetype at) const { return at >= text_.size() || !text_[at].isLowSurrogate(); }

    // The stretch [start, end) cut so that "..." fits after it; just "..." when not even
    // one character does. A run grows no narrower by a further character, so the search
    // goes from the start and stops at the first cut that no longer fits: it measures no
    // more than a line's worth of text, however long the stretch.
    Span CutWithEllipsis(qsizetype start, qsizetype end) const
    {
        qsizetype best = start;
        for (qsizetype cut = start + 1; cut <= end; ++cut) {
            if (!CanEndAt(cut))
                continue;
            if (!Fits(start, cut, true))
                break;
            best = cut;
        }
        return { start, best, true };
    }

    // Breaks one paragraph [start, end) into lines between words, until spans holds
    // limit lines.
    void Wrap(qsizetype start, qsizetype end, bool wordEllipsis, size_t limit, std::vector<Span>& spans) const
    {
        qsizetype pos = start;
        while (spans.size() < limit) {
            const qsizetype lineStart = pos;
            qsizetype fitEnd = lineStart;
            bool anyWord = false;
            qsizetype overflowEnd = -1; // end of the first word that did not fit
            for (qsizetype i = lineStart; i < end;) {
                qsizetype wordStart = i;
                while (wordStart < end && IsBlank(text_[wordStart]))
                    ++wordStart;
                if (wordStart == end)
                    break;
                qsizetype wordEnd = wordStart;
                while (wordEnd < end && !IsBlank(text_[wordEnd]))
                    ++wordEnd;
                if (!Fits(lineStart, wordEnd)) {
                    overflowEnd = wordEnd;
                    break;
                }
                fitEnd = wordEnd;
                anyWord = true;
                i = wordEnd;
            }

            if (anyWord) {
                spans.push_back({ lineStart, fitEnd, false });
                pos = fitEnd;
            } else if (overflowEnd < 0) {
                // Only blanks left on this line.
                spans.push_back({ lineStart, lineStart, false });
                pos = end;
            } else if (wordEllipsis) {
                spans.push_back(CutWithEllipsis(lineStart, overflowEnd));
                pos = overflowEnd;
            } else {
                // The word does not fit on a line of its own: break it at the character
                // that no longer fits, keeping at least one character on the line.
                qsizetype cut = lineStart + 1;
                if (!CanEndAt(cut))
                    ++cut;
                for (qsizetype at = cut + 1; at < overflowEnd; ++at) {
                    if (!CanEndAt(at))
                        continue;
                    if (!Fits(lineStart, at))
                        break;
                    cut = at;
                }
                spans.push_back({ lineStart, cut, false });
                pos = cut;
            }

            while (pos < end && IsBlank(text_[pos]))
                ++pos;
            if (pos >= end)
                return;
        }
    }

private:
    const QString& text_;
    int width_;
    const TextMeasure& measure_;
};

} // namespace

TextMeasure MeasureOf(const QFontMetrics& metrics)
{
    return { [metrics](const QString& run) { return metrics.horizontalAdvance(run); },
        metrics.lineSpacing() };
}

TextLayout LayoutText(const QString& text, int width, int height, const TextMeasure& measure, unsigned format)
{
    const Marked marked = StripPrefixes(text, (format & DT_NOPREFIX) == 0);
    const QString& s = marked.text;
    const Layouter layouter(s, width, measure);
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    const bool anyEllipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;

    // Lines that show: only whole ones for an edit control, else every line that starts
    // inside the rectangle. Lines below them are not laid out, bar the first, which
    // tells that the text goes on.
    const int lineHeight = std::max(1, measure.lineHeight);
    const bool limited = !singleLine && (format & (DT_EDITCONTROL | DT_END_ELLIPSIS));
    const int room = std::max(0, height);
    const size_t visible = static_cast<size_t>(
        (format & DT_EDITCONTROL) ? room / lineHeight : (room + lineHeight - 1) / lineHeight);
    const size_t limit = limited ? visible + 1 : std::numeric_limits<size_t>::max();

    std::vector<Span> spans;
    if (singleLine) {
        if (!s.isEmpty())
            spans.push_back({ 0, s.size(), false });
    } else {
        qsizetype start = 0;
        while (start < s.size() && spans.size() < limit) {
            qsizetype end = start;
            while (end < s.size() && !IsBreak(s[end]))
                ++end;
            if (format & DT_WORDBREAK)
                layouter.Wrap(start, end, (format & DT_WORD_ELLIPSIS) != 0, limit, spans);
            else
                spans.push_back({ start, end, false });
            start = end;
            if (start < s.size() && s[start] == QLatin1Char('\r'))
                ++start;
            if (start < s.size() && s[start] == QLatin1Char('\n'))
                ++start;
        }
    }

    if (anyEllipsis) {
        for (Span& span : spans) {
            if (!span.ellipsis && !layouter.Fits(span.start, span.end))
                span = layouter.CutWithEllipsis(span.start, span.end);
        }
    }

    if (limited && spans.size() > visible) {
        spans.resize(visible);
        if ((format & DT_END_ELLIPSIS) && !spans.empty() && !spans.back().ellipsis)
            spans.back() = layouter.CutWithEllipsis(spans.back().start, spans.back().end);
    }

    TextLayout layout;
    for (const Span& span : spans) {
        TextLine line;
        line.text = s.mid(span.start, span.end - span.start);
        for (qsizetype i = span.start; i < span.end; ++i) {
            if (marked.underlined[static_cast<size_t>(i)])
                line.underlined.push_back(static_cast<int>(i - span.start));
        }
        if (span.ellipsis)
            line.text += kEllipsis;
        layout.lines.push_back(std::move(line));
    }
    layout.height = static_cast<int>(layout.lines.size()) * lineHeight;
    return layout;
}

int DrawTextW(TCanvas& canvas, const QString& text, const QRect& rect, unsigned format)
{
    QPainter& painter = canvas.Painter();
    const QFontMetrics metrics(canvas.Font(), painter.device());
    const TextLayout layout = LayoutText(text, rect.width(), rect.height(), MeasureOf(metrics), format);

    painter.save();
    if (!(format & DT_NOCLIP))
        painter.setClipRect(rect, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setFont(canvas.Font());
    painter.setPen(canvas.FontColor());
    const int lineHeight = std::max(1, metrics.lineSpacing());
    int top = rect.top();
    for (const TextLine& line : layout.lines) {
        const int baseline = top + metrics.ascent();
        painter.drawText(QPoint(rect.left(), baseline), line.text);
        for (const int at : line.underlined) {
            const int x = rect.left() + metrics.horizontalAdvance(line.text.left(at));
            const int w = metrics.horizontalAdvance(line.text.mid(at, 1));
            painter.fillRect(QRect(x, baseline + metrics.underlinePos(), w, std::max(1, metrics.lineWidth())),
                canvas.FontColor());
        }
        top += lineHeight;
    }
    painter.restore();
    return layout.height;
}

} // namespace platform
