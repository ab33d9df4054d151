#pragma once
// Acting on the test display as a user would (taps and keys through xdotool) and
// looking at what it shows (the screen's pixels, a window's place).

#include "x11_session.h"

#include <cstdint>
#include <string>
#include <vector>

// Runs xdotool with these arguments on the test display and waits for it; true when
// it ended well.
bool Xdotool(const std::vector<std::string>& arguments);
// A tap (press and release of the left button) at a point of the screen.
bool TapAt(int x, int y);
// Keys by their X names ("Return", "Down", "End"), pressed one after the other.
bool PressKeys(const std::vector<std::string>& keys);
// Types the text into the window that has the focus.
bool TypeText(const std::string& text);

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// Where the window's top left corner is on the screen.
ScreenPoint WindowOrigin(DisplayConnection& display, XWindow window);

// The whole screen as it is now, pixel by pixel.
class ScreenShot {
public:
    explicit ScreenShot(DisplayConnection& display);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // 0xRRGGBB; 0 outside the screen.
    uint32_t Pixel(int x, int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};
