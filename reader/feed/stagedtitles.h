#pragma once
// A titles list without a window. A downloaded feed is read into it first, and its
// entries go to the titles form only once the whole feed has been read, so that a
// download that fails leaves the titles form as it was.

#include "feed/rssitem.h"
#include "feed/titles.h"

#include <memory>
#include <string>
#include <vector>

class StagedTitles : public TitlesView {
public:
    int TitleCount() const override { return static_cast<int>(entries_.size()); }
    const TMyRSSitem& TitleItem(int index) const override;
    void AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item) override;
    void ClearTitleList() override { entries_.clear(); }
    void RepaintTitles() override { }
    std::string MemoText() const override { return memo_; }
    void SetMemoText(const std::string& text) override { memo_ = text; }
    void SetMemoSelStart(int) override { }

    // Hands every entry to the titles list, whose entries it replaces: the list is
    // cleared first (its items freed, its text box emptied, as a load does). The
    // staged list is empty afterwards.
    void MoveTo(TitlesView& titles);

private:
    struct Entry {
        std::string text;
        std::unique_ptr<TMyRSSitem> item;
    };
    std::vector<Entry> entries_;
    std::string memo_;
};
