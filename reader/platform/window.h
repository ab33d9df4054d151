#pragma once
// Window-system calls: the single-instance search through X11, and bringing a window
// of this program to the front.

#include <QString>

class QWidget;

namespace platform {

inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

// An X11 window id; 0 for none.
using WindowHandle = unsigned long;

// A top-level window whose title is exactly this text, of any program on the display
// named by $DISPLAY. 0 without a display or without such a window.
WindowHandle FindWindowW(const QString& title);
// Shows or restores (maps and raises) another program's window.
void ShowWindow(WindowHandle window, int showState);
// Raises the window and gives it the input focus.
void SetForegroundWindow(WindowHandle window);

// The same for the program's own forms.
void ShowWindow(QWidget* form, int showState);
void SetForegroundWindow(QWidget* form);

} // namespace platform
