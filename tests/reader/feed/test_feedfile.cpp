#include "box_recorder.h"
#include "fake_titles.h"
#include "temp_dir.h"

#include "feed/feedfile.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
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
     {"second", "refilled", "\n", "other children"},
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
