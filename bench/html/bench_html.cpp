// Speed of the HTML tokenizer on 1 MB and on 10 MB of generated markup, and how
// the time grows between the two. Half of each input is dense markup (tags,
// parameters, comments, short text runs), the other half one long text run full of
// references and runs of blanks, so that work growing faster than the text within
// one run shows in the ratio.
//
// Then the memory of the nodes on texts dense with tags: each text goes through a
// reduction as the feed item makes it (a new parser, the whole text, a search for
// the last text run from the end), and the bytes the program holds are counted from
// before the parser to the end of the reduction, at their peak and after it, with
// the parser still alive, against the text's size. The goal is 16 times.

#include "html/htmlparser.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// The bytes the program holds on the heap, as malloc counts them, and their peak.
std::size_t gHeld = 0;
std::size_t gPeak = 0;

void* Take(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    gHeld += malloc_usable_size(p);
    gPeak = std::max(gPeak, gHeld);
    return p;
}

void Give(void* p) noexcept
{
    if (p == nullptr)
        return;
    gHeld -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return Take(size);
}
void* operator new[](std::size_t size)
{
    return Take(size);
}
void operator delete(void* p) noexcept
{
    Give(p);
}
void operator delete[](void* p) noexcept
{
    Give(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Give(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Give(p);
}

namespace {

const std::vector<std::string> kMarkup = {
    "<p class=\"lead x\">",
    "</p>",
    "<a href='http://example.org/a?b=1&c=2' target=_blank>",
    "</a>",
    "<br />",
    "<img src = \"x.png\" alt='a > b'>",
    "<!-- note > here -->",
    "<b>",
    "</b>",
    "Caf&eacute; ",
    "&amp;lt;",
    "&#233;",
    "&#x41;",
    "   ",
    "\r\n",
    "word ",
    "&nbsp;",
    "&foo;",
    "AT&T ",
    "&#8217;",
    "\xC3\xA9t\xC3\xA9 ",
    "\xE2\x82\xAC ",
};

const std::vector<std::string> kRunPieces = {
    "Caf&eacute;",
    "   ",
    "&amp;",
    "&#233;",
    "&#xE9;",
    " text ",
    "&quot;",
    "&foo;",
    "&&amp;",
    "&#8217;",
    "\t",
    "\r\n",
    "     ",
    "plain words",
    "&nbsp;&nbsp;",
    "&lt;&gt;",
    "x &amp y",
    "\xC3\xA9",
};

std::string Generate(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string text;
    text.reserve(size + 64);
    std::uniform_int_distribution<std::size_t> markup(0, kMarkup.size() - 1);
    while (text.size() < size / 2)
        text += kMarkup[markup(rng)];
    text += "<div>";
    std::uniform_int_distribution<std::size_t> run(0, kRunPieces.size() - 1);
    while (text.size() < size)
        text += kRunPieces[run(rng)];
    return text;
}

struct Outcome {
    double seconds;
    std::size_t nodes;
    std::size_t checksum;
};

Outcome RunOnce(const std::string& input)
{
    const auto start = std::chrono::steady_clock::now();
    THTMLParser parser;
    parser.Clear();
    parser.Exec(input);
    parser.Finish();
    std::size_t checksum = 0;
    for (const auto& node : parser.Nodes) {
        if (const auto* text = dynamic_cast<const THTMLText*>(node.get()))
            checksum += text->Line.size();
        else if (const auto* tag = dynamic_cast<const THTMLTag*>(node.get()))
            checksum += tag->Params.size();
    }
    const auto stop = std::chrono::steady_clock::now();
    return { std::chrono::duration<double>(stop - start).count(), parser.Nodes.size(), checksum };
}

Outcome Best(const std::string& input, int runs)
{
    Outcome best = RunOnce(input);
    for (int i = 1; i < runs; ++i) {
        const Outcome o = RunOnce(input);
        if (o.seconds < best.seconds)
            best = o;
    }
    return best;
}

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The texts dense with tags: few characters for each node or parameter.
struct DenseCase {
    const char* name;
    std::string text;
};

std::vector<DenseCase> DenseCases()
{
    return {
        { "\"<b>x\" x 2.4 M", Repeat("<b>x", 2'400'000) },
        { "\"<b>\" x 3.3 M", Repeat("<b>", 3'300'000) },
        { "one tag, 2.4 M parameters", "<a" + Repeat(" b", 2'400'000) + ">" },
        { "\"x<>\" x 3.2 M", Repeat("x<>", 3'200'000) },
        { "\"<>\" x 4.8 M", Repeat("<>", 4'800'000) },
        { "\"<b a>x\" x 1.4 M", Repeat("<b a>x", 1'400'000) },
        // Not dense, for comparison: one long run, whose node the reduction makes.
        { "one text run", Repeat("plain words ", 800'000) },
    };
}

void MeasureMemory()
{
    constexpr double kGoal = 16.0;
    std::printf("\nmemory of the nodes (goal: at most %.0f times the text)\n", kGoal);
    for (const DenseCase& c : DenseCases()) {
        const std::size_t before = gHeld;
        gPeak = gHeld;
        auto parser = std::make_unique<THTMLParser>();
        parser->Clear();
        parser->Exec(c.text);
        parser->Finish();
        std::size_t lastLine = 0;
        for (auto it = parser->Nodes.rbegin(); it != parser->Nodes.rend(); ++it) {
            if (const THTMLText* text = it->Text()) {
                lastLine = text->Line.size();
                break;
            }
        }
        const double size = static_cast<double>(c.text.size());
        const double peak = static_cast<double>(gPeak - before) / size;
        const double after = static_cast<double>(gHeld - before) / size;
        std::printf("%-28s %6.2f MB text, %zu nodes, last line %zu: peak %6.2fx, in use after %6.2fx (%s)\n",
            c.name, size / 1e6, parser->Nodes.size(), lastLine, peak, after,
            std::max(peak, after) <= kGoal ? "within" : "ABOVE");
        parser.reset();
    }
}

} // namespace

int main()
{
    constexpr std::size_t kMB = 1024 * 1024;
    constexpr double kLimit = 12.0;

    const std::string small = Generate(1 * kMB, 1);
    const std::string large = Generate(10 * kMB, 1);

    const Outcome a = Best(small, 5);
    const Outcome b = Best(large, 3);
    const double ratio = b.seconds / std::max(a.seconds, 1e-9);

    std::printf(
        "tokenizer  1 MB: %8.2f ms  (%zu nodes, checksum %zu)\n", a.seconds * 1e3, a.nodes, a.checksum);
    std::printf(
        "tokenizer 10 MB: %8.2f ms  (%zu nodes, checksum %zu)\n", b.seconds * 1e3, b.nodes, b.checksum);
    std::printf("ratio 10MB/1MB: %.2f (%s %.0f)\n", ratio, ratio <= kLimit ? "within" : "ABOVE", kLimit);

    MeasureMemory();
    return 0;
}
