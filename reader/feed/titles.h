#pragma once
// What the feed reader needs of the titles form: its list of titles, which owns the
// feed items attached to its entries, and its read-only text box.

#include <memory>
#include <string>

class TMyRSSitem;

class TitlesView {
public:
    virtual ~TitlesView() = default;

    virtual int TitleCount() const = 0;
    // The item attached to an entry; the entry must exist.
    virtual const TMyRSSitem& TitleItem(int index) const = 0;
    // Appends an entry with this text (UTF-8) and its item.
    virtual void AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item) = 0;
    // Frees every item, first to last, then empties the list (which ends the selection).
    virtual void ClearTitleList() = 0;
    virtual void RepaintTitles() = 0;

    // The text box, its text with CR LF line ends (UTF-8).
    virtual std::string MemoText() const = 0;
    virtual void SetMemoText(const std::string& text) = 0;
    virtual void SetMemoSelStart(int position) = 0;
};
