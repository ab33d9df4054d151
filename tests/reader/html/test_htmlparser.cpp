/*
 * Checks an HTML tokenizer and its text decoding twice over: against tables of expected results
 * written by hand, and against slow, literal models of the same rules run on generated input.
 * Parser nodes and expected nodes are both rendered to strings of one format, so a failure shows
 * the whole node list. The parser is driven by Exec for each piece of input and Finish at the end,
 * and the same input is fed whole and in pieces, since a cut must not change the nodes. Decoding
 * is tested on single text nodes without the tokenizer, and the entity and character tables it
 * rests on are checked last.
 */
#include "html/htmlparser.h"
#include "platform/codepage.h"

#include <charconv>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds the input to the parser in pieces of random length (0 to maxPiece), then ends it.
void ExecInPieces(THTMLParser& parser, std::string_view input, std::mt19937& rng, std::size_t maxPiece)
{
    // A piece may be empty, which also tests Exec on no input. The last length may run past the
    // end: substr cuts it short and pos then ends the loop. maxPiece must be above 0, or the loop
    // would not end for a non-empty input.
    std::size_t pos = 0;
    while (pos < input.size()) {
        const std::size_t len = std::uniform_int_distribution<std::size_t>(0, maxPiece)(rng);
        parser.Exec(input.substr(pos, len));
        pos += len;
    }
    parser.Finish();
}

// ---------------------------------------------------------------------------------
// Expected nodes, and a readable rendering of the parser's nodes to compare with.

using Params = std::vector<std::pair<std::string, std::string>>;

// One flat form for both kinds of node; params stays empty for a text. It keeps the tables below
// free of parser types.
struct Expected {
    bool tag;
    std::string nameOrLine; // tag name, or decoded line of a text
    std::string raw;
    Params params;
};

Expected Tag(std::string name, std::string raw, Params params = {})
{
    return { true, std::move(name), std::move(raw), std::move(params) };
}
Expected Text(std::string line, std::string raw)
{
    return { false, std::move(line), std::move(raw), {} };
}
// For runs that decoding leaves as they are, where the line equals the raw text.
Expected Text(const std::string& same)
{
    return Text(same, same);
}

// The square brackets make blanks and empty strings visible in a failure message. Parameters
// follow in their order, so a changed order counts as a difference.
std::string Render(const Expected& e)
{
    std::string s = e.tag ? "tag name=[" : "text line=[";
    s += e.nameOrLine + "] raw=[" + e.raw + "]";
    for (const auto& [name, value] : e.params)
        s += " {" + name + "=" + value + "}";
    return s;
}

std::vector<std::string> Render(const std::vector<Expected>& nodes)
{
    std::vector<std::string> out;
    for (const auto& e : nodes)
        out.push_back(Render(e));
    return out;
}

// Turns the parser's nodes into Expected values and renders those, so both sides of a comparison
// go through the same formatting. A node that is neither tag nor text is reported as a failure
// rather than silently skipped.
std::vector<std::string> Render(const THTMLParser& parser)
{
    std::vector<Expected> nodes;
    for (const auto& node : parser.Nodes) {
        if (const auto* tag = dynamic_cast<const THTMLTag*>(node.get())) {
            Params params;
            for (const auto& p : tag->Params)
                params.emplace_back(p->Name, p->Value);
            nodes.push_back(Tag(tag->Name, tag->Raw, params));
        } else if (const auto* text = dynamic_cast<const THTMLText*>(node.get())) {
            nodes.push_back(Text(text->Line, text->Raw));
        } else {
            ADD_FAILURE() << "node of unknown kind";
        }
    }
    return Render(nodes);
}

// Parses the input in one piece with a new parser. Clear is called before anything was fed, so it
// is also shown to do no harm on an empty parser.
std::vector<std::string> Parse(std::string_view input)
{
    THTMLParser parser;
    parser.Clear();
    parser.Exec(input);
    parser.Finish();
    return Render(parser);
}

// Sets the raw text on a node directly, so characters such as "<" reach the decoder without being
// taken as markup. It also checks that decoding leaves Raw as it was given.
std::string Decode(std::string_view raw)
{
    THTMLText text;
    text.SetRaw(raw);
    EXPECT_EQ(text.Raw, raw);
    return text.Line;
}

// ---------------------------------------------------------------------------------
// Whole inputs through the tokenizer.

struct ParseCase {
    // Becomes part of the test's name, so it must be unique within its group and consist of
    // letters, digits and underscores.
    const char* name;
    std::string input;
    std::vector<Expected> nodes;
};

class ParserCases : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParserCases, Nodes)
{
    EXPECT_EQ(Parse(GetParam().input), Render(GetParam().nodes));
}

// Feeding the input in two pieces, split anywhere, gives the same nodes.
TEST_P(ParserCases, SameNodesWhenFedInPieces)
{
    const std::string& input = GetParam().input;
    const auto whole = Render(GetParam().nodes);
    // The cut runs from 0 up to and including the size, so the first and last rounds feed one
    // empty piece. A cut can fall inside a quote, a comment opening or a CR LF pair, and what was
    // collected so far has to survive it.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        THTMLParser parser;
        parser.Exec(std::string_view(input).substr(0, cut));
        parser.Exec(std::string_view(input).substr(cut));
        parser.Finish();
        EXPECT_EQ(Render(parser), whole) << "cut at " << cut;
    }
}

