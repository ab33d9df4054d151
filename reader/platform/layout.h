#pragma once
// Moving and sizing controls by an amount, as the forms adapt their stored positions
// to the work area, and anchoring a control to a side of a sibling.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace platform {

inline void MoveTop(QWidget* control, int by)
{
    control->move(control->x(), control->y() + by);
}

inline void GrowHeight(QWidget* control, int by)
{
    control->resize(control->width(), control->height() + by);
}

inline void GrowWidth(QWidget* control, int by)
{
    control->resize(control->width() + by, control->height());
}

// The class library's anchor sides between two controls of one parent.
enum class AnchorSide {
    TopToBottom, // the control's top lies spacing pixels below the sibling's bottom
    RightToRight, // the control's right edge lies spacing pixels inside the sibling's
};

namespace detail {

class AnchorFollower : public QObject {
public:
    AnchorFollower(QWidget* control, AnchorSide side, QWidget* sibling, int spacing)
        : QObject(control)
        , control_(control)
        , side_(side)
        , sibling_(sibling)
        , spacing_(spacing)
    {
        sibling->installEventFilter(this);
        Apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == sibling_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            Apply();
        return false;
    }

private:
    void Apply()
    {
        const QRect to = sibling_->geometry();
        if (side_ == AnchorSide::TopToBottom)
            control_->move(control_->x(), to.y() + to.height() + spacing_);
        else
            control_->move(to.x() + to.width() - spacing_ - control_->width(), control_->y());
    }

    QWidget* control_;
    AnchorSide side_;
    QWidget* sibling_;
    int spacing_;
};

} // namespace detail

// Places the control against a side of its sibling now and again whenever the
// sibling moves or changes size. The anchor lives as long as the control.
inline void Anchor(QWidget* control, AnchorSide side, QWidget* sibling, int spacing)
{
    new detail::AnchorFollower(control, side, sibling, spacing);
}

} // namespace platform
