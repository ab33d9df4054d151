#pragma once
// Small helpers of the GUI tests: taps, work areas of a given usable size, and a
// recorder of the boxes that would have been shown.

#include "platform/boxes.h"
#include "platform/workarea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace testing_support {

// A press and release of the left button at a point of the widget.
inline void Tap(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(local));
    QMouseEvent press(
        QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

inline void Tap(QWidget* widget)
{
    Tap(widget, widget->rect().center());
}

// A work area whose height and width, less the borders and the menu, are these.
inline QRect WorkAreaFor(int width, int height)
{
    return QRect(0, 0, width + 2 * platform::kBorderWidth,
        height + 2 * platform::kBorderWidth + platform::kMenuHeight);
}

// Records every box instead of showing it, answering with the default answer or the
// one set with Answer; the previous hook comes back when the recorder goes.
class BoxRecorder {
public:
    BoxRecorder()
        : previous_(platform::SetBoxHook([this](const platform::BoxRequest& request) {
            requests_.push_back(request);
            texts_.push_back(request.text.toStdString());
            return answer_;
        }))
    {
    }
    ~BoxRecorder() { platform::SetBoxHook(previous_); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    const std::vector<std::string>& Texts() const { return texts_; }
    const std::vector<platform::BoxRequest>& Requests() const { return requests_; }
    void Clear()
    {
        requests_.clear();
        texts_.clear();
    }
    // The button that the system's boxes answer with from now on (IDYES or IDNO).
    void Answer(int button) { answer_.button = button; }

private:
    platform::BoxAnswer answer_;
    platform::BoxHook previous_;
    std::vector<platform::BoxRequest> requests_;
    std::vector<std::string> texts_;
};

} // namespace testing_support