// Some results are easy to misread. In "a < b" the "<" opens a tag that the end of input
// completes; its text starts with a blank, so the name is empty and B is a parameter. In "x<"
// nothing follows the bracket, so no tag is made, whereas "<>" does make one with an empty name. A
// further "<" inside a tag is dropped unless it is in quotes. A run of just CR LF still makes a
// text node, though its decoded line is empty.
INSTANTIATE_TEST_SUITE_P(Markup, ParserCases,
    ::testing::Values(ParseCase { "TextAndTags", "Hello <b>World</b>",
                          { Text("Hello "), Tag("B", "b"), Text("World"), Tag("/B", "/b") } },
        ParseCase { "Empty", "", {} }, ParseCase { "EmptyTag", "<>", { Tag("", "") } },
        ParseCase { "TrailingOpenBracket", "x<", { Text("x") } },
        ParseCase { "LessThanInText", "a < b", { Text("a "), Tag("", " b", { { "B", "" } }) } },
        ParseCase { "GreaterThanInTextIsText", "a>b\"c'", { Text("a>b\"c'") } },
        ParseCase { "LessThanInsideTagDropped", "<a<b>c", { Tag("AB", "ab"), Text("c") } },
        ParseCase { "QuotedGreaterThan", "<a title='x>y'>z",
            { Tag("A", "a title='x>y'", { { "TITLE", "x>y" } }), Text("z") } },
        ParseCase { "DoubleQuotedGreaterThan", "<a title=\"x>y\">z",
            { Tag("A", "a title=\"x>y\"", { { "TITLE", "x>y" } }), Text("z") } },
        ParseCase { "OtherQuoteInsideQuotes", "<a t=\"x'<y\">z",
            { Tag("A", "a t=\"x'<y\"", { { "T", "x'<y" } }), Text("z") } },
        ParseCase { "QuoteNeverClosed", "<img alt='x>text",
            { Tag("IMG", "img alt='x>text", { { "ALT", "'x>text" } }) } },
        ParseCase { "CommentWithGreaterThan", "<!-- a > b -->after",
            { Tag("!--", "!-- a > b --", { { "A", "" }, { ">", "" }, { "B", "" } }), Text("after") } },
        ParseCase { "CommentDropsLessThan", "<!-- a<b -->", { Tag("!--", "!-- ab --", { { "AB", "" } }) } },
        // The quote does not hold the comment open; in the word cutting it still
        // groups what follows it, and the closing "--" is cut off that word.
        ParseCase { "CommentIgnoresQuotes", "<!-- 'x -->y",
            { Tag("!--", "!-- 'x --", { { "'X ", "" } }), Text("y") } },
        ParseCase { "CommentWithoutBlank", "<!--x-->", { Tag("!--X--", "!--x--") } },
        ParseCase { "CommentHide", "<!-- hide //-->", { Tag("!--", "!-- hide //--", { { "HIDE", "" } }) } },
        ParseCase {
            "CommentWordLosesDashes", "<!-- text-->", { Tag("!--", "!-- text--", { { "TEXT", "" } }) } },
        ParseCase { "ShortestComment", "<!-->z", { Tag("!--", "!--"), Text("z") } },
        ParseCase { "CommentCutOff", "a<!-- b > c",
            { Text("a"), Tag("!--", "!-- b > c", { { "B", "" }, { ">", "" }, { "C", "" } }) } },
        // "--" words are only special inside comments.
        ParseCase { "DashesOutsideComment", "<a b-- //-->",
            { Tag("A", "a b-- //--", { { "B--", "" }, { "//--", "" } }) } },
        ParseCase { "CrLfInTag", "<br\r\n/>", { Tag("BR", "br\r\n/", { { "/", "" } }) } },
        ParseCase { "LoneLfInTagStays", "<br\n/>", { Tag("BR\n/", "br\n/") } },
        ParseCase { "Parameters", "<a href = 'x y' target=_blank selected>",
            { Tag("A", "a href = 'x y' target=_blank selected",
                { { "HREF", "x y" }, { "TARGET", "_blank" }, { "SELECTED", "" } }) } },
        ParseCase {
            "QuotedWordAfterBlank", "<x a 'b'>", { Tag("X", "x a 'b'", { { "A", "" }, { "'B'", "" } }) } },
        ParseCase { "ClosingQuoteEndsWord", "<x a='1'b=2>",
            { Tag("X", "x a='1'b=2", { { "A", "1" }, { "B", "2" } }) } },
        ParseCase { "NameUpperCasesAsciiOnly", "<\xC3\xA9m>", { Tag("\xC3\xA9M", "\xC3\xA9m") } },
        ParseCase {
            "LineFeedRunIsText", "<p>a</p>\n", { Tag("P", "p"), Text("a"), Tag("/P", "/p"), Text("\n") } },
        ParseCase { "CrLfRunIsEmptyText", "<p>a</p>\r\n",
            { Tag("P", "p"), Text("a"), Tag("/P", "/p"), Text("", "\r\n") } },
        ParseCase { "TextIsDecoded", "<i>Caf&eacute;   &amp; co</i>",
            { Tag("I", "i"), Text("Caf\u00E9 & co", "Caf&eacute;   &amp; co"), Tag("/I", "/i") } }),
    [](const auto& info) { return std::string(info.param.name); });

// Line breaks inside tags, and tags that close before any quote next to ones that
// do not.
INSTANTIATE_TEST_SUITE_P(MoreMarkup, ParserCases,
    ::testing::Values(ParseCase { "CrLfBeforeParameter", "<a\r\nhref='x'>",
                          { Tag("A", "a\r\nhref='x'", { { "HREF", "x" } }) } },
        ParseCase { "CrLfInsideQuotes", "<a t='x\r\ny'>", { Tag("A", "a t='x\r\ny'", { { "T", "x y" } }) } },
        ParseCase { "LoneCrInName", "<a\rb c>", { Tag("A\rB", "a\rb c", { { "C", "" } }) } },
        ParseCase { "PlainAndQuotedTags", "<p>x<a href=\"u\">y</a><br>",
            { Tag("P", "p"), Text("x"), Tag("A", "a href=\"u\"", { { "HREF", "u" } }), Text("y"),
                Tag("/A", "/a"), Tag("BR", "br") } },
        ParseCase {
            "CommentRightAfterText", "x<!--y-->z", { Text("x"), Tag("!--Y--", "!--y--"), Text("z") } },
        ParseCase { "CommentMadeAcrossDroppedLessThan", "<!-<- a -->b",
            { Tag("!--", "!-- a --", { { "A", "" } }), Text("b") } }),
    [](const auto& info) { return std::string(info.param.name); });

