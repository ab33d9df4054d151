/*
 * Runs the program under test as a child process on an X display and watches its windows from
 * outside. Processes are started with posix_spawn on argument and environment arrays built here,
 * and the display name is settled once, on first use, for all of them and for the Xlib
 * connections. What happens on the display comes about asynchronously, so the waiting calls poll
 * process or server state until a limit passes and then give nullopt, 0 or false instead of
 * throwing. Startup failures do throw. Window calls that follow earlier requests use XSync first,
 * so that the server has handled those before it is asked.
 */
#include "x11_session.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// An Xvfb that this test program started; ended when the program ends.
class OwnXvfb {
public:
    // Xvfb picks a free display number itself and writes it to the descriptor named by -displayfd
    // once it accepts connections. Reading that number is therefore also the wait for the server
    // to be ready: the bytes "99\n" give the name ":99".
    OwnXvfb()
    {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both pipe ends are close-on-exec, so the child would lose them. The duplicate made as
        // descriptor 3 does not carry that flag and stays open in Xvfb.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        const std::string fd = "3";
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "240x320x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("Xvfb could not be started");
        posix_spawn_file_actions_destroy(&actions);
        // Our copy of the write end must go before the read. While it is open the pipe never
        // reports its end, and an Xvfb that quits without writing a number would leave the loop
        // below waiting forever.
        close(pipeFds[1]);
        std::string number;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (number.empty())
            throw std::runtime_error("Xvfb gave no display number");
        name_ = ":" + number;
    }
    ~OwnXvfb()
    {
        // SIGTERM rather than SIGKILL lets the server remove its lock file and socket. The wait
        // then collects the child so that no zombie stays.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Empty when the property is missing, has another type than UTF8_STRING, or the window has gone.
// The length 1024 counts 32-bit units, so at most 4096 bytes of a title are read.
std::string TitleOf(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

} // namespace

const std::string& TestDisplay()
{
    // The initializer runs once. The inner static is only constructed when the variable is unset
    // or empty, so a given display never starts an Xvfb, and one that was started outlives this
    // call until the program exits.
    static const std::string display = [] {
        if (const char* given = std::getenv("QUORVA_E2E_DISPLAY"); given && *given)
            return std::string(given);
        static OwnXvfb xvfb;
        return xvfb.Name();
    }();
    return display;
}

ProgramFolder::ProgramFolder()
{
    // Without options copy_file throws if the target exists, so this relies on the folder being
    // new. The library goes beside the program under its own file name.
    std::filesystem::copy_file(QUORVA_BINARY, Program());
    std::filesystem::copy_file(HALVEX_LIBRARY, Path() / std::filesystem::path(HALVEX_LIBRARY).filename());
}

ProgramProcess::ProgramProcess(const std::filesystem::path& program, std::vector<std::string> arguments)
{
    // The child gets this list instead of the tests' own environment, so settings of the machine
    // reach it only through the names passed on below.
    std::vector<std::string> env = {"DISPLAY=" + TestDisplay(), "QT_QPA_PLATFORM=xcb", "HOME=/tmp",
                                    "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    // A sanitized build's program reports by the same options as the tests, and the
    // system bus that a test may point elsewhere is the program's too, as is the tests'
    // runtime folder.
    for (const char* name :
        { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "DBUS_SYSTEM_BUS_ADDRESS", "XDG_RUNTIME_DIR" })
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    // The arrays hold pointers into the strings, so neither env nor arguments may change between
    // here and the spawn.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::vector<char*> argv = { path.data() };
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("the program could not be started");
}

ProgramProcess::~ProgramProcess()
{
    // Once WaitExit has collected the process, the system may give its number to another one,
    // which a kill here would hit.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// The process is looked at before the clock, so even a zero limit gets one look. An end by signal
// is reported as the shell does: SIGKILL, 9, gives 137. The code is handed out once; after that
// there is no child left to wait for, and a further call runs to its limit and gives nullopt.
std::optional<int> ProgramProcess::WaitExit(std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The error handler set here belongs to the whole process, not to this connection, so it also
// covers other connections open at the time.
DisplayConnection::DisplayConnection() : display_(XOpenDisplay(TestDisplay().c_str()))
{
    if (!display_)
        throw std::runtime_error("cannot open the test display " + TestDisplay());
    // A window of the program can go (a menu closing, a program ending) between a look
    // at the window tree and a question about one of its windows. The question then
    // fails and its call reports it; Xlib's own handler would end the test program.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

DisplayConnection::~DisplayConnection()
{
    XCloseDisplay(display_);
}

// Only direct children of the root are looked at. The title is compared before the map state, and
// a window that vanishes in between simply does not match. With several matches the lowest in the
// stacking order is returned.
Window DisplayConnection::WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            if (TitleOf(display_, children[i]) == title && Viewable(children[i]))
                found = children[i];
        }
        if (children)
            XFree(children);
        if (found)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

bool DisplayConnection::Viewable(Window window)
{
    // IsViewable means that the window and all its ancestors are mapped. For a window that no
    // longer exists the query returns 0, which reads as not viewable.
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

Window DisplayConnection::TopmostViewable()
{
    XSync(display_, False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    Window top = 0;
    // XQueryTree lists children from bottom to top, so the loop runs to the end and the last
    // viewable one wins: with A and B viewable and C above them unmapped, the result is B.
    for (unsigned i = 0; i < count; ++i) {
        if (Viewable(children[i]))
            top = children[i];
    }
    if (children)
        XFree(children);
    return top;
}

Window DisplayConnection::FocusWindow()
{
    XSync(display_, False);
    Window focus = 0;
    int revert = 0;
    // The answer need not be a window: X also reports None (0) or PointerRoot (1) here.
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

Window DisplayConnection::CoverScreen()
{
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 240, 320, 0, 0, 0);
    XMapRaised(display_, window);
    XSync(display_, False);
    // Wait until the server shows it before taking the focus.
    for (int i = 0; i < 200 && !Viewable(window); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Focusing a window that is not viewable is a BadMatch error, which the handler set in the
    // constructor would swallow, leaving the focus where it was.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
    return window;
}

void DisplayConnection::Unmap(Window window)
{
    XUnmapWindow(display_, window);
    XSync(display_, False);
    // Up to 200 looks 10 ms apart, so about two seconds; running out of them is not reported.
    for (int i = 0; i < 200 && Viewable(window); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void DisplayConnection::RequestClose(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window. That client decides what to do, so the window may still be there on return; Destroy,
    // in contrast, removes it without asking.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void DisplayConnection::Destroy(Window window)
{
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

// No shell is involved, so spaces and quotes in an argument reach xdotool unchanged. A failed
// start, a nonzero exit code and an end by signal all give false.
bool Xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> args = { "xdotool" };
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = { "DISPLAY=" + TestDisplay(), "PATH=/usr/bin:/bin" };
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

WindowImage DisplayConnection::Grab(Window window)
{
    XSync(display_, False);
    XWindowAttributes attributes {};
    WindowImage image;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return image;
    // This fails for a window that is not viewable or reaches past the screen's edge. The image
    // returned then has no pixels and size 0 by 0, which callers can test for.
    XImage* shot = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!shot)
        return image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // The mask keeps the 24 colour bits. Rows follow each other without padding, as At
        // expects: in a window 240 wide, the point (5, 2) is at index 485.
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(shot, x, y) & 0xFFFFFF));
    }
    XDestroyImage(shot);
    return image;
}

std::optional<WindowImage> DisplayConnection::GrabSettled(Window window, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    WindowImage last = Grab(window);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        WindowImage next = Grab(window);
        // Two failed grabs are equal as well, so empty images must not count as settled. Each grab
        // is compared with the one just before it, and a change of size also counts as a
        // difference.
        if (!next.pixels.empty() && next == last)
            return next;
        last = std::move(next);
    }
    return std::nullopt;
}

Window DisplayConnection::WaitForWindowOver(Window window, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const Window top = TopmostViewable();
        // A moment with no viewable window at all gives 0 and is waited through, not taken for a
        // new window.
        if (top != 0 && top != window)
            return top;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool DisplayConnection::WaitUntilTopmost(Window window, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (TopmostViewable() == window)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string DisplayConnection::Title(Window window)
{
    return TitleOf(display_, window);
}
