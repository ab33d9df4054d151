/*
 * Holds titles and their items in a vector until MoveTo replaces another list's content with them.
 */
#include "feed/stagedtitles.h"

#include "feed/feedfile.h"

#include <stdexcept>

const TMyRSSitem& StagedTitles::TitleItem(int index) const
{
    if (index < 0 || index >= TitleCount())
        throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
    return *entries_[static_cast<std::size_t>(index)].item;
}

void StagedTitles::AppendTitle(const std::string& text, std::unique_ptr<TMyRSSitem> item)
{
    entries_.push_back({ text, std::move(item) });
}

void StagedTitles::MoveTo(TitlesView& titles)
{
    ClearTitles(titles);
    // Emptied before the first append: if AppendTitle throws, the local vector frees what was not
    // handed over.
    std::vector<Entry> entries = std::move(entries_);
    entries_.clear();
    for (Entry& entry : entries)
        titles.AppendTitle(entry.text, std::move(entry.item));
}
