/*
 * Supplies the layout figures for forms: the work area comes from the override if set, else from
 * the primary screen, while the metrics are fixed constants.
 */
#include "platform/workarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
namespace {
std::optional<QRect>& Override()
{
    static std::optional<QRect> area;
    return area;
}
} // namespace

QRect WorkAreaRect()
{
    if (Override())
        return *Override();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    // Without a screen the result is a null rectangle.
    return {};
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXBORDER:
        return kBorderWidth;
    case SM_CYMENU:
        return kMenuHeight;
    default:
        return 0;
    }
}

void SetWorkAreaOverride(std::optional<QRect> area)
{
    Override() = area;
}

} // namespace platform