// Texts made only of tags and one-character runs, the shapes that put the most
// nodes into the fewest characters.
INSTANTIATE_TEST_SUITE_P(DenseMarkup, ParserCases,
    ::testing::Values(ParseCase { "TagThenCharacter", "<b>x<b>x<b>x",
                          { Tag("B", "b"), Text("x"), Tag("B", "b"), Text("x"), Tag("B", "b"), Text("x") } },
        ParseCase { "BareTags", "<b><b><b>", { Tag("B", "b"), Tag("B", "b"), Tag("B", "b") } },
        ParseCase { "CharacterThenEmptyTag", "x<>x<>x<>",
            { Text("x"), Tag("", ""), Text("x"), Tag("", ""), Text("x"), Tag("", "") } },
        ParseCase { "EmptyTags", "<><><>", { Tag("", ""), Tag("", ""), Tag("", "") } },
        ParseCase { "ManyParameters", "<a b b b b>",
            { Tag("A", "a b b b b", { { "B", "" }, { "B", "" }, { "B", "" }, { "B", "" } }) } },
        ParseCase { "DecodedRunBetweenTags", "<b>&amp;<b>x  y<b>",
            { Tag("B", "b"), Text("&", "&amp;"), Tag("B", "b"), Text("x y", "x  y"), Tag("B", "b") } }),
    [](const auto& info) { return std::string(info.param.name); });

// An entry tells a text run from a tag, and hands out the same node each time it is
// asked, from the front and from the back of the list.
TEST(Parser, EntriesTellTextsFromTagsAndKeepTheirNodes)
{
    // Makes four nodes: a text, a tag with one parameter, a text and an empty tag.
    THTMLParser parser;
    parser.Exec("a&amp;<b c='d'>e<>");
    parser.Finish();
    ASSERT_EQ(parser.Nodes.size(), 4u);

    const THTMLText* first = parser.Nodes[0].Text();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Raw, "a&amp;");
    EXPECT_EQ(first->Line, "a&");
    // Compares addresses, not contents: asking an entry again, by either way, must hand out the
    // same object.
    EXPECT_EQ(parser.Nodes[0].get(), first);
    EXPECT_EQ(parser.Nodes[1].Text(), nullptr);
    const auto* tag = dynamic_cast<const THTMLTag*>(parser.Nodes[1].get());
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->Name, "B");
    ASSERT_EQ(tag->Params.size(), 1u);
    EXPECT_EQ(tag->Params[0]->Value, "d");
    EXPECT_EQ(parser.Nodes[1].get(), tag);

    std::vector<std::string> backwards;
    for (auto it = parser.Nodes.rbegin(); it != parser.Nodes.rend(); ++it) {
        // Text() gives null for a tag, and the other branch relies on that: whatever is not a text
        // is cast to a tag.
        if (const THTMLText* text = it->Text())
            backwards.push_back("text " + text->Raw);
        else
            backwards.push_back("tag " + dynamic_cast<const THTMLTag*>(it->get())->Raw);
    }
    EXPECT_EQ(backwards, (std::vector<std::string> { "tag ", "text e", "tag b c='d'", "text a&amp;" }));
    EXPECT_EQ(parser.Nodes.rbegin()->get(), parser.Nodes[3].get());

    // The node pointers taken above are not used from here on. After Clear the next input starts
    // again at index 0.
    parser.Clear();
    EXPECT_TRUE(parser.Nodes.empty());
    parser.Exec("z");
    parser.Finish();
    ASSERT_EQ(parser.Nodes.size(), 1u);
    EXPECT_EQ(parser.Nodes[0].Text()->Raw, "z");
}

