// Speed of the HTML tokenizer on 1 MB and on 10 MB of generated markup, and how
// the time grows between the two. Half of each input is dense markup (tags,
// parameters, comments, short text runs), the other half one long text run full of
// references and runs of blanks, so that work growing faster than the text within
// one run shows in the ratio.

#include "html/htmlparser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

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
    return 0;
}
