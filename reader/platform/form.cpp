/*
 * Keeps a window at the outer bounds asked for, and runs it modally when wanted. SetBounds stores
 * the bounds and applies them at once; setVisible takes the work area if nothing was placed
 * before, and applies the bounds again after showing. ShowModal waits in a nested event loop that
 * closeEvent quits, and modalResult_ carries the answer from one to the other.
 */
#include "platform/form.h"

#include "platform/application.h"
#include "platform/workarea.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>

namespace platform {

TForm::TForm(QWidget* parent) : QMainWindow(parent)
{
    // Keeps the children off the outermost pixels, where paintEvent draws the border.
    setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
}

TForm::~TForm()
{
    Trace("destroy " + objectName().toStdString());
}

void TForm::FinishSetup()
{
    // findChild is used because menuBar() would create an empty bar on a form that has none.
    if (QMenuBar* bar = findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->actions().isEmpty())
            bar->setFixedHeight(kMenuHeight);
    }
}

void TForm::SetBorderIcons(bool minimise)
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimise)
        flags |= Qt::WindowMinimizeButtonHint;
    // Changing the flags hides a window that is already shown; it then needs another Show.
    setWindowFlags(flags);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    placed_ = true;
    PlaceOuter(QRect(left, top, width, height));
}

void TForm::PlaceOuter(const QRect& rect)
{
    outer_ = rect;
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // The frame's thickness on each side. With a title bar 30 high and no side borders, outer
    // bounds of 240x320 at 0,0 give an inner geometry of 240x290 at 0,30.
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    setGeometry(rect.marginsRemoved(margins));
}

// The client area as the form's current size gives it, also before the form was first
// shown and while a change of its size waits to be laid out.
const QWidget* TForm::LaidOutClient() const
{
    if (QLayout* frame = layout()) {
        frame->invalidate();
        frame->activate();
    }
    return centralWidget();
}

int TForm::ClientWidth() const
{
    const QWidget* client = LaidOutClient();
    return client ? client->width() : width();
}

int TForm::ClientHeight() const
{
    const QWidget* client = LaidOutClient();
    return client ? client->height() : height();
}

void TForm::Show()
{
    show();
    raise();
    activateWindow();
}

void TForm::setVisible(bool visible)
{
    if (visible && !placed_) {
        placed_ = true;
        outer_ = WorkAreaRect();
        setGeometry(outer_);
    }
    const bool wasVisible = isVisible();
    QMainWindow::setVisible(visible);
    // The frame is known once the window is shown: keep the outer bounds where asked.
    if (visible && !wasVisible && frameGeometry() != outer_)
        PlaceOuter(outer_);
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    modalLoop_ = &loop;
    // A form closed during Show has no closeEvent left to quit the loop, so waiting here would
    // never end.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::Close()
{
    close();
}

void TForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        emit Deactivated();
}

void TForm::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (modalLoop_) {
        // A result set before the form closes is kept; only an unanswered form counts as
        // cancelled.
        if (modalResult_ == mrNone)
            modalResult_ = 2; // cancelled
        modalLoop_->quit();
    }
    if (TApplication* app = Application(); app && app->MainForm() == this)
        app->Terminate();
}

void TForm::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The single border.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen draws one pixel past the given size, so a 240x320 form needs a 239x319
    // rectangle to keep its right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace platform
