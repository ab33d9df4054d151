#pragma once
// What the end-to-end tests need around the real program: a virtual X display, a copy
// of the program in a folder of its own, its process, and a look at its windows.

#include "temp_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The display of the tests: $QUORVA_E2E_DISPLAY when set, else an Xvfb started here
// (240 x 320) that lives until the test program ends.
const std::string& TestDisplay();

// A fresh folder holding a copy of the program and its library, removed at the end.
class ProgramFolder {
public:
    ProgramFolder();

    const std::filesystem::path& Path() const { return dir_.Path(); }
    std::filesystem::path Program() const { return dir_.Path() / "Quorva"; }

private:
    testing_support::TempDir dir_{"quorva-e2e"};
};

// One run of the program on the test display.
class ProgramProcess {
public:
    // The program started with these command-line arguments after its name.
    explicit ProgramProcess(const std::filesystem::path& program, std::vector<std::string> arguments = {});
    ~ProgramProcess(); // ends the process if it still runs
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The exit code once the process has ended within the limit; nullopt otherwise.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);

private:
    int pid_ = -1;
    bool reaped_ = false;
};

// X11 types, without the X headers and their macros.
struct _XDisplay;
using XWindow = unsigned long;

// What a window shows: its pixels as 0xRRGGBB, row by row.
struct WindowImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const WindowImage&) const = default;
};

// Runs xdotool with these arguments on the test display and waits for it; true when it
// succeeded.
bool Xdotool(const std::vector<std::string>& arguments);

// A connection to the test display.
class DisplayConnection {
public:
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    _XDisplay* Get() const { return display_; }

    // A top-level window with exactly this title (0 when none), waiting up to limit for
    // it to exist and be viewable.
    XWindow WaitForWindow(const std::string& title, std::chrono::milliseconds limit);
    bool Viewable(XWindow window);
    // The viewable child of the root window that is highest in the stacking order.
    XWindow TopmostViewable();
    XWindow FocusWindow();
    // A plain window of our own, mapped on top of the others and focused.
    XWindow CoverScreen();
    void Unmap(XWindow window);
    void Destroy(XWindow window);
    // Asks the window to close, as a window manager's close button does.
    void RequestClose(XWindow window);

    // The window's pixels as the screen shows them (the window must not be covered).
    WindowImage Grab(XWindow window);
    // The window's pixels once two grabs a little apart agree, so that painting has
    // ended; nullopt when they do not settle within the limit.
    std::optional<WindowImage> GrabSettled(XWindow window, std::chrono::milliseconds limit);
    // The topmost viewable window once it is another than this one (a menu or a box
    // that opens over it), 0 when none comes within the limit.
    XWindow WaitForWindowOver(XWindow window, std::chrono::milliseconds limit);
    // Waits until this window is the topmost viewable one again.
    bool WaitUntilTopmost(XWindow window, std::chrono::milliseconds limit);
    // The window's title, empty when it has none.
    std::string Title(XWindow window);

private:
    _XDisplay* display_ = nullptr;
};
