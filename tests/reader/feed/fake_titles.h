/*
 * Keeps the list and the text box as plain public members, so a test can set them up before a call
 * and compare them afterwards. Methods that change or repaint the form log a word in calls, which
 * lets a test check their order; the reading ones log nothing. Texts, ItemTitles and Descriptions
 * collect one value per entry in list order.
 */
#pragma once
// A titles form without a window: a list of entries owning their items, a text box
// string and a log of the calls the feed reader makes.

#include "feed/rssitem.h"
#include "feed/titles.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class FakeTitles : public TitlesView {
public:
    struct Entry {
        std::string text;
        std::unique_ptr<TMyRSSitem> item;
    };

    std::vector<Entry> entries;
    std::string memo;
    int selStart = -1;
    std::vector<std::string> calls;
    // AppendTitle raises once this many entries are listed (negative: never).
    int failAfter = -1;

    int TitleCount() const override { return static_cast<int>(entries.size()); }
    // An index outside the list throws std::out_of_range; -1 does too, as it converts to a huge
    // unsigned value.
    const TMyRSSitem& TitleItem(int index) const override { return *entries.at(index).item; }
    void AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item) override
    {
        calls.push_back("append");
        // The call is logged before this check, so a refused append still appears in calls. With
        // failAfter 2 the third append throws and the first two entries stay.
        if (failAfter >= 0 && TitleCount() >= failAfter)
            throw std::runtime_error("list full");
        entries.push_back({text, std::move(item)});
    }
    void ClearTitleList() override
    {
        calls.push_back("clear");
        entries.clear();
    }
    void RepaintTitles() override { calls.push_back("repaint"); }
    std::string MemoText() const override { return memo; }
    void SetMemoText(const std::string& text) override
    {
        calls.push_back("memo");
        memo = text;
    }
    void SetMemoSelStart(int position) override
    {
        calls.push_back("selstart");
        selStart = position;
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.text);
        return out;
    }
    std::vector<std::string> ItemTitles() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.item->GetTitle());
        return out;
    }
    std::vector<std::string> Descriptions() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.item->GetDescription());
        return out;
    }
};
