/*
 * Finds a window by its title, shows it, raises it and gives it the focus over X11, and does the
 * showing and raising of the program's own forms through Qt. Each X11 call opens its own
 * connection and closes it on return, so only the window id passes from FindWindowW to ShowWindow
 * and SetForegroundWindow. While such a connection is in use, ErrorHandlerScope replaces the X
 * error handler, which the whole process shares.
 */
#include "platform/window.h"

#include <QWidget>

#include <memory>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreeDeleter {
    void operator()(void* data) const
    {
        if (data)
            XFree(data);
    }
};

DisplayPtr OpenDisplay()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

// Requests on windows that vanish meanwhile must not end the program.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Scopes must end in the reverse order of their creation, or an outdated handler is put back.
class ErrorHandlerScope {
public:
    ErrorHandlerScope() : previous_(XSetErrorHandler(IgnoreXErrors)) {}
    ~ErrorHandlerScope() { XSetErrorHandler(previous_); }
    ErrorHandlerScope(const ErrorHandlerScope&) = delete;
    ErrorHandlerScope& operator=(const ErrorHandlerScope&) = delete;

private:
    int (*previous_)(Display*, XErrorEvent*);
};

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
bool TitleOf(Display* display, Window window, std::string& title)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 * 4 = 16384 bytes of the title are read. A
    // property of another type still yields a buffer, with count 0; it is freed before WM_NAME is
    // tried.
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                           &after, &data) == Success && data) {
        std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
        if (type == utf8 && format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
            return true;
        }
    }
    XTextProperty text{};
    if (XGetWMName(display, window, &text) && text.value) {
        std::unique_ptr<unsigned char, XFreeDeleter> owned(text.value);
        char** list = nullptr;
        int listCount = 0;
        // A positive result is the number of characters that could not be converted; the list is
        // usable then too, so only negative results are failures.
        if (Xutf8TextPropertyToTextList(display, &text, &list, &listCount) >= Success && list) {
            if (listCount > 0)
                title = list[0];
            XFreeStringList(list);
            return listCount > 0;
        }
    }
    return false;
}

bool HasWmState(Display* display, Window window)
{
    // True looks the atom up without creating it: if no client has made it yet, no window can
    // carry the property.
    const Atom wmState = XInternAtom(display, "WM_STATE", True);
    if (wmState == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A length of 0 fetches no contents; presence shows in type alone, which stays 0 without the
    // property.
    XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                       &after, &data);
    if (data)
        XFree(data);
    return type != 0;
}

std::unique_ptr<Window, XFreeDeleter> Children(Display* display, Window window, unsigned& count)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        count = 0;
    // Owns the whole array through its first element. It is null when the query failed, so callers
    // go by count.
    return std::unique_ptr<Window, XFreeDeleter>(children);
}

// Runs action on a connection to the display, for a window of another program; errors
// of requests on a window that vanished meanwhile are ignored.
template <class Action>
void OnWindow(WindowHandle window, Action&& action)
{
    if (!window)
        return;
    DisplayPtr display = OpenDisplay();
    if (!display)
        return;
    ErrorHandlerScope errors;
    action(display.get());
    // Requests are buffered and their errors arrive later. Waiting here delivers them to
    // IgnoreXErrors; otherwise they would surface in XCloseDisplay, after the previous handler is
    // back, since errors is destroyed before display.
    XSync(display.get(), False);
}

} // namespace

WindowHandle FindWindowW(const QString& title)
{
    DisplayPtr display = OpenDisplay();
    if (!display)
        return 0;
    ErrorHandlerScope errors;
    const std::string wanted = title.toStdString();
    std::string name;
    unsigned count = 0;
    auto topLevel = Children(display.get(), DefaultRootWindow(display.get()), count);
    // Top-level windows are the children of the root window; under a window manager
    // they sit inside its frames, marked by WM_STATE.
    for (unsigned i = 0; i < count; ++i) {
        // XQueryTree lists children from bottom to top, so among equal titles this pass returns
        // the lowest window.
        const Window window = topLevel.get()[i];
        // A failed TitleOf can leave an earlier window's title in name, so its result is tested
        // first.
        if (TitleOf(display.get(), window, name) && name == wanted)
            return window;
    }
    for (unsigned i = 0; i < count; ++i) {
        unsigned innerCount = 0;
        auto inner = Children(display.get(), topLevel.get()[i], innerCount);
        for (unsigned j = 0; j < innerCount; ++j) {
            const Window window = inner.get()[j];
            if (HasWmState(display.get(), window) && TitleOf(display.get(), window, name) && name == wanted)
                return window;
        }
    }
    return 0;
}

void ShowWindow(WindowHandle window, int showState)
{
    OnWindow(window, [&](Display* d) {
        // Mapping an iconified window asks the window manager to restore it.
        if (showState == SW_RESTORE || showState == SW_SHOW)
            XMapRaised(d, window);
    });
}

void SetForegroundWindow(WindowHandle window)
{
    OnWindow(window, [&](Display* d) {
        // Ask a window manager to activate it, and do it ourselves for a display without one.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // request from a pager or tool
        event.xclient.data.l[1] = CurrentTime;
        // The message goes to the root window with these masks because a window manager listens
        // there for them.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XRaiseWindow(d, window);
        XSync(d, False);
        XWindowAttributes attributes{};
        // Focusing a window that is not viewable is an X error, so one still unmapped or iconified
        // is left to the window manager.
        if (XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(d, window, RevertToParent, CurrentTime);
    });
}

void ShowWindow(QWidget* form, int showState)
{
    if (!form)
        return;
    // showNormal() would also undo a maximized state, so it is kept for minimized forms.
    if (showState == SW_RESTORE && form->isMinimized())
        form->showNormal();
    else
        form->show();
}

void SetForegroundWindow(QWidget* form)
{
    if (!form)
        return;
    form->raise();
    form->activateWindow();
}

} // namespace platform
