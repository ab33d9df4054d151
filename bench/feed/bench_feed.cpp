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
// size.
// Then the largest envelopes that a download lets through (about 245 MiB unpacked, just
// under the limit on unpacked text): 13 items whose titles and descriptions are each
// just under libxml2's 10,000,000 bytes for one text, once all plain text and once all
// dense markup. Goal: the load's peak memory within 3 x the envelope's size. The exit
// status is 1 when a goal is missed.
//
//   bench_feed [items]        the benchmark (default 19000 items)
//   bench_feed --load FILE    (internal) one load, figures on standard output
//   bench_feed --generate FILE [items]   only writes the envelope, for profiling
//   bench_feed --generate-largest FILE plain|markup   only writes a largest envelope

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
#include <fstream>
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

constexpr int kLargestRuns = 3;
constexpr double kLargestMemoryGoal = 3.0;
constexpr int kLargestItems = 13;
// Bytes of each title and description as written; libxml2 takes at most 10,000,000
// for one text.
constexpr std::size_t kLargestValue = 9'900'000;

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

// The figures of one load in a child process (see LoadOnce).
struct LoadRun {
    double seconds = 0;
    double cpu = 0;
    int listed = 0;
    int plainSize = 0;
    long peakKiB = 0;
};

LoadRun LoadInChild(const fs::path& file)
{
    const ChildRun child = RunChild({Executable(), "--load", file.string()}, true);
    if (child.status != 0)
        throw std::runtime_error("LoadFeedFile failed on " + file.filename().string() + ": " + child.output);
    LoadRun run;
    std::istringstream figures(child.output);
    figures >> run.seconds >> run.cpu >> run.listed >> run.plainSize;
    run.peakKiB = child.peakKiB;
    return run;
}

enum class LargestKind { Plain, Markup };

// One value of the largest envelope as the XML text writes it: words and blanks, one
// text run for the reduction to keep whole; or markup as dense as text can carry it
// ("<b>x" over and over) in a CDATA section, the tokenizer's most nodes per byte.
std::string LargeValue(bench::Random& rng, LargestKind kind)
{
    if (kind == LargestKind::Markup) {
        std::string text = "<![CDATA[";
        text.reserve(kLargestValue);
        while (text.size() + 4 + 3 <= kLargestValue)
            text += "<b>x";
        return text + "]]>";
    }
    std::string text;
    text.reserve(kLargestValue);
    while (true) {
        const std::string sentence = bench::Sentence(rng, 16) + ". ";
        if (text.size() + sentence.size() > kLargestValue)
            return text;
        text += sentence;
    }
}

// The largest envelope the limits let through, every value of one kind; returns its
// size in bytes.
uintmax_t GenerateLargestEnvelope(const fs::path& path, LargestKind kind)
{
    std::ofstream out(path, std::ios::binary);
    bench::Random rng;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorva>\n<originalSize>" << 987654321
        << "</originalSize>\n<rss version=\"2.0\">\n<channel>\n";
    for (int i = 0; i < kLargestItems; ++i) {
        out << "<item>\n<title>" << LargeValue(rng, kind) << "</title>\n";
        out << "<description>" << LargeValue(rng, kind) << "</description>\n</item>\n";
    }
    out << "</channel>\n</rss>\n</Quorva>\n";
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return fs::file_size(path);
}

// Loads the largest envelope of that kind in child processes and prints its figures;
// false when a goal is missed.
bool MeasureLargest(const fs::path& dir, LargestKind kind)
{
    const char* name = kind == LargestKind::Plain ? "plain text" : "dense markup";
    const fs::path largest = dir / "largest.xml";
    const uintmax_t size = GenerateLargestEnvelope(largest, kind);
    long peakKiB = 0;
    double bestSeconds = 0;
    int listed = 0;
    for (int i = 0; i < kLargestRuns; ++i) {
        const LoadRun load = LoadInChild(largest);
        listed = load.listed;
        bestSeconds = i == 0 ? load.seconds : std::min(bestSeconds, load.seconds);
        peakKiB = std::max(peakKiB, load.peakKiB);
    }
    fs::remove(largest);
    const double ratio = static_cast<double>(peakKiB) * 1024.0 / static_cast<double>(size);
    const bool ok = ratio <= kLargestMemoryGoal && listed == kLargestItems;
    std::printf("largest envelope, %-12s %.1f MiB (%d items, title and description %.1f MB each)\n", name,
                static_cast<double>(size) / (1024.0 * 1024.0), kLargestItems, static_cast<double>(kLargestValue) / 1e6);
    std::printf("  items listed:             %d\n", listed);
    std::printf("  LoadFeedFile wall time:   %.3f s (best of %d)\n", bestSeconds, kLargestRuns);
    std::printf("  LoadFeedFile peak memory: %.1f MiB (whole child process)\n", peakKiB / 1024.0);
    std::printf("  memory ratio peak/file:   %.2f (goal <= %.1f) %s\n", ratio, kLargestMemoryGoal,
                ratio <= kLargestMemoryGoal ? "PASS" : "MISS");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0)
        return LoadOnce(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--generate-largest") == 0) {
        GenerateLargestEnvelope(argv[2], std::strcmp(argv[3], "markup") == 0 ? LargestKind::Markup
                                                                             : LargestKind::Plain);
        return 0;
    }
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

            const LoadRun load = LoadInChild(file);
            listed = load.listed;
            plainSize = load.plainSize;
            loadSeconds = i == 0 ? load.seconds : std::min(loadSeconds, load.seconds);
            loadCpu = i == 0 ? load.cpu : std::min(loadCpu, load.cpu);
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
        fs::remove(file);

        // The largest envelopes: their peaks against their sizes.
        for (const LargestKind kind : {LargestKind::Plain, LargestKind::Markup}) {
            if (!MeasureLargest(dir, kind))
                exitCode = 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_feed: %s\n", failure.what());
        exitCode = 2;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return exitCode;
}
