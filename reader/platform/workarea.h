#pragma once
// The screen's work area and the system metrics that the forms lay themselves out by.

#include <QRect>
#include <optional>

class QWidget;

namespace platform {

inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYMENU = 15;

// Height of the menu bar that the platform gives every form with a menu.
inline constexpr int kMenuHeight = 26;
// Width of the single border that every form has.
inline constexpr int kBorderWidth = 1;

// The work area: the primary screen's available geometry.
QRect WorkAreaRect();
// SM_CXBORDER and SM_CYMENU; 0 for other indexes.
int GetSystemMetrics(int index);

// Tests put another work area in place of the screen's (nullopt restores it).
void SetWorkAreaOverride(std::optional<QRect> area);

} // namespace platform
