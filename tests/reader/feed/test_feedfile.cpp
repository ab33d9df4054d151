#include "box_recorder.h"
#include "fake_titles.h"
#include "temp_dir.h"

#include "feed/feedfile.h"
#include "platform/xmldoc.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include <zlib.h>

namespace {

const std::string kFixtures = QUORVA_FEED_FIXTURES;
const std::string kReadError = "error reading feeds RSS";
constexpr int32_t kUntouched = 12345;

using Texts = std::vector<std::string>;

struct EnvelopeCase {
    const char* fixture;
    bool result;
    int32_t plainSize; // checked when the result is true
    Texts titles;      // entry texts, equal to the items' titles
    Texts descriptions;
};

void PrintTo(const EnvelopeCase& c, std::ostream* os)
{
    *os << c.fixture;
}

std::string CaseName(const ::testing::TestParamInfo<EnvelopeCase>& info)
{
    std::string name = info.param.fixture;
    name = name.substr(0, name.find('.'));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class FeedEnvelope : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(FeedEnvelope, ListsItemsAndStatesTheSize)
{
    const EnvelopeCase& c = GetParam();
    BoxRecorder boxes;
    FakeTitles titles;
    titles.entries.push_back({"stale", std::make_unique<TMyRSSitem>("stale", "old")});
    titles.memo = "old text";
    int32_t plainSize = kUntouched;

    const bool result = LoadFeedFile(titles, kFixtures + "/" + c.fixture, plainSize);

    EXPECT_EQ(result, c.result);
    if (c.result) {
        EXPECT_EQ(plainSize, c.plainSize);
        EXPECT_TRUE(boxes.texts.empty());
    } else {
        EXPECT_EQ(boxes.texts, Texts{kReadError});
        ASSERT_EQ(boxes.kinds.size(), 1u);
        EXPECT_EQ(boxes.kinds[0], platform::BoxKind::Message);
    }
    EXPECT_EQ(titles.Texts(), c.titles);
    EXPECT_EQ(titles.ItemTitles(), c.titles);
    EXPECT_EQ(titles.Descriptions(), c.descriptions);
    // Every load of an existing file starts by emptying the list and the text box.
    EXPECT_EQ(titles.memo, "");
    ASSERT_FALSE(titles.calls.empty());
    EXPECT_EQ(titles.calls[0], "clear");
}

const EnvelopeCase kEnvelopes[] = {
    {"basic.xml", true, 2048,
     {"Plain title", "B", "", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x82\xAC"},
     {"Plain text", "Hello & bye", "Caf\xC3\xA9 noir", "r\xC3\xA9sum\xC3\xA9"}},
    {"two_channels.xml", true, 10, {"one", "two", "three"}, {"d1", "d2", "d3"}},
    {"item_children.xml", true, 1,
     {"second", "refilled", "behind a blank", "other children"},
     {"two titles", "both given again", "blank first child", "kept"}},
    {"placement.xml", true, 1, {"listed"}, {"yes"}},
    {"default_namespace.xml", true, 9, {"in a default namespace"}, {"d"}},
    {"no_items.xml", true, 77, {}, {}},
    // originalSize counts only directly under the document element named Quorva,
    // and only the first one in document order is looked at.
    {"not_quorva.xml", true, 0, {}, {}},
    // A plain feed as the document element: the item has no great-grandparent element.
    {"rss_root.xml", true, 0, {}, {}},
    {"size_misplaced.xml", true, 0, {"t"}, {"d"}},
    {"size_doubled_wrong_first.xml", true, 0, {"t"}, {"d"}},
    {"size_doubled_right_first.xml", true, 300, {"t"}, {"d"}},
    {"size_negative.xml", true, -5, {"t"}, {"d"}},
    {"size_unit.xml", false, 0, {}, {}},
    {"size_overflow.xml", false, 0, {}, {}},
    {"size_missing.xml", false, 0, {}, {}},
    {"size_empty.xml", false, 0, {}, {}},
    {"size_element_first.xml", false, 0, {}, {}},
    {"malformed.xml", false, 0, {}, {}},
    {"empty_file.xml", false, 0, {}, {}},
    // Documents in 8-bit encodings arrive as UTF-8.
    {"latin1.xml", true, 3, {"Caf\xC3\xA9 cr\xC3\xA8me"}, {"\xC2\xABna\xC3\xAFve\xC2\xBB"}},
    {"cp1252.xml", true, 4, {"\xE2\x82\xAC 10 \xE2\x80\x9Cok\xE2\x80\x9D"}, {"a \xE2\x80\x93 b\xE2\x80\xA6"}},
    // A DTD that declares entities is refused before anything is expanded or fetched.
    {"external_entity.xml", false, 0, {}, {}},
    {"external_parameter_entity.xml", false, 0, {}, {}},
    {"internal_entity.xml", false, 0, {}, {}},
    {"billion_laughs.xml", false, 0, {}, {}},
    // A DTD without declarations is neither loaded nor in the way; an undeclared
    // entity reference standing first makes the title's value empty.
    {"doctype_only.xml", true, 8, {"with a doctype"}, {"d"}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, FeedEnvelope, ::testing::ValuesIn(kEnvelopes), CaseName);

// The shapes in which real feeds write their values: blank text (blanks, tabs, CR,
// LF) around a CDATA section or an element is no node, any other text is taken whole.
struct BlankCase {
    const char* name;
    std::string size; // the content of originalSize
    std::string item; // the content of the one item
    bool result;
    int32_t plainSize;
    Texts titles; // raw titles; listed as their reductions
    Texts descriptions; // raw descriptions
};

void PrintTo(const BlankCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlankText : public ::testing::TestWithParam<BlankCase> {};

void WriteEnvelope(const std::string& path, const BlankCase& c)
{
    const std::string envelope = "<?xml version=\"1.0\"?>\n<Quorva>\n  <originalSize>" + c.size
        + "</originalSize>\n  <rss version=\"2.0\">\n    <channel>\n      <item>" + c.item
        + "</item>\n    </channel>\n  </rss>\n</Quorva>\n";
    std::ofstream(path, std::ios::binary) << envelope;
}

TEST_P(BlankText, IsNoChildNodeOfAValue)
{
    const BlankCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = dir.File("envelope.xml");
    WriteEnvelope(path, c);
    BoxRecorder boxes;
    FakeTitles titles;
    int32_t plainSize = kUntouched;

    EXPECT_EQ(LoadFeedFile(titles, path, plainSize), c.result);

    if (!c.result) {
        EXPECT_EQ(boxes.texts, Texts{kReadError});
        EXPECT_TRUE(titles.entries.empty());
        return;
    }
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(plainSize, c.plainSize);
    ASSERT_EQ(c.titles.size(), c.descriptions.size());
    Texts titlesShown;
    Texts descriptionsShown;
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
        const TMyRSSitem expected(c.titles[i], c.descriptions[i]);
        titlesShown.push_back(expected.Title);
        descriptionsShown.push_back(expected.Description);
    }
    EXPECT_EQ(titles.Texts(), titlesShown);
    EXPECT_EQ(titles.Descriptions(), descriptionsShown);
}

// Each element's first child as the reading without a tree shows it, in document
// order: "-" for none, else "=" and its text (empty for an element or a comment).
class FirstChildren : public platform::XmlEventHandler {
public:
    bool StartElement(std::string_view) override
    {
        Child(false, {}, false);
        stack_.push_back(found.size());
        found.push_back("-");
        return true;
    }
    bool EndElement() override
    {
        stack_.pop_back();
        return true;
    }
    bool Text(std::string_view text, bool, bool continues) override
    {
        Child(true, text, continues);
        return true;
    }
    bool OtherNode() override
    {
        Child(false, {}, false);
        return true;
    }
    Texts found;

private:
    void Child(bool text, std::string_view piece, bool continues)
    {
        if (stack_.empty())
            return;
        std::string& first = found[stack_.back()];
        if (first == "-") {
            first = "=" + std::string(piece);
            open_ = text;
        } else if (open_ && text && continues) {
            first.append(piece);
        } else {
            open_ = false;
        }
    }
    std::vector<std::size_t> stack_;
    bool open_ = false;
};

// The same as the tree holds it.
Texts TreeFirstChildren(const std::string& path)
{
    Texts found;
    const platform::XmlDocument doc = platform::ReadXMLFile(path);
    platform::ForEachElement(xmlDocGetRootElement(doc.get()), [&](const xmlNode* element) {
        const xmlNode* first = element->children;
        if (!first)
            found.push_back("-");
        else if ((first->type == XML_TEXT_NODE || first->type == XML_CDATA_SECTION_NODE) && first->content)
            found.push_back("=" + std::string(reinterpret_cast<const char*>(first->content)));
        else
            found.push_back("=");
        return true;
    });
    return found;
}

TEST_P(BlankText, TheTreeHoldsTheSameFirstChildren)
{
    const BlankCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = dir.File("envelope.xml");
    WriteEnvelope(path, c);
    FirstChildren events;
    platform::ReadXMLEvents(path, events);
    EXPECT_EQ(events.found, TreeFirstChildren(path));
    EXPECT_GE(events.found.size(), 6u);
}

const std::string kManyBlanks = std::string(3000, ' ') + "\n" + std::string(3000, '\t');

const BlankCase kBlankCases[] = {
    {"CdataAfterABlankLine", "1",
     "\n        <title>\n            <![CDATA[Headline text]]>\n        </title>\n"
     "        <description>\n            <![CDATA[<p>Item text</p>]]>\n        </description>\n      ",
     true, 1, {"Headline text"}, {"<p>Item text</p>"}},
    {"CdataBeforeABlankLine", "1",
     "<title><![CDATA[Headline]]>\r\n\r\n</title><description><![CDATA[Text]]>\n\t\n</description>",
     true, 1, {"Headline"}, {"Text"}},
    {"CdataBetweenTwoBlankTexts", "1",
     "<title> \t<![CDATA[Headline]]>\t </title><description>\r\n<![CDATA[Text]]>\r\n</description>",
     true, 1, {"Headline"}, {"Text"}},
    // The blanks between two CDATA sections go; the sections stay two nodes.
    {"TwoCdataSectionsAroundBlanks", "1",
     "<title>\n<![CDATA[first]]>\n<![CDATA[second]]>\n</title><description>d</description>",
     true, 1, {"first"}, {"d"}},
    {"CdataSectionsSideBySide", "1",
     "<title>\n<![CDATA[one]]><![CDATA[ node]]>\n</title><description>d</description>",
     true, 1, {"one node"}, {"d"}},
    // Blank text before an element: the element is the first child, an empty value.
    {"BlankTextThenAnElement", "1",
     "<title>\n  <b>Bold</b>\n</title><description>d</description>", true, 1, {}, {}},
    {"AnElementLeavesTheOtherValue", "1",
     "<description>kept</description><title>\n<b>x</b></title><title>later</title>", true, 1,
     {"later"}, {"kept"}},
    // Only blank text: no child node, which empties both values gathered so far.
    {"BlankTextOnly", "1", "<title>T</title><description>D</description><title> \r\n\t </title>", true, 1,
     {}, {}},
    {"BlankTextOnlyEmptiesTheOtherValue", "1",
     "<description>dropped</description><title>\n</title><title>later</title>", true, 1, {}, {}},
    {"BlankTextOnlyRefilled", "1",
     "<title>\n\n</title><description>\t</description><title>T</title><description>D</description>", true, 1,
     {"T"}, {"D"}},
    {"LongBlankTextOnly", "1", "<title>" + kManyBlanks + "</title><description>d</description>", true, 1, {},
     {}},
    {"LongBlankTextBeforeCdata", "1",
     "<title>" + kManyBlanks + "<![CDATA[after]]>" + kManyBlanks + "</title><description>d</description>",
     true, 1, {"after"}, {"d"}},
    // Text with something else in it is taken as it stands, its blanks included.
    {"TextWithLeadingAndTrailingBlanks", "1",
     "<title>\n    Plain headline  \n</title><description>\t&lt;p&gt;Text&lt;/p&gt; </description>", true, 1,
     {"\n    Plain headline  \n"}, {"\t<p>Text</p> "}},
    {"LongBlankTextBeforeAWord", "1", "<title>" + kManyBlanks + "word</title><description>d</description>",
     true, 1, {kManyBlanks + "word"}, {"d"}},
    {"BlankTextAroundAReference", "1", "<title>  &amp;  </title><description>  &#x41;</description>", true, 1,
     {"  &  "}, {"  A"}},
    {"BlanksFromCharacterReferences", "1",
     "<title>\n&#32;&#9;\n<![CDATA[x]]></title><description>d</description>", true, 1, {"x"}, {"d"}},
    {"TextBeforeCdataIsTheFirstChild", "1",
     "<title>\nText <![CDATA[more]]></title><description>d</description>", true, 1, {"\nText "}, {"d"}},
    // A CDATA section is a node whatever it holds, blanks only included.
    {"BlankCdataSection", "1", "<title>\n<![CDATA[   ]]>\n</title><description>d</description>", true, 1,
     {"   "}, {"d"}},
    {"BlankCdataSectionBeforeAnother", "1",
     "<title>\n<![CDATA[ ]]>\n<![CDATA[x]]></title><description>d</description>", true, 1, {" "}, {"d"}},
    // A comment is a node as before: it gives an empty value.
    {"BlankTextThenAComment", "1",
     "<title>\n<!-- c -->\n<![CDATA[x]]></title><description>d</description>", true, 1, {}, {}},
    // originalSize: blanks around a CDATA section go, a text run keeps its blanks and
    // then is no integer.
    {"SizeInCdataBetweenBlanks", "\n    <![CDATA[123]]>\n  ", "<title>t</title><description>d</description>",
     true, 123, {"t"}, {"d"}},
    {"SizeAfterABlankLine", "\n123", "<title>t</title><description>d</description>", false, 0, {}, {}},
    {"SizeWithBlanksAroundDigits", " 123 ", "<title>t</title><description>d</description>", false, 0, {},
     {}},
    {"SizeInCdataWithBlanks", "\n<![CDATA[ 123]]>", "<title>t</title><description>d</description>", false,
     0, {}, {}},
    {"SizeOfBlanksOnly", "\n\t ", "<title>t</title><description>d</description>", false, 0, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, BlankText, ::testing::ValuesIn(kBlankCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FeedLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        titles.entries.push_back({"kept", std::make_unique<TMyRSSitem>("kept", "text")});
        titles.memo = "kept memo";
    }
    BoxRecorder boxes;
    FakeTitles titles;
    int32_t plainSize = kUntouched;
};

TEST_F(FeedLoad, PathThatIsNoFileTouchesNothing)
{
    for (const std::string& path : {kFixtures + "/no_such_file.xml", kFixtures, std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(LoadFeedFile(titles, path, plainSize));
        EXPECT_EQ(plainSize, kUntouched);
        EXPECT_EQ(titles.Texts(), Texts{"kept"});
        EXPECT_EQ(titles.memo, "kept memo");
        EXPECT_TRUE(titles.calls.empty());
        EXPECT_TRUE(boxes.texts.empty());
    }
}

// A pipe at the offline copy's path exists and is no folder, but is no envelope: the
// load must not wait for a writer that never comes.
TEST_F(FeedLoad, PipeAtThePathFailsWithTheMessageWithoutWaiting)
{
    testing_support::TempDir dir;
    const std::string path = dir.File("feed.xml");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(LoadFeedFile(titles, path, plainSize));
    EXPECT_TRUE(titles.entries.empty());
    EXPECT_EQ(titles.memo, "");
    EXPECT_EQ(boxes.texts, Texts { kReadError });
}

TEST_F(FeedLoad, FailureWhileListingKeepsTheEntriesBeforeIt)
{
    titles.failAfter = 2;
    EXPECT_FALSE(LoadFeedFile(titles, kFixtures + "/two_channels.xml", plainSize));
    EXPECT_EQ(titles.Texts(), (Texts{"one", "two"}));
    EXPECT_EQ(boxes.texts, Texts{kReadError});
}

TEST_F(FeedLoad, ExternalEntityNeverReachesATitle)
{
    // Even the items after the declaration are not listed: the document is refused.
    EXPECT_FALSE(LoadFeedFile(titles, kFixtures + "/external_entity.xml", plainSize));
    EXPECT_TRUE(titles.entries.empty());
    EXPECT_EQ(titles.memo, "");
}

TEST_F(FeedLoad, GzipFileIsNotUnpackedOnTheWay)
{
    // The reader takes the file as it is: a still compressed copy is no envelope.
    const auto gz = std::filesystem::path(::testing::TempDir()) / "quorva_feed_copy.xml";
    const std::string envelope =
        "<Quorva><originalSize>1</originalSize><rss><channel><item><title>t</title>"
        "<description>d</description></item></channel></rss></Quorva>";
    gzFile out = gzopen(gz.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, envelope.data(), static_cast<unsigned>(envelope.size())),
              static_cast<int>(envelope.size()));
    ASSERT_EQ(gzclose(out), Z_OK);

    EXPECT_FALSE(LoadFeedFile(titles, gz.string(), plainSize));
    EXPECT_EQ(boxes.texts, Texts{kReadError});
    EXPECT_TRUE(titles.entries.empty());
    std::filesystem::remove(gz);
}

TEST(FeedClearTitles, EmptiesListThenTextBox)
{
    FakeTitles titles;
    titles.entries.push_back({"a", std::make_unique<TMyRSSitem>("a", "b")});
    titles.memo = "text";
    ClearTitles(titles);
    EXPECT_TRUE(titles.entries.empty());
    EXPECT_EQ(titles.memo, "");
    EXPECT_EQ(titles.calls, (Texts{"clear", "memo"}));
}

TEST(FeedShowItemDescription, AppendsTheDescriptionAndShowsTheStart)
{
    FakeTitles titles;
    titles.entries.push_back({"first", std::make_unique<TMyRSSitem>("first", "one")});
    titles.entries.push_back({"second", std::make_unique<TMyRSSitem>("second", "<p>two</p>")});
    titles.memo = "second\r\n=============\r\n";

    ShowItemDescription(titles, 1);

    EXPECT_EQ(titles.memo, "second\r\n=============\r\ntwo");
    EXPECT_EQ(titles.selStart, 1);
    EXPECT_EQ(titles.calls, (Texts{"repaint", "memo", "selstart"}));
}

TEST(FeedShowItemDescription, IndexOutsideTheListRaises)
{
    FakeTitles titles;
    titles.entries.push_back({"only", std::make_unique<TMyRSSitem>("only", "d")});
    titles.memo = "m";
    for (int index : {-1, 1}) {
        EXPECT_THROW(ShowItemDescription(titles, index), std::out_of_range);
        EXPECT_EQ(titles.memo, "m");
    }
}

} // namespace
