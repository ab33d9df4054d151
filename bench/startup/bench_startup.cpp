// Start-up benchmark: from the start of the process until its main window is mapped.
//
// Starts an Xvfb of its own (240 x 320, as the end-to-end tests), and in turns, so that
// a busy moment weighs on both, starts
//  - the reader, a copy of the program, its library and its language files in a fresh
//    folder with a settings file of a few feeds, until the main form "Quorva 2.1" is
//    mapped;
//  - a bare Qt Widgets main window with a menu bar (bench_bare_window), until it is
//    mapped.
// Both run with the same environment (QT_QPA_PLATFORM=xcb on the same display) and are
// timed the same way: from just before the process is spawned until the display
// reports the map of a top-level window with the awaited title. Each program is then
// killed, and the next start waits until its window is gone, so that the reader's
// single-instance check never finds an earlier instance. One unmeasured start of each
// warms the caches. The figures are medians; the goal is the reader within 1.3 x the
// bare window. The exit status is 1 when the goal is missed.
//
//   bench_startup [runs]   (default 15 runs of each)

#include "x11_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kGoal = 1.3;
constexpr auto kLimit = 20s;

const char* const kSettings = "[sito]\r\nurl=\r\ncosto=0\r\nlanguage=ITA\r\n\r\n"
                              "[urls]\r\nNotizie=notizie.xml\r\nSport=sport.xml\r\nMeteo=meteo.xml\r\n";

// The next event of the root's children within the deadline; false when none came.
bool NextEvent(Display* display, Clock::time_point deadline, XEvent& event)
{
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms)
            return false;
        pollfd fd { ConnectionNumber(display), POLLIN, 0 };
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

// Starts the program and returns the milliseconds until a top-level window with this
// title is mapped; the program is ended and its window gone on return.
double TimeToMappedWindow(
    DisplayConnection& connection, const std::filesystem::path& program, const std::string& title)
{
    Display* display = connection.Get();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True); // drops what earlier runs left
    const auto start = Clock::now();
    Window shown = 0;
    double milliseconds = 0;
    {
        ProgramProcess process(program);
        const auto deadline = start + kLimit;
        XEvent event {};
        while (!shown) {
            if (!NextEvent(display, deadline, event))
                throw std::runtime_error(program.filename().string() + " showed no window \"" + title + "\"");
            if (event.type == MapNotify && !event.xmap.override_redirect
                && connection.Title(event.xmap.window) == title)
                shown = event.xmap.window;
        }
        milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    } // the process is killed here
    const auto deadline = Clock::now() + kLimit;
    XEvent event {};
    do {
        if (!NextEvent(display, deadline, event))
            throw std::runtime_error("the window of " + program.filename().string() + " stayed");
    } while (!(event.type == DestroyNotify && event.xdestroywindow.window == shown));
    XSelectInput(display, DefaultRootWindow(display), NoEventMask);
    return milliseconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
        // A display of our own, never the one of a test run.
        unsetenv("QUORVA_E2E_DISPLAY");
        ProgramFolder folder;
        std::ofstream(folder.Path() / "Quorva.ini", std::ios::binary) << kSettings;
        // The language files shipped beside the program, as an installed reader has them.
        for (const auto& entry :
            std::filesystem::directory_iterator(std::filesystem::path(QUORVA_BINARY).parent_path()))
            if (entry.path().extension() == ".lng")
                std::filesystem::copy_file(entry.path(), folder.Path() / entry.path().filename());
        const std::filesystem::path bare = BARE_WINDOW_BINARY;
        DisplayConnection display;

        TimeToMappedWindow(display, folder.Program(), "Quorva 2.1");
        TimeToMappedWindow(display, bare, "Bare window");
        std::vector<double> reader;
        std::vector<double> baseline;
        for (int run = 0; run < runs; ++run) {
            reader.push_back(TimeToMappedWindow(display, folder.Program(), "Quorva 2.1"));
            baseline.push_back(TimeToMappedWindow(display, bare, "Bare window"));
        }

        const double readerMs = Median(reader);
        const double bareMs = Median(baseline);
        const double ratio = readerMs / bareMs;
        const bool ok = ratio <= kGoal;
        std::printf(
            "display:                      %s (240 x 320), QT_QPA_PLATFORM=xcb\n", TestDisplay().c_str());
        std::printf("bare Qt main window mapped:   %.1f ms (median of %d)\n", bareMs, runs);
        std::printf("Quorva main form mapped:      %.1f ms (median of %d)\n", readerMs, runs);
        std::printf(
            "ratio to the bare window:     %.2f (goal <= %.1f) %s\n", ratio, kGoal, ok ? "PASS" : "MISS");
        return ok ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_startup: %s\n", failure.what());
        return 2;
    }
}
