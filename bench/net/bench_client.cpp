// HTTP client benchmark.
//
// Serves a body of 50 MB (bytes that do not compress) from the test compression
// service, run as a process of its own on loopback, once with a Content-Length and once
// in chunks, and fetches it with the client in the Qt event loop. The body's pieces are
// counted and checked, not kept, so the memory figure is the client's own. Prints, for
// each framing, the best of a few runs: the time from the request to the end, the
// throughput, the longest gap between the ticks of a 10 ms timer while the body
// arrives, and the growth of the peak resident memory. Then a service that sends the
// body again and again without end, against the reader's limit of 256 MiB: the time
// until the client ends it with its error, and the same gap and memory figures. Goals:
// the longest gap within 100 ms, the memory growth within 32 MB. The exit status is 1
// when a goal is missed.
//
//   bench_client [megabytes]   (default 50)

#include "net/httpclient.h"
#include "service_process.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <zlib.h>

namespace {

constexpr int kRuns = 3;
constexpr double kGapGoalMs = 100.0;
constexpr double kMemoryGoalMb = 32.0;
// The reader's limit on one answer's body (feed::kMaxReceivedBytes).
constexpr uint64_t kBodyLimit = uint64_t { 256 } << 20;

using Clock = std::chrono::steady_clock;

double PeakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Figures {
    double seconds = 0;
    double longestGapMs = 0;
    size_t bytes = 0;
    uLong crc = 0;
    bool ok = false;
    std::string error; // the error event's message
};

Figures Fetch(const std::string& url, uint64_t limit = std::numeric_limits<uint64_t>::max())
{
    net::THTTPClient client;
    client.SetMaxBodyBytes(limit);
    const net::UrlParts parts = net::SplitUrl(url);
    client.SetHost(parts.host);
    client.SetPort(parts.port);
    client.SetURI(parts.uri);

    Figures figures;
    figures.crc = crc32(0, nullptr, 0);
    QEventLoop loop;
    bool receiving = false;
    Clock::time_point lastTick;
    client.SetOnInput([&](net::THTTPClient&, const char* data, std::size_t size) {
        receiving = true;
        figures.bytes += size;
        figures.crc = crc32(figures.crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
        return size;
    });
    client.SetOnDoneInput([&](net::THTTPClient& c) {
        figures.ok = true;
        c.Disconnect();
        loop.quit();
    });
    client.SetOnError([&](const std::string& message, net::THTTPClient&) {
        figures.error = message;
        loop.quit();
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (receiving)
            figures.longestGapMs = std::max(
                figures.longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    ticker.start(10);
    lastTick = Clock::now();
    const Clock::time_point start = Clock::now();
    client.SendRequest();
    loop.exec();
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const size_t size = megabytes << 20;

    const testing_support::TempDir dir("quorva-bench-client");
    // Written in steps, so that the body never stands whole in this process's memory.
    uLong expected = crc32(0, nullptr, 0);
    {
        std::ofstream out(dir.File("body"), std::ios::binary);
        std::string step(1 << 20, '\0');
        uint32_t x = 2463534242u;
        for (size_t written = 0; written < size; written += step.size()) {
            for (char& c : step) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x);
            }
            expected = crc32(
                expected, reinterpret_cast<const Bytef*>(step.data()), static_cast<uInt>(step.size()));
            out.write(step.data(), static_cast<std::streamsize>(step.size()));
        }
    }

    bool goalsMet = true;
    std::printf("HTTP client, %zu MB body on loopback, best of %d runs\n", megabytes, kRuns);
    for (const char* mode : { "content-length", "chunked" }) {
        testing_support::ServiceProcess service({ "--mode", mode, "--body", "big", dir.File("body") });
        const double baseline = PeakRssMb();
        Figures best;
        best.seconds = 1e9;
        double worstGap = 0;
        for (int run = 0; run < kRuns; ++run) {
            const Figures figures = Fetch(service.BaseUrl() + "core.php?big");
            if (!figures.ok || figures.bytes != size || figures.crc != expected) {
                std::printf(
                    "  %-15s FAILED: %zu bytes received %s\n", mode, figures.bytes, figures.error.c_str());
                goalsMet = false;
                break;
            }
            worstGap = std::max(worstGap, figures.longestGapMs);
            if (figures.seconds < best.seconds)
                best = figures;
        }
        const double growth = PeakRssMb() - baseline;
        std::printf("  %-15s %.3f s  %.0f MB/s  longest tick gap %.1f ms (goal %.0f)  peak memory +%.1f MB "
                    "(goal %.0f)\n",
            mode, best.seconds, static_cast<double>(size) / (1 << 20) / best.seconds, worstGap, kGapGoalMs,
            growth, kMemoryGoalMb);
        goalsMet = goalsMet && worstGap <= kGapGoalMs && growth <= kMemoryGoalMb;
    }

    {
        testing_support::ServiceProcess service({ "--mode", "endless", "--body", "big", dir.File("body") });
        const double baseline = PeakRssMb();
        const Figures figures = Fetch(service.BaseUrl() + "core.php?big", kBodyLimit);
        const double growth = PeakRssMb() - baseline;
        const bool ended
            = figures.error == "The answer is larger than 256 MiB" && figures.bytes <= kBodyLimit;
        if (ended)
            std::printf("  %-15s ended after %.0f MB in %.3f s  longest tick gap %.1f ms (goal %.0f)  peak "
                        "memory +%.1f MB (goal %.0f)\n",
                "endless", static_cast<double>(figures.bytes) / (1 << 20), figures.seconds,
                figures.longestGapMs, kGapGoalMs, growth, kMemoryGoalMb);
        else
            std::printf(
                "  %-15s FAILED: %zu bytes received %s\n", "endless", figures.bytes, figures.error.c_str());
        goalsMet = goalsMet && ended && figures.longestGapMs <= kGapGoalMs && growth <= kMemoryGoalMb;
    }
    std::printf("%s\n", goalsMet ? "goals met" : "GOAL MISSED");
    return goalsMet ? 0 : 1;
}
