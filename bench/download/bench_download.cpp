// Download benchmark: from "scarica" to the titles listed.
//
// Generates an envelope of about 50 MiB (19,000 items: at most a fifth of the reader's
// 256 MiB limits on one answer) and its gzip stream, serves the
// stream from the test compression service (a process of its own, on loopback), and
// measures in child processes, taking turns so that a busy moment weighs on both:
//  - the baseline: gzip -dc on the stream, plus xmllint --noout on the envelope;
//  - the reader: the feed-choice form and the titles form (Qt's offscreen platform)
//    fetching the feed through the real HTTP client, from "scarica" until the
//    completion has listed the titles; split into the transfer (request to the body's
//    end) and the completion (unpacking, the offline copy, reading the envelope, the
//    list filled), with the longest gap between the ticks of a 10 ms timer while the
//    body arrives, and the child's peak memory.
// Each time is the best of a few runs. Goals: the whole within 1.5 x the baseline,
// peak memory within 3 x the envelope, the longest tick gap within 100 ms. The exit
// status is 1 when a goal is missed.
//
//   bench_download [items]              the benchmark (default 19000 items)
//   bench_download --fetch URL FOLDER   (internal) one download, figures on stdout
//   bench_download --generate FILE [items]   only writes the envelope, for profiling

#include "bench_support.h"
#include "gzip_bytes.h"
#include "service_process.h"
#include "temp_dir.h"

#include "feed/transfer.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit5.h"
#include "platform/application.h"
#include "platform/boxes.h"
#include "platform/files.h"
#include "settings/paths.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// About 50 MiB of envelope: each of the reader's limits on one answer (256 MiB) is at
// least five times the largest envelope measured.
constexpr int kDefaultItems = 19000;

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr double kTimeGoal = 1.5;
constexpr double kMemoryGoal = 3.0;
constexpr double kGapGoalMs = 100.0;
const char* const kFeedUrl = "http://news.example/big";

// The peak resident memory of this process so far, in KiB. Taken here rather than
// from the parent's wait: a child started by posix_spawn is first counted with the
// parent's memory, which holds the whole envelope.
long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// One download in this process; prints: whole s, transfer s, completion s, longest
// gap ms, titles listed, boxes shown, peak memory KiB.
int FetchOnce(int argc, char** argv, const std::string& baseUrl, const std::string& folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No system bus: bringing up the connection ends at once.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str());
    platform::TApplication application(argc, argv);
    // The offscreen platform's notices would only clutter the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    SetProgramDirectory(folder);
    platform::WriteWholeFile(SettingsFilePath(),
        "[sito]\r\nurl=" + baseUrl + "\r\ncosto=2\r\n\r\n[urls]\r\nGrande=" + kFeedUrl + "\r\n");
    int boxes = 0;
    platform::SetBoxHook([&boxes](const platform::BoxRequest& request) {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", request.text.toStdString().c_str());
        platform::BoxAnswer answer;
        answer.button = platform::IDYES;
        return answer;
    });

    auto form1 = std::make_unique<TForm1>();
    Form1 = form1.get();
    PacketBitmap = std::make_unique<QImage>(32, 32, QImage::Format_RGB32);
    SingleFeedBitmap = std::make_unique<QImage>(32, 14, QImage::Format_RGB32);
    auto form5 = std::make_unique<TForm5>();
    Form5 = form5.get();
    form5->FormCreateEvent();
    auto form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    form2->FormCreateEvent();
    form1->Image2Click(); // the feed choice in front, the first feed selected

    // The completion's start marks the body's end.
    Clock::time_point bodyEnd;
    form2->HTTPClient.SetOnDoneInput([&](net::THTTPClient& socket) {
        bodyEnd = Clock::now();
        platform::Guarded([&] { form2->HTTPClientDoneInput(socket); });
    });

    double longestGapMs = 0;
    Clock::time_point lastTick = Clock::now();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (bodyEnd == Clock::time_point())
            longestGapMs = std::max(longestGapMs, Milliseconds(now - lastTick));
        lastTick = now;
    });
    ticker.start(10);

    const Clock::time_point start = Clock::now();
    lastTick = start;
    form2->Button1Click();
    while (form2->DownloadRunning()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const Clock::time_point end = Clock::now();
    std::printf("%.6f %.6f %.6f %.3f %d %d %ld\n", Milliseconds(end - start) / 1000,
        Milliseconds(bodyEnd - start) / 1000, Milliseconds(end - bodyEnd) / 1000, longestGapMs,
        form5->TitleCount(), boxes, PeakKiB());

    form2.reset(); // frees the feed items while the titles form exists
    Form2 = nullptr;
    form5.reset();
    Form5 = nullptr;
    form1.reset();
    Form1 = nullptr;
    return boxes == 0 ? 0 : 1;
}

