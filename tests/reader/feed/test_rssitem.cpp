#include "feed/rssitem.h"
#include "html/htmlparser.h"

#include <gtest/gtest.h>

namespace {

struct ReductionCase {
    const char* raw;
    const char* reduced;
};

class FeedReduction : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(FeedReduction, KeepsTheDecodedTextOfTheLastTextRun)
{
    EXPECT_EQ(ReduceHtml(GetParam().raw), GetParam().reduced);
}

INSTANTIATE_TEST_SUITE_P(Values, FeedReduction,
                         ::testing::Values(
                             // the run before the last tag wins over the empty tail
                             ReductionCase{"A <b>B</b>", "B"},
                             ReductionCase{"one<br>two<br>three", "three"},
                             // markup only, or nothing: no text run at all
                             ReductionCase{"<b></b>", ""},
                             ReductionCase{"", ""},
                             // a run of a line break alone is still the last run
                             ReductionCase{"<p>x</p>\n", "\n"},
                             ReductionCase{"Plain words", "Plain words"},
                             ReductionCase{"Caf&eacute; &amp; AT&amp;T", "Caf\xC3\xA9 & AT&T"}));

TEST(FeedItem, ReducesTitleThenDescription)
{
    const TMyRSSitem item("<i>Title</i> here", "a<b>c</b>");
    EXPECT_EQ(item.GetTitle(), " here");
    EXPECT_EQ(item.GetDescription(), "c");
    // The tokenizer of the description, the last reduction, stays alive.
    ASSERT_NE(ItemHtmlParser, nullptr);
    ASSERT_EQ(ItemHtmlParser->Nodes.size(), 4u);
    const auto* last = dynamic_cast<const THTMLText*>(ItemHtmlParser->Nodes[2].get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Raw, "c");
}

TEST(FeedItem, SettersStoreReductions)
{
    TMyRSSitem item("t", "d");
    item.SetTitle("<b>new</b> title");
    item.SetDescription("x<br>y");
    EXPECT_EQ(item.GetTitle(), " title");
    EXPECT_EQ(item.GetDescription(), "y");
    // Each reduction starts from an empty tokenizer: nothing of "x<br>y"'s
    // predecessors is left in it.
    ASSERT_NE(ItemHtmlParser, nullptr);
    EXPECT_EQ(ItemHtmlParser->Nodes.size(), 3u);
}

} // namespace