TEST(Parser, ScanningStateBetweenPieces)
{
    struct Case {
        std::string input;
        bool inTag, inQuote, inComment;
        char quoteChar;
        std::string pendingText, pendingTag;
    };
    // The state after Exec and before Finish. In the third row the ">" lies within an open quote
    // and is collected instead of closing the tag. In the fourth the quote is closed, so InQuote
    // is false, yet QuoteChar still holds the last quote seen. In the fifth a quote inside a
    // comment changes neither.
    const Case cases[] = {
        { "ab", false, false, false, ' ', "ab", "" },
        { "ab<x y", true, false, false, ' ', "", "x y" },
        { "<x y='a>", true, true, false, '\'', "", "x y='a>" },
        { "<x y=\"a\"", true, false, false, '"', "", "x y=\"a\"" },
        { "<!-- 'a", true, false, true, ' ', "", "!-- 'a" },
        { "<a>b>", false, false, false, ' ', "b>", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        THTMLParser parser;
        parser.Exec(c.input);
        EXPECT_EQ(parser.InTag, c.inTag);
        EXPECT_EQ(parser.InQuote, c.inQuote);
        EXPECT_EQ(parser.InComment, c.inComment);
        EXPECT_EQ(parser.QuoteChar, c.quoteChar);
        EXPECT_EQ(parser.PendingText, c.pendingText);
        EXPECT_EQ(parser.PendingTag, c.pendingTag);

        // Finish turns what is pending into nodes and puts each scanning field back to its
        // starting value, QuoteChar included.
        parser.Finish();
        EXPECT_FALSE(parser.InTag);
        EXPECT_FALSE(parser.InQuote);
        EXPECT_FALSE(parser.InComment);
        EXPECT_EQ(parser.QuoteChar, ' ');
        EXPECT_TRUE(parser.PendingText.empty());
        EXPECT_TRUE(parser.PendingTag.empty());
    }
}

TEST(Parser, NodesStayAfterFinishAndNextInputAppends)
{
    THTMLParser parser;
    parser.Exec("one<b");
    // Completes the open tag "b" although no ">" came. Without that reset the following "two"
    // would be collected as part of the tag.
    parser.Finish();
    parser.Exec("two");
    parser.Finish();
    EXPECT_EQ(Render(parser), Render({ Text("one"), Tag("B", "b"), Text("two") }));
}

TEST(Parser, ClearFreesNodesAndKeepsScanningState)
{
    THTMLParser parser;
    parser.Exec("x<a 'q");
    // The text "x" became a node as soon as the "<" was read; the unfinished tag is not one yet.
    ASSERT_EQ(parser.Nodes.size(), 1u);
    // Clear removes the nodes but not the tag being read, so the next piece goes on inside the
    // quote: "a 'q" and "'" give the raw text "a 'q'". The quoted word has no "=", so it is a
    // parameter name and keeps its quotes.
    parser.Clear();
    EXPECT_TRUE(parser.Nodes.empty());
    EXPECT_TRUE(parser.InTag);
    EXPECT_TRUE(parser.InQuote);
    EXPECT_EQ(parser.PendingTag, "a 'q");
    parser.Exec("'>y");
    parser.Finish();
    EXPECT_EQ(Render(parser), Render({ Tag("A", "a 'q'", { { "'Q'", "" } }), Text("y") }));
}

TEST(Parser, ResetDropsWhatIsBeingCollected)
{
    THTMLParser parser;
    parser.Exec("a<b>c<!-- d");
    // Reset is the counterpart of Clear: it drops the half-read comment and keeps the nodes. "c"
    // survives because the "<" of the comment had already ended its run.
    parser.Reset();
    EXPECT_FALSE(parser.InTag);
    EXPECT_FALSE(parser.InComment);
    EXPECT_TRUE(parser.PendingTag.empty());
    parser.Finish();
    EXPECT_EQ(Render(parser), Render({ Text("a"), Tag("B", "b"), Text("c") }));
}

TEST(Parser, AddTextAndAddTagRules)
{
    // Works on the parser's fields directly to reach combinations separately from the scanning.
    // AddText makes a node only outside a tag and with text pending, and otherwise leaves
    // PendingText alone.
    THTMLParser parser;
    parser.AddText(); // nothing pending: no node
    parser.PendingText = "t";
    parser.InTag = true;
    parser.AddText(); // inside a tag: no node
    EXPECT_TRUE(parser.Nodes.empty());
    EXPECT_EQ(parser.PendingText, "t");

    parser.InComment = true;
    parser.AddTag(); // an empty tag text still makes a tag
    EXPECT_FALSE(parser.InTag);
    EXPECT_FALSE(parser.InComment);
    // AddTag has left the tag state, so the text held back until now is accepted. It therefore
    // comes after the tag, although it was pending first.
    parser.AddText();
    EXPECT_TRUE(parser.PendingText.empty());
    EXPECT_EQ(Render(parser), Render({ Tag("", ""), Text("t") }));
}

// ---------------------------------------------------------------------------------
// Parameters on their own.

TEST(Param, SetRaw)
{
    struct Case {
        std::string raw, name, value;
    };
    // The raw text is split at the first "=", so "a=b=c" gives the value "b=c". The name is
    // upper-cased in its ASCII letters. The value loses one pair of equal outer quotes: "'b'c'"
    // becomes "b'c", while a single quote character or two different ones stay. Without "=" the
    // whole text is the name, quotes included.
    const Case cases[] = {
        { "a=b", "A", "b" },
        { "Href='x y'", "HREF", "x y" },
        { "t=\"q\"", "T", "q" },
        { "a=\"b'", "A", "\"b'" },
        { "a='", "A", "'" },
        { "a=''", "A", "" },
        { "a='b'c'", "A", "b'c" },
        { "a=b=c", "A", "b=c" },
        { "Selected", "SELECTED", "" },
        { "=x", "", "x" },
        { "a=", "A", "" },
        { "\xC3\xA9t=1", "\xC3\xA9T", "1" },
        { "'b'", "'B'", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        THTMLParam p;
        p.SetRaw(c.raw);
        EXPECT_EQ(p.Raw, c.raw);
        EXPECT_EQ(p.Name, c.name);
        EXPECT_EQ(p.Value, c.value);
    }
}

// ---------------------------------------------------------------------------------
// Decoding of text runs.

struct DecodeCase {
    std::string raw;
    std::string line;
};

class TextDecoding : public ::testing::TestWithParam<DecodeCase> { };

// Declared ahead because the table test uses it; the definition stands further down with the
// generated texts.
std::string SlowLine(std::string_view raw);

TEST_P(TextDecoding, Line)
{
    // Each table row is checked against the decoder and against the slow model, so the model is
    // itself tied to results written by hand before it judges generated texts.
    EXPECT_EQ(Decode(GetParam().raw), GetParam().line);
    // The literal form used below for generated texts agrees with the table too.
    EXPECT_EQ(SlowLine(GetParam().raw), GetParam().line);
}

// CR LF pairs are removed only at the very start: " \r\nText" keeps its pair because a blank comes
// first. Runs of spaces shrink to one, tabs do not. The reference &nbsp; gives an ordinary space,
// while a no-break space already in the text stays one. In "a  &nbsp;  b" the runs shrink first
// and the reference then adds a blank, which leaves three.
INSTANTIATE_TEST_SUITE_P(Blanks, TextDecoding,
    ::testing::Values(DecodeCase { "\r\n\r\nText", "Text" }, DecodeCase { " \r\nText", " \r\nText" },
        DecodeCase { "\r\r\nx", "\r\r\nx" }, DecodeCase { "\n\r\nx", "\n\r\nx" },
        DecodeCase { "a\r\nb", "a\r\nb" }, DecodeCase { "\r\n", "" }, DecodeCase { "\r\n\r", "\r" },
        DecodeCase { "a    b", "a b" }, DecodeCase { "  a  ", " a " }, DecodeCase { "\t\t", "\t\t" },
        DecodeCase { "a \xC2\xA0 b", "a \xC2\xA0 b" },
        // Blanks made by references come after the collapsing.
        DecodeCase { "&nbsp;&nbsp;x", "  x" }, DecodeCase { "a  &nbsp;  b", "a   b" },
        DecodeCase { "&#32;&#32;", "  " }));

// Values below 32 and 160 decode to a space. A blank that ends a reference is kept, so "&#65 b"
// gives "A b". In "&am&amp;p;" the second "&" abandons "&am" as plain text, "&amp;" then becomes
// "&", and the "p;" after it is not joined to that new character.
INSTANTIATE_TEST_SUITE_P(Decoded, TextDecoding,
    ::testing::Values(DecodeCase { "Caf&eacute;", "Caf\u00E9" }, DecodeCase { "&#65;&#x42;", "AB" },
        DecodeCase { "&#65;&#X42;", "AB" }, DecodeCase { "&#xe9;", "\u00E9" },
        DecodeCase { "&#XE9;", "\u00E9" }, DecodeCase { "&#x0A;", " " },
        DecodeCase { "&quot;&lt;&gt;&amp;", "\"<>&" }, DecodeCase { "&yuml;&AElig;", "\u00FF\u00C6" },
        DecodeCase { "&#9;", " " }, DecodeCase { "&#0;", " " }, DecodeCase { "&#160;", " " },
        DecodeCase { "&#255;", "\u00FF" }, DecodeCase { "&#000;", " " },
        // Values are bytes of the code page, not code points.
        DecodeCase { "&#150;", "\u2013" }, DecodeCase { "&#128;", "\u20AC" },
        DecodeCase { "&#x81;", "\xC2\x81" },
        // No cascade: a byte a reference made is not looked at again.
        DecodeCase { "&amp;lt;", "&lt;" }, DecodeCase { "&#38;#38;", "&#38;" },
        DecodeCase { "&amp;amp;", "&amp;" },
        // Ended by a blank or by the end of the text.
        DecodeCase { "x &amp y", "x & y" }, DecodeCase { "&#65 b", "A b" }, DecodeCase { "x&#65", "xA" },
        DecodeCase { "&amp", "&" }, DecodeCase { "&eacute", "\u00E9" },
        // A new "&" abandons the reference in progress.
        DecodeCase { "&foo;&amp;", "&foo;&" }, DecodeCase { "&&amp;", "&&" }, DecodeCase { "&a&amp;", "&a&" },
        DecodeCase { "&am&amp;p;", "&am&p;" }, DecodeCase { "&#6&#65;", "&#6A" },
        DecodeCase { "&#&#x41", "&#A" }));

// Names are compared with their case, so "&AMP;" is no reference. A number may have at most three
// characters, a leading x counted: "&#xe9;" fits, "&#0233;" and "&#x2019;" do not. A line feed
// does not end a reference but becomes part of its name. The row "&amp x" does change, because a
// blank ends a reference as well as ";" does.
INSTANTIATE_TEST_SUITE_P(Unchanged, TextDecoding,
    ::testing::Values(DecodeCase { "AT&T", "AT&T" }, DecodeCase { "&AMP;", "&AMP;" },
        DecodeCase { "&foo;", "&foo;" }, DecodeCase { "&#8217;", "&#8217;" },
        DecodeCase { "&#x2019;", "&#x2019;" }, DecodeCase { "&#0233;", "&#0233;" },
        DecodeCase { "&#ab;", "&#ab;" }, DecodeCase { "&#x;", "&#x;" }, DecodeCase { "&#X", "&#X" },
        DecodeCase { "a&#;b", "a&#;b" }, DecodeCase { "&euro;", "&euro;" },
        DecodeCase { "&mdash;", "&mdash;" }, DecodeCase { "&rsquo;", "&rsquo;" },
        DecodeCase { "&hellip;", "&hellip;" }, DecodeCase { "&apos;", "&apos;" }, DecodeCase { "&", "&" },
        DecodeCase { "&;", "&;" }, DecodeCase { "&#", "&#" }, DecodeCase { "a & b", "a & b" },
        DecodeCase { "&amp x", "& x" }, DecodeCase { "&am p;", "&am p;" },
        DecodeCase { "&amp\n;", "&amp\n;" },
        // Three-digit values above 255 stay as written.
        DecodeCase { "&#256;", "&#256;" }, DecodeCase { "&#999;x", "&#999;x" },
        // Only plain digits convert: no sign, no blank, no other prefix.
        DecodeCase { "&#+65;", "&#+65;" }, DecodeCase { "&#-1;", "&#-1;" }, DecodeCase { "&#x-1;", "&#x-1;" },
        DecodeCase { "&# 65;", "&# 65;" }, DecodeCase { "&#0x4;", "&#0x4;" },
        DecodeCase { "&#xg;", "&#xg;" }));

// The text passes through the code page: a character it lacks becomes one "?", and so does a byte
// that is not valid UTF-8, as in "a\xE9z". The euro sign is in the code page and survives.
INSTANTIATE_TEST_SUITE_P(CodePage, TextDecoding,
    ::testing::Values(DecodeCase { "Caf\u00E9 \u20AC", "Caf\u00E9 \u20AC" },
        DecodeCase { "\u65E5\u672C &eacute;", "?? \u00E9" }, DecodeCase { "a\xE9z", "a?z" }));

// The shortest references for the bytes whose UTF-8 forms are longest, also at the
// very end of the text and close behind one another.
INSTANTIATE_TEST_SUITE_P(ShortestReferences, TextDecoding,
    ::testing::Values(DecodeCase { "&#128", "\u20AC" }, DecodeCase { "&#x80", "\u20AC" },
        DecodeCase { "&#x9F &#x80", "\u0178 \u20AC" }, DecodeCase { "&not", "\u00AC" },
        DecodeCase { "&not &not;x", "\u00AC \u00ACx" }, DecodeCase { "&lt &gt", "< >" },
        DecodeCase { "\u00E9&#150;\u00E9", "\u00E9\u2013\u00E9" }, DecodeCase { "&#9 &#9", "   " }));

// References against characters beyond ASCII, line breaks and blanks: a reference
// without its ";" runs on into the character after it (which the code page may
// already have made "?"), and the result is worked out on the code page's bytes.
INSTANTIATE_TEST_SUITE_P(NextToOtherCharacters, TextDecoding,
    ::testing::Values(DecodeCase { "&amp\u65E5", "&amp?" }, DecodeCase { "\u65E5&amp;\u65E5", "?&?" },
        DecodeCase { "&#65\u65E5", "&#65?" }, DecodeCase { "\U0001F600&#233;", "?\u00E9" },
        DecodeCase { "\xC3&amp;", "?&" }, DecodeCase { "&eacute\u00E9", "&eacute\u00E9" },
        DecodeCase { "&not\u00E9", "&not\u00E9" }, DecodeCase { "&#233\u00E9", "&#233\u00E9" },
        DecodeCase { "&#9\u00E9", "&#9\u00E9" }, DecodeCase { "&#xE9\u20AC", "&#xE9\u20AC" },
        DecodeCase { "&amp;\u00E9", "&\u00E9" }, DecodeCase { "&#128;\u00E9", "\u20AC\u00E9" },
        DecodeCase { "\u00E9&", "\u00E9&" }, DecodeCase { "x &", "x &" }, DecodeCase { "\r\n&amp;", "&" },
        DecodeCase { "\r\n\u65E5", "?" }, DecodeCase { "\r\n  &amp;  x", " & x" },
        DecodeCase { "&nbsp; &nbsp;", "   " }, DecodeCase { "\u65E5 &#32; \u65E5", "?   ?" }));

TEST(TextDecoding, EveryNamedReferenceDecodesToItsByte)
{
    for (const THTMLEntity& row : HtmlEntities) {
        SCOPED_TRACE(row.Name);
        // Drops the "&#" and lets stoi stop at the ";", so "&#233;" gives 233.
        const int value = std::stoi(std::string(row.Numeric).substr(2));
        // The expected text is the mapped byte converted from the code page. &nbsp; is therefore
        // expected as a space, as the map turns 160 into one.
        const std::string expected = platform::AnsiToUtf8(std::string(1, HtmlCharMap[value]));
        EXPECT_EQ(Decode(row.Name), expected);
        EXPECT_EQ(Decode(row.Numeric), expected);
    }
}

// ---------------------------------------------------------------------------------
// The decoding compared with a slow, literal form of its rules: a string mutated
// in place, one reference at a time.

std::string SlowLine(std::string_view raw)
{
    // The steps depend on their order. The conversion comes first so that one character is one
    // byte, and blanks are collapsed before references are replaced, so that blanks made by
    // references are kept.
    std::string w = platform::Utf8ToAnsi(raw);
    while (w.size() >= 2 && w[0] == '\r' && w[1] == '\n')
        w.erase(0, 2);
    // Removes one space of the first pair found and searches again, so a run of four takes three
    // rounds to become one.
    for (auto p = w.find("  "); p != std::string::npos; p = w.find("  "))
        w.erase(p, 1);

    std::size_t i = 0;
    while (i < w.size()) {
        if (w[i] != '&') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        // ref collects the reference without a blank that ends it, k is the last position taken,
        // and endedAt is the position of the character that ended it. For "&#65 b" they become
        // "&#65", 3 and 4.
        std::string ref = "&";
        std::size_t k = i; // the last character taken so far
        std::size_t endedAt = i;
        bool restarted = false;
        for (;;) {
            // The end of the text ends a reference just as ";" does, which is why "x&#65" gives
            // "xA".
            if (k + 1 == w.size()) { // the last character ends the reference
                endedAt = k;
                break;
            }
            const char c = w[k + 1];
            if (c == '&') {
                restarted = true;
                break;
            }
            if (c == ' ') {
                // The blank ends the reference but is not added to ref, so the replacement below
                // leaves it in the text.
                endedAt = k + 1;
                break;
            }
            ref += c;
            ++k;
            if (c == ';') {
                endedAt = k;
                break;
            }
        }
        if (restarted) {
            // Continues exactly on the new "&". What came before it stays as plain text.
            i = k + 1;
            continue;
        }

        // A bare "&#" has nothing after the "#" and goes to the name lookup, where it finds no row
        // and is left alone.
        if (ref.size() > 2 && ref[1] == '#') {
            std::string number = ref.substr(2);
            if (number.back() == ';')
                number.pop_back();
            unsigned value = 0;
            // "&#;" leaves an empty number once its ";" is removed, and that is refused here too.
            bool ok = !number.empty() && number.size() <= 3;
            if (ok) {
                const bool hex = number[0] == 'x' || number[0] == 'X';
                const char* first = number.data() + (hex ? 1 : 0);
                const char* last = number.data() + number.size();
                const auto [ptr, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
                // from_chars accepts neither a plus sign nor a blank, no minus for an unsigned
                // value, and no 0x prefix. Requiring that it stops at the end refuses mixed input:
                // for "0x4" it reads the 0 and stops at the x. The first test catches a lone "x".
                // The limit matters for decimals, where three digits reach 999.
                ok = first != last && ec == std::errc() && ptr == last && value <= 255;
            }
            if (!ok) {
                // Leaves the failed number as written and goes on behind the character that ended
                // it.
                i = endedAt + 1;
                continue;
            }
            w.replace(start, ref.size(), 1, HtmlCharMap[value]);
            // Steps over the byte just written, so it cannot begin a new reference: "&#38;#38;"
            // gives "&#38;" and not "&".
            i = start + 1;
        } else {
            // Taken before a missing ";" is added for the lookup. In "&amp y" four characters are
            // replaced, not five, and the blank is kept.
            const std::size_t length = ref.size(); // the reference keeps its own length
            if (ref.back() != ';')
                ref += ';';
            bool found = false;
            for (const THTMLEntity& row : HtmlEntities) {
                if (ref == row.Name) {
                    // A name is first replaced by its numeric form. The scan then returns to the
                    // same place and decodes that, so names and numbers share one path. "&amp;lt;"
                    // becomes "&#38;lt;" and then "&lt;", where it stops.
                    w.replace(start, length, row.Numeric);
                    found = true;
                    break;
                }
            }
            i = found ? start : start + 1;
        }
    }
    return platform::AnsiToUtf8(w);
}

TEST(TextDecoding, MatchesLiteralRulesOnGeneratedTexts)
{
    // Repeated entries make "&", "#", ";" and the space more frequent, so that references and near
    // misses turn up often. The last entry is a single byte that is not valid UTF-8.
    static const std::vector<std::string> pieces = { "&", "&", "&", "#", "#", ";", ";", "x", "X", "0", "1",
        "2", "3", "5", "6", "9", "a", "b", "e", "f", "A", "F", "g", " ", " ", " ", "\r", "\n", "\r\n", "\t",
        "<", ">", "'", "\"", "amp", "lt", "nbsp", "eacute", "quot", "AMP", "&amp;", "&#", "&#x", "38", "65",
        "233", "255", "256", "E9", "\u00E9", "\u20AC", "\u65E5", "\xE9" };
    // A fixed seed, so a failing round comes up again when the test is repeated with the same
    // library.
    std::mt19937 rng(20240917);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 30000; ++round) {
        std::string raw;
        for (int n = length(rng); n > 0; --n)
            raw += pieces[pick(rng)];
        // Stops at the first difference and prints the raw text, which can be copied into one of
        // the tables above.
        ASSERT_EQ(Decode(raw), SlowLine(raw)) << "raw text [" << raw << "]";
    }
}

// Random markup fed in random pieces gives the same nodes as when fed whole.
TEST(Parser, PiecesMatchWholeOnGeneratedMarkup)
{
    // Mostly characters that change the scanning state, with brackets, dashes and quotes given
    // more than once, so that short inputs often open and leave comments and quotes.
    static const std::string alphabet = "<<>>!!--- \"\"''=ab&;\r\n";
    std::mt19937 rng(77);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        std::string input;
        for (int n = length(rng); n > 0; --n)
            input += alphabet[pick(rng)];
        THTMLParser pieces;
        // Draws its piece lengths from the same generator as the inputs, so changing the limit of
        // 5 also changes the inputs of the later rounds.
        ExecInPieces(pieces, input, rng, 5);
        ASSERT_EQ(Render(pieces), Parse(input)) << "input [" << input << "]";
    }
}

// Each piece at every place of a plain frame longer than two words of eight bytes,
// and at the end of the text: the decoding agrees with the literal rules wherever
// the piece falls against the steps of the scans.
TEST(TextDecoding, MatchesLiteralRulesAtEveryOffset)
{
    const std::string frame = "abcdefghijklmnopqrstuvwxyz";
    // Besides whole characters of two to four bytes the list has a lone continuation byte,
    // sequences that are cut short and an overlong form, which must not make the decoder read on
    // into the letters behind them.
    const char* const pieces[] = { "\u00E9", "\u20AC", "\xC2\x81", "\xC2\x80", "\u65E5", "\U0001F600", "\xE9",
        "\x80", "\xE2\x82", "\xC3", "\xC0\xAF", "  ", "   ", "&amp;", "&#233;", "&#128", "&not", "\r\n",
        "\u00E9&eacute;  \u20AC" };
    for (const char* piece : pieces) {
        // Includes the position behind the last letter, where both texts are the same.
        for (std::size_t at = 0; at <= frame.size(); ++at) {
            const std::string inside = frame.substr(0, at) + piece + frame.substr(at);
            // The end matters for references without ";": at offset 3, "abc&not" decodes, while in
            // "abc&notdef..." the name runs on into the letters and matches nothing.
            const std::string atEnd = frame.substr(0, at) + piece;
            ASSERT_EQ(Decode(inside), SlowLine(inside)) << "raw text [" << inside << "]";
            ASSERT_EQ(Decode(atEnd), SlowLine(atEnd)) << "raw text [" << atEnd << "]";
        }
    }
}

// The state machine of the tokenizer taken literally, one character at a time: the
// kind and the raw text of each node it makes.
std::vector<std::string> LiteralNodes(std::string_view input)
{
    // Follows the scanning with plain flags. inQuote and inComment count only while inTag is set,
    // and the quote test comes before the comment test; a quote cannot begin inside a comment.
    std::vector<std::string> nodes;
    std::string text, tag;
    bool inTag = false, inQuote = false, inComment = false;
    char quote = ' ';
    const auto addText = [&] {
        // Text inside a tag is not added, and an empty run makes no node, so two tags side by side
        // have nothing between them.
        if (!inTag && !text.empty()) {
            nodes.push_back("text [" + text + "]");
            text.clear();
        }
    };
    const auto addTag = [&] {
        inTag = false;
        inComment = false;
        // Adds the tag even when its text is empty, which is how "<>" yields a node.
        nodes.push_back("tag [" + tag + "]");
        tag.clear();
    };
    for (const char c : input) {
        if (!inTag) {
            if (c == '<') {
                addText();
                inTag = true;
            } else {
                text += c;
            }
        } else if (inQuote) {
            tag += c;
            // The closing quote is collected too, and only the character that opened the quote
            // closes it.
            inQuote = c != quote;
        } else if (inComment) {
            // A ">" closes a comment only after two dashes, and the dashes of the opening count:
            // "<!-->" is complete at once. Any other ">" is collected, while "<" is dropped.
            if (c == '>' && tag.ends_with("--"))
                addTag();
            else if (c != '<')
                tag += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            tag += c;
            inQuote = true;
        } else if (c == '>') {
            addTag();
        } else if (c != '<') {
            tag += c;
            // Looks at the collected text, from which "<" has already been dropped, so "<!-<-"
            // opens a comment as well.
            inComment = tag == "!--";
        }
    }
    // An unfinished tag still becomes a node unless nothing followed its "<". In that case inTag
    // stays set, but no text can be lost in addText, as the "<" had already flushed it.
    if (inTag && !tag.empty())
        addTag();
    addText();
    return nodes;
}

// Gives the kind and raw text in the format of LiteralNodes. Names, parameters and decoded lines
// are left out, because the literal model does not work them out.
std::vector<std::string> RawNodes(const THTMLParser& parser)
{
    std::vector<std::string> nodes;
    for (const auto& node : parser.Nodes) {
        if (const auto* tag = dynamic_cast<const THTMLTag*>(node.get()))
            nodes.push_back("tag [" + tag->Raw + "]");
        else if (const auto* text = dynamic_cast<const THTMLText*>(node.get()))
            nodes.push_back("text [" + text->Raw + "]");
    }
    return nodes;
}

// Random markup of whole tags, comments, quotes and loose characters, fed whole and
// in random pieces, gives the nodes of the literal state machine.
TEST(Parser, MatchesLiteralStateMachineOnGeneratedMarkup)
{
    // Whole tags and comments are mixed with fragments of them, so that an input can open a
    // construct with one piece and end it, or fail to, with a later one.
    static const std::vector<std::string> pieces = { "<p>", "</b>", "<a href=\"x y\">", "<img alt='a>b'>",
        "<br/>", "<!--", "-->", "<!-- c -->", "!--", "--", "-", "!", "<", "<", ">", ">", "\"", "'", " ",
        "text ", "w", "=", "&amp;", "\r\n", "\u00E9" };
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        for (int n = length(rng); n > 0; --n)
            input += pieces[pick(rng)];
        const auto expected = LiteralNodes(input);

        THTMLParser whole;
        whole.Exec(input);
        whole.Finish();
        ASSERT_EQ(RawNodes(whole), expected) << "input [" << input << "]";

        // The split parser is compared with the model and not with the whole parser, so an error
        // common to both ways of feeding is found as well.
        THTMLParser split;
        ExecInPieces(split, input, rng, 12);
        ASSERT_EQ(RawNodes(split), expected) << "input in pieces [" << input << "]";
    }
}

