// The feed-envelope reader on arbitrary file contents. The input is written to one
// file of the process and loaded into a titles list without a window. Oracle: a load
// that fails shows exactly "error reading feeds RSS", one that succeeds shows nothing;
// the list was emptied first; every entry's text is its item's title; the text of the
// last item appends to the text box as the titles form shows it.

#include "box_recorder.h"
#include "fake_titles.h"
#include "fuzz_check.h"

#include "feed/feedfile.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        fuzz_support::QuietXmlErrors();
        return fuzz_support::ScratchFolder() + "/envelope.xml";
    }();
    fuzz_support::WriteFile(path, data, size);

    BoxRecorder boxes;
    FakeTitles titles;
    titles.entries.push_back({ "stale", std::make_unique<TMyRSSitem>("stale", "old") });
    titles.memo = "old text";
    int32_t plainSize = 12345;

    const bool loaded = LoadFeedFile(titles, path, plainSize);

    FUZZ_CHECK(!titles.calls.empty() && titles.calls.front() == "clear");
    if (loaded)
        FUZZ_CHECK(boxes.texts.empty());
    else
        FUZZ_CHECK(boxes.texts == std::vector<std::string> { "error reading feeds RSS" });
    for (const auto& entry : titles.entries)
        FUZZ_CHECK(entry.item && entry.text == entry.item->Title);

    if (loaded && !titles.entries.empty()) {
        FUZZ_CHECK(titles.memo.empty());
        const int last = titles.TitleCount() - 1;
        titles.memo = "header\r\n";
        ShowItemDescription(titles, last);
        FUZZ_CHECK(titles.memo == "header\r\n" + titles.entries.back().item->Description);
        FUZZ_CHECK(titles.selStart == 1);
    }
    return 0;
}
