#pragma once
// One item of a feed: its title and its description, each reduced from HTML to the
// decoded text of its last text run.

#include <memory>
#include <string>

class THTMLParser;

class TMyRSSitem {
public:
    // Raw title and description, UTF-8; stores their reductions.
    TMyRSSitem(const std::string& rawTitle, const std::string& rawDescription);

    void SetTitle(const std::string& raw);
    void SetDescription(const std::string& raw);
    const std::string& GetTitle() const { return Title; }
    const std::string& GetDescription() const { return Description; }

    std::string Title;
    std::string Description;
};

// The one tokenizer instance that outlives each reduction: every reduction frees the
// instance held here and puts a new one in its place.
extern std::unique_ptr<THTMLParser> ItemHtmlParser;

// Reduction of one raw value: the decoded line of its last text run, or empty.
std::string ReduceHtml(const std::string& raw);