struct Best {
    double value = 1e300;
    void Take(double candidate) { value = std::min(value, candidate); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0)
        return FetchOnce(argc, argv, argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--generate") == 0) {
        bench::GenerateEnvelope(argv[2], argc == 4 ? std::atoi(argv[3]) : kDefaultItems);
        return 0;
    }
    const int items = argc > 1 ? std::atoi(argv[1]) : kDefaultItems;
    if (items <= 0) {
        std::fprintf(stderr, "usage: %s [items]\n", argv[0]);
        return 2;
    }

    int exitCode = 0;
    try {
        const testing_support::TempDir dir("quorva-bench-download");
        const std::string envelopePath = dir.File("envelope.xml");
        const std::string gzipPath = dir.File("envelope.xml.gz");
        const uintmax_t size = bench::GenerateEnvelope(envelopePath, items);
        const std::string gzip = testing_support::GzipBytes(platform::ReadWholeFile(envelopePath));
        platform::WriteWholeFile(gzipPath, gzip);
        testing_support::ServiceProcess service({ "--body", kFeedUrl, gzipPath });

        Best gunzip, lint, whole, transfer, completion;
        double worstGapMs = 0;
        long peakKiB = 0;
        int listed = 0;
        for (int run = 0; run < kRuns; ++run) {
            const bench::ChildRun unpacked
                = bench::RunChild({ "sh", "-c", "gzip -dc \"$1\" >/dev/null", "sh", gzipPath }, false);
            const bench::ChildRun linted = bench::RunChild({ "xmllint", "--noout", envelopePath }, false);
            if (unpacked.status != 0 || linted.status != 0)
                throw std::runtime_error("gzip or xmllint failed on the generated envelope");
            gunzip.Take(unpacked.wallSeconds);
            lint.Take(linted.wallSeconds);

            const std::string folder = dir.File("run" + std::to_string(run));
            std::filesystem::create_directory(folder);
            const bench::ChildRun fetched
                = bench::RunChild({ bench::Executable(), "--fetch", service.BaseUrl(), folder }, true);
            if (fetched.status != 0)
                throw std::runtime_error("the download failed: " + fetched.output);
            std::istringstream figures(fetched.output);
            double wholeSeconds = 0, transferSeconds = 0, completionSeconds = 0, gapMs = 0;
            int boxes = 0;
            long childPeakKiB = 0;
            figures >> wholeSeconds >> transferSeconds >> completionSeconds >> gapMs >> listed >> boxes
                >> childPeakKiB;
            whole.Take(wholeSeconds);
            transfer.Take(transferSeconds);
            completion.Take(completionSeconds);
            worstGapMs = std::max(worstGapMs, gapMs);
            peakKiB = std::max(peakKiB, childPeakKiB);
            std::filesystem::remove_all(folder);
        }

        const double baseline = gunzip.value + lint.value;
        const double timeRatio = whole.value / baseline;
        const double memoryRatio = static_cast<double>(peakKiB) * 1024.0 / static_cast<double>(size);
        const bool timeOk = timeRatio <= kTimeGoal;
        const bool memoryOk = memoryRatio <= kMemoryGoal;
        const bool gapOk = worstGapMs <= kGapGoalMs;

        std::printf("envelope:                     %.1f MiB (%ju bytes), %d items\n",
            static_cast<double>(size) / (1 << 20), size, items);
        std::printf("gzip stream:                  %.1f MiB (%zu bytes)\n",
            static_cast<double>(gzip.size()) / (1 << 20), gzip.size());
        std::printf("titles listed:                %d\n", listed);
        std::printf("gzip -dc:                     %.3f s (best of %d)\n", gunzip.value, kRuns);
        std::printf("xmllint --noout:              %.3f s\n", lint.value);
        std::printf("baseline (the two):           %.3f s\n", baseline);
        std::printf("scarica to titles listed:     %.3f s\n", whole.value);
        std::printf("  transfer:                   %.3f s\n", transfer.value);
        std::printf("  completion:                 %.3f s\n", completion.value);
        std::printf("peak memory:                  %.1f MiB (whole child process)\n", peakKiB / 1024.0);
        std::printf("longest tick gap in transfer: %.1f ms (goal <= %.0f) %s\n", worstGapMs, kGapGoalMs,
            gapOk ? "PASS" : "MISS");
        std::printf("time ratio to the baseline:   %.2f (goal <= %.1f) %s\n", timeRatio, kTimeGoal,
            timeOk ? "PASS" : "MISS");
        std::printf("memory ratio peak/envelope:   %.2f (goal <= %.1f) %s\n", memoryRatio, kMemoryGoal,
            memoryOk ? "PASS" : "MISS");
        if (listed != items) {
            std::printf("listed titles differ from generated items\n");
            exitCode = 1;
        }
        if (!timeOk || !memoryOk || !gapOk)
            exitCode = 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_download: %s\n", failure.what());
        exitCode = 2;
    }
    return exitCode;
}
