// Envelope reading benchmark.
//
// Generates an envelope of about 50 MiB with 19,000 items (at most a fifth of the
// reader's 256 MiB limits on one answer) in a temporary folder (titles
// and descriptions with HTML markup, character references and CDATA sections), then
// measures in separate child processes:
//  - xmllint --noout on the file (wall time of the process, peak memory);
//  - LoadFeedFile on the file against a titles list without a window (wall time of
//    the call inside the child, peak memory of the child).
// Each measurement is the best of a few runs. Prints the figures and the ratios
// against the goals: load time within 2 x xmllint's, peak memory within 4 x the file
// size. The exit status is 1 when a goal is missed.
//
//   bench_feed [items]        the benchmark (default 19000 items)
//   bench_feed --load FILE    (internal) one load, figures on standard output
//   bench_feed --generate FILE [items]   only writes the envelope, for profiling

#include "feed/feedfile.h"
#include "feed/rssitem.h"
#include "feed/titles.h"
#include "platform/boxes.h"

#include "bench_support.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::CpuSeconds;
using bench::Executable;
using bench::GenerateEnvelope;
using bench::RunChild;

namespace {

// About 50 MiB of envelope: each of the reader's limits on one answer (256 MiB) is at
// least five times the largest envelope measured.
constexpr int kDefaultItems = 19000;

constexpr int kRuns = 5;
constexpr double kTimeGoal = 2.0;
constexpr double kMemoryGoal = 4.0;

class BenchTitles : public TitlesView {
public:
    int TitleCount() const override { return static_cast<int>(items_.size()); }
    const TMyRSSitem& TitleItem(int index) const override { return *items_.at(index); }
    void AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item) override
    {
        textBytes_ += text.size();
        items_.push_back(std::move(item));
    }
    void ClearTitleList() override { items_.clear(); }
    void RepaintTitles() override {}
    std::string MemoText() const override { return memo_; }
    void SetMemoText(const std::string& text) override { memo_ = text; }
    void SetMemoSelStart(int) override {}

private:
    std::vector<std::unique_ptr<TMyRSSitem>> items_;
    std::string memo_;
    size_t textBytes_ = 0;
};

int LoadOnce(const std::string& path)
{
    int boxes = 0;
    platform::SetBoxHook([&boxes](const platform::BoxRequest&) {
        ++boxes;
        return platform::BoxAnswer{};
    });
    BenchTitles titles;
    int32_t plainSize = 0;
    rusage before {};
    rusage after {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = LoadFeedFile(titles, path, plainSize);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.6f %.6f %d %d %d\n", seconds, CpuSeconds(after) - CpuSeconds(before),
                titles.TitleCount(), static_cast<int>(plainSize), boxes);
    return ok && boxes == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0)
        return LoadOnce(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--generate") == 0) {
        GenerateEnvelope(argv[2], argc == 4 ? std::atoi(argv[3]) : kDefaultItems);
        return 0;
    }

    const int items = argc > 1 ? std::atoi(argv[1]) : kDefaultItems;
    if (items <= 0) {
        std::fprintf(stderr, "usage: %s [items]\n", argv[0]);
        return 2;
    }

    std::string pattern = (fs::temp_directory_path() / "quorva-bench-feed-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path dir = pattern;
    const fs::path file = dir / "envelope.xml";
    int exitCode = 0;
    try {
        const uintmax_t size = GenerateEnvelope(file, items);
        const double sizeMiB = static_cast<double>(size) / (1024.0 * 1024.0);

        // xmllint and the load take turns, so that a busy moment of the machine
        // weighs on both; each figure is the best of its runs.
        std::optional<ChildRun> lint;
        double loadSeconds = 0;
        double loadCpu = 0;
        long loadPeakKiB = 0;
        int listed = 0;
        int plainSize = 0;
        for (int i = 0; i < kRuns; ++i) {
            ChildRun run = RunChild({"xmllint", "--noout", file.string()}, false);
            if (run.status != 0)
                throw std::runtime_error("xmllint failed on the generated envelope");
            if (!lint)
                lint = run;
            lint->wallSeconds = std::min(lint->wallSeconds, run.wallSeconds);
            lint->cpuSeconds = std::min(lint->cpuSeconds, run.cpuSeconds);
            lint->peakKiB = std::max(lint->peakKiB, run.peakKiB);

            ChildRun load = RunChild({Executable(), "--load", file.string()}, true);
            if (load.status != 0)
                throw std::runtime_error("LoadFeedFile failed on the generated envelope: " + load.output);
            std::istringstream figures(load.output);
            double seconds = 0;
            double cpu = 0;
            int boxes = 0;
            figures >> seconds >> cpu >> listed >> plainSize >> boxes;
            loadSeconds = i == 0 ? seconds : std::min(loadSeconds, seconds);
            loadCpu = i == 0 ? cpu : std::min(loadCpu, cpu);
            loadPeakKiB = std::max(loadPeakKiB, load.peakKiB);
        }

        const double timeRatio = loadSeconds / lint->wallSeconds;
        const double memoryRatio = static_cast<double>(loadPeakKiB) * 1024.0 / static_cast<double>(size);
        const double cpuRatio = loadCpu / lint->cpuSeconds;
        const bool timeOk = timeRatio <= kTimeGoal;
        const bool memoryOk = memoryRatio <= kMemoryGoal;

        std::printf("envelope size:              %.1f MiB (%ju bytes)\n", sizeMiB, size);
        std::printf("items generated:            %d\n", items);
        std::printf("items listed:               %d\n", listed);
        std::printf("originalSize read:          %d\n", plainSize);
        std::printf("xmllint --noout wall time:  %.3f s (best of %d)\n", lint->wallSeconds, kRuns);
        std::printf("xmllint --noout CPU time:   %.3f s\n", lint->cpuSeconds);
        std::printf("xmllint peak memory:        %.1f MiB\n", lint->peakKiB / 1024.0);
        std::printf("LoadFeedFile wall time:     %.3f s (best of %d)\n", loadSeconds, kRuns);
        std::printf("LoadFeedFile CPU time:      %.3f s\n", loadCpu);
        std::printf("LoadFeedFile peak memory:   %.1f MiB (whole child process)\n", loadPeakKiB / 1024.0);
        std::printf("time ratio load/xmllint:    %.2f (goal <= %.1f) %s\n", timeRatio, kTimeGoal,
                    timeOk ? "PASS" : "MISS");
        std::printf("CPU ratio load/xmllint:     %.2f (for information)\n", cpuRatio);
        std::printf("memory ratio peak/file:     %.2f (goal <= %.1f) %s\n", memoryRatio, kMemoryGoal,
                    memoryOk ? "PASS" : "MISS");
        if (listed != items) {
            std::printf("listed items differ from generated items\n");
            exitCode = 1;
        }
        if (!timeOk || !memoryOk)
            exitCode = 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_feed: %s\n", failure.what());
        exitCode = 2;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return exitCode;
}
