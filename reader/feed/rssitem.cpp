#include "feed/rssitem.h"

#include "html/htmlparser.h"

std::unique_ptr<THTMLParser> ItemHtmlParser;

std::string ReduceHtml(const std::string& raw)
{
    // The previous instance goes first, then a fresh one takes its place and stays
    // alive until the next reduction.
    ItemHtmlParser.reset();
    ItemHtmlParser = std::make_unique<THTMLParser>();
    THTMLParser& parser = *ItemHtmlParser;
    parser.Clear();
    parser.Exec(raw);
    parser.Finish();

    // The last text run wins; tags in between and after it do not matter, so the
    // nodes are searched from the end, and the tags passed over are never made.
    for (auto it = parser.Nodes.rbegin(); it != parser.Nodes.rend(); ++it) {
        if (const THTMLText* text = it->Text())
            return text->Line;
    }
    return std::string();
}

TMyRSSitem::TMyRSSitem(const std::string& rawTitle, const std::string& rawDescription)
{
    SetTitle(rawTitle);
    SetDescription(rawDescription);
}

void TMyRSSitem::SetTitle(const std::string& raw)
{
    Title = ReduceHtml(raw);
}

void TMyRSSitem::SetDescription(const std::string& raw)
{
    Description = ReduceHtml(raw);
}
