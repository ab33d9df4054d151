// OPML import benchmark.
//
// Generates OPML files of 1,000 and 2,000 feed outlines (names of Latin and other
// scripts, some in categories) in a temporary folder and imports each into a new
// settings file there, as the menu command does: one atomic whole-file write of the
// settings file per accepted outline. Each figure is the best of a few runs. Prints
// both times and their ratio against the goal: the 2,000-feed import within 2.5 x the
// 1,000-feed one. The exit status is 1 when the goal is missed.
//
//   bench_opml [feeds]   the benchmark with feeds and twice as many (default 1000)

#include "settings/inifile.h"
#include "settings/opml.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;
constexpr double kRatioGoal = 2.5;

void WriteOpml(const fs::path& path, int feeds)
{
    static const char* const kScripts[] = { "Notizie", "Новости", "Ειδήσεις", "ニュース", "Café" };
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml "
           "version=\"1.0\"><head><title>bench</title></head><body>\n";
    for (int i = 0; i < feeds; ++i) {
        if (i % 50 == 0)
            out << (i ? "</outline>\n" : "") << "<outline text=\"Category " << i / 50 << "\">\n";
        out << "  <outline text=\"" << kScripts[i % 5] << ' ' << i
            << "\" type=\"rss\" xmlUrl=\"http://feeds.example/" << i << "/rss.xml?lang=it&amp;n=" << i
            << "\"/>\n";
    }
    out << "</outline>\n</body></opml>\n";
}

// Seconds of one import of the file into a new settings file.
double ImportSeconds(const fs::path& opml, const fs::path& folder, int expected)
{
    const fs::path settings = folder / "Quorva.ini";
    fs::remove(settings);
    int32_t count = 0;
    std::size_t listed = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::string result = ImportOpmlFeeds(opml.string(), settings.string(), count,
        [&](const std::vector<std::string>& names) { listed = names.size(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.empty() || count != expected || listed != static_cast<std::size_t>(expected)) {
        std::fprintf(stderr, "import of %s gave \"%s\", %d written, %zu listed\n", opml.c_str(),
            result.c_str(), count, listed);
        std::exit(2);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int feeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    std::string pattern = (fs::temp_directory_path() / "quorva-bench-opml-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder = pattern;
    WriteOpml(folder / "small.opml", feeds);
    WriteOpml(folder / "large.opml", 2 * feeds);

    // The runs alternate, so that a slow spell of the disk weighs on both sizes alike.
    double small = 1e9;
    double large = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        small = std::min(small, ImportSeconds(folder / "small.opml", folder, feeds));
        large = std::min(large, ImportSeconds(folder / "large.opml", folder, 2 * feeds));
    }
    const double ratio = large / small;
    std::printf("OPML import, one settings-file write per feed (best of %d, in %s)\n", kRuns, folder.c_str());
    std::printf("  %5d feeds: %8.3f s  (%.3f ms per feed)\n", feeds, small, 1000 * small / feeds);
    std::printf("  %5d feeds: %8.3f s  (%.3f ms per feed)\n", 2 * feeds, large, 1000 * large / (2 * feeds));
    std::printf(
        "  ratio %.2f (goal: within %.1f) %s\n", ratio, kRatioGoal, ratio <= kRatioGoal ? "ok" : "MISSED");
    fs::remove_all(folder);
    return ratio <= kRatioGoal ? 0 : 1;
}
