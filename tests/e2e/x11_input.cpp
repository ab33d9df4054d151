/*
 * Drives the test display's pointer and keyboard by running xdotool as a child process, and reads
 * the screen back through Xlib. The tap, key and text helpers build argument lists for one
 * function that blocks until the tool has exited, so calls take effect in order. Taps here use
 * screen coordinates; a point inside a window needs that window's origin added first.
 */
#include "x11_input.h"

#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

bool Xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> args = { "xdotool" };
    args.insert(args.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string display = "DISPLAY=" + TestDisplay();
    std::string path = "PATH=/usr/bin:/bin";
    // The child gets these two variables and nothing else, so it acts on the test display whatever
    // DISPLAY this process has.
    char* envp[] = { display.data(), path.data(), nullptr };
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool TapAt(int x, int y)
{
    return Xdotool({ "mousemove", std::to_string(x), std::to_string(y), "click", "1" });
}

bool PressKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments = { "key", "--delay", "60" };
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return Xdotool(arguments);
}

bool TypeText(const std::string& text)
{
    return Xdotool({ "type", "--delay", "20", text });
}

ScreenPoint WindowOrigin(DisplayConnection& display, XWindow window)
{
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display.Get(), window, DefaultRootWindow(display.Get()), 0, 0, &x, &y, &child);
    return { x, y };
}

ScreenShot::ScreenShot(DisplayConnection& display)
{
    Display* d = display.Get();
    // Has the server finish this connection's earlier requests before the picture is taken.
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes {};
    XGetWindowAttributes(d, root, &attributes);
    width_ = attributes.width;
    height_ = attributes.height;
    XImage* image = XGetImage(d, root, 0, 0, width_, height_, AllPlanes, ZPixmap);
    if (!image)
        throw std::runtime_error("the screen could not be read");
    // Rows lie one after the other: on a screen 100 wide, x 5, y 2 is index 205. The mask keeps
    // 0xRRGGBB.
    pixels_.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x)
            pixels_[static_cast<size_t>(y) * width_ + x]
                = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    XDestroyImage(image);
}

// A point off the screen gives 0, the same as a black pixel.
uint32_t ScreenShot::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[static_cast<size_t>(y) * width_ + x];
}
