#pragma once
// Moving and sizing controls by an amount, as the forms adapt their stored positions
// to the work area.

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

} // namespace platform
