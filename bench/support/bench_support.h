/*
 * Builds a synthetic feed on disk and runs programs as children whose cost is taken from the
 * kernel's accounting. The feed's text comes from a small word list, picked by a generator that
 * starts from the same seed for each file, so repeated runs of one build with the same item count
 * work on the same bytes. RunChild spawns a program, collects its standard output if asked, reaps
 * it and returns the figures in one ChildRun. Failures to write, start or wait are thrown; a child
 * that itself fails is reported only through its status.
 */
#pragma once
// What the benchmarks share: a generated feed envelope of any size, and child
// processes measured for their wall time, CPU time and peak memory.

#include "escape_xml.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

class Random {
public:
    uint32_t Next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a linear congruential state repeat with short periods, so only the top
        // 31 bits are handed out: 0 to 2147483647.
        return static_cast<uint32_t>(state_ >> 33);
    }
    // The result lies in 0 to n - 1; n must not be zero.
    uint32_t Below(uint32_t n) { return Next() % n; }

private:
    uint64_t state_ = 0x5157u;
};

inline const char* const kWords[] = {
    "notizie",
    "mercato",
    "tempo",
    "sport",
    "governo",
    "citt\xC3\xA0",
    "caf\xC3\xA9",
    "reader",
    "feed",
    "mobile",
    "network",
    "price",
    "kilobyte",
    "update",
    "euro",
    "lavoro",
    "scuola",
    "treno",
    "meteo",
    "cultura",
    "economia",
};

inline std::string Sentence(Random& rng, int words)
{
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        s += kWords[rng.Below(std::size(kWords))];
    }
    return s;
}

// A paragraph of HTML as a feed would carry it, written as raw markup.
inline std::string HtmlParagraph(Random& rng)
{
    std::string p = "<p>" + Sentence(rng, 12) + " <b>" + Sentence(rng, 3) + "</b> ";
    p += "<a href=\"http://example.com/a?id=" + std::to_string(rng.Below(100000)) + "&amp;x=1\">";
    p += Sentence(rng, 4) + "</a> &eacute;t&eacute; &#8211; " + Sentence(rng, 10) + "</p>\n";
    return p;
}

// Writes an envelope of that many items (about 2.5 KB each: titles and descriptions with
// HTML markup, character references and CDATA sections); returns its size in bytes.
inline uintmax_t GenerateEnvelope(const std::filesystem::path& path, int items)
{
    std::ofstream out(path, std::ios::binary);
    Random rng;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorva>\n<originalSize>" << 123456789
        << "</originalSize>\n<rss version=\"2.0\">\n<channel>\n"
        << "<title>Benchmark feed</title>\n<description>generated</description>\n";
    for (int i = 0; i < items; ++i) {
        std::string html;
        // Whole paragraphs are added until the text reaches 2100 bytes, so it usually ends
        // somewhat above that.
        while (html.size() < 2100)
            html += HtmlParagraph(rng);
        out << "<item>\n";
        // Even items have an escaped title and a CDATA description, odd items the reverse, so a
        // parser meets both forms in both elements.
        if (i % 2 == 0) {
            out << "<title>Item " << i << " &amp; " << Sentence(rng, 5) << "</title>\n";
            out << "<description><![CDATA[" << html << "]]></description>\n";
        } else {
            out << "<title><![CDATA[<b>Item " << i << "</b> " << Sentence(rng, 5) << " &amp; co]]></title>\n";
            out << "<description>" << testing_support::EscapeXml(html) << "</description>\n";
        }
        out << "<link>http://example.com/item/" << i << "</link>\n<guid>" << i << "</guid>\n";
        out << "</item>\n";
    }
    out << "</channel>\n</rss>\n</Quorva>\n";
    // Closing flushes the last buffered bytes, so the check below also catches a failure there,
    // and file_size counts the whole file.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return std::filesystem::file_size(path);
}

// User plus system time: 1 s 700000 us and 0 s 600000 us give 1 + 1.3 = 2.3 seconds.
inline double CpuSeconds(const rusage& usage)
{
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    int status = -1;
    std::string output;
};

// Blocks until the child ends. args must hold at least the program's name, which is looked up in
// PATH when it has no slash.
inline ChildRun RunChild(const std::vector<std::string>& args, bool captureOutput)
{
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2] = { -1, -1 };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        if (pipe(pipeFds) != 0)
            throw std::runtime_error("pipe failed");
        // The child performs these actions in the order added, so the write end is duplicated
        // before it is closed.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end open, the read loop below would never see end of file.
    if (captureOutput)
        close(pipeFds[1]);
    if (rc != 0) {
        if (captureOutput)
            close(pipeFds[0]);
        // posix_spawnp returns the error number itself, hence rc rather than errno.
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    // The pipe is drained before the wait: a child with more output than the pipe holds would
    // block in its write and never exit.
    if (captureOutput) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
    }
    int status = 0;
    rusage usage {};
    // wait4 reports the usage of this child, so earlier children do not affect the peak.
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("wait4 failed");
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = CpuSeconds(usage);
    // A death by signal is folded in as shells do: signal 9 gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// The path of the running benchmark, to start it again as a child.
inline std::string Executable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

} // namespace bench