// ---------------------------------------------------------------------------------
// The two tables.

TEST(Tables, EntityRows)
{
    // Must stop the test on failure: the codes expected below are computed from the row index and
    // hold only for this size.
    ASSERT_EQ(HtmlEntities.size(), 100u);
    const std::pair<const char*, int> head[]
        = { { "&quot;", 34 }, { "&amp;", 38 }, { "&lt;", 60 }, { "&gt;", 62 }, { "&nbsp;", 160 } };
    std::set<std::string> names;
    for (std::size_t i = 0; i < HtmlEntities.size(); ++i) {
        const THTMLEntity& row = HtmlEntities[i];
        // After the five leading rows the codes rise by one per row: index 5 gives 156 + 5 = 161,
        // and the last index, 99, gives 255.
        const int code = i < 5 ? head[i].second : static_cast<int>(156 + i);
        if (i < 5) {
            EXPECT_STREQ(row.Name, head[i].first);
        }
        EXPECT_EQ(row.Numeric, "&#" + std::to_string(code) + ";") << row.Name;
        const std::string name = row.Name;
        // Each name carries its "&" and ";", which the lookup in SlowLine relies on when it adds a
        // missing ";" before comparing.
        EXPECT_TRUE(name.size() > 2 && name.front() == '&' && name.back() == ';') << name;
        names.insert(name);
    }
    // The set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(names.size(), HtmlEntities.size());

    // The loop above fixes the order of the codes but not which name belongs to which code after
    // the first five rows. These samples tie names to codes across the rest of the table.
    const std::pair<const char*, const char*> spots[] = { { "&iexcl;", "&#161;" }, { "&shy;", "&#173;" },
        { "&micro;", "&#181;" }, { "&frac34;", "&#190;" }, { "&AElig;", "&#198;" }, { "&ETH;", "&#208;" },
        { "&times;", "&#215;" }, { "&THORN;", "&#222;" }, { "&szlig;", "&#223;" }, { "&eacute;", "&#233;" },
        { "&divide;", "&#247;" }, { "&yuml;", "&#255;" } };
    for (const auto& [name, numeric] : spots) {
        bool seen = false;
        for (const THTMLEntity& row : HtmlEntities) {
            if (std::string(row.Name) == name) {
                EXPECT_STREQ(row.Numeric, numeric);
                seen = true;
            }
        }
        // Without this a name absent from the table would pass, since the comparison would simply
        // never run.
        EXPECT_TRUE(seen) << name;
    }
}

TEST(Tables, CharMap)
{
    for (int v = 0; v < 256; ++v) {
        // Control characters and 160 map to a space and every other byte to itself, so "&#0;" puts
        // a blank and not a zero byte into a line. The cast makes the values above 127 comparable
        // with the table's char entries, whether char is signed or not.
        const char expected = (v < 32 || v == 160) ? ' ' : static_cast<char>(v);
        EXPECT_EQ(HtmlCharMap[v], expected) << v;
    }
}

} // namespace
