// The real program on a virtual screen: through the main menu, an OPML file of twenty
// feeds with names in other scripts is imported; the feed-list editor lists them in
// its drawn rows, and the last one is deleted after the Yes/No question.

#include "file_bytes.h"
#include "x11_session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kNames = {
    "Новости дня",
    "Спорт",
    "Погода",
    "Ελληνικά νέα",
    "Αθλητικά",
    "ニュース",
    "経済",
    "天気",
    "뉴스",
    "חדשות",
    "أخبار",
    "Наука",
    "Культура",
    "Τεχνολογία",
    "Κόσμος",
    "科技",
    "文化",
    "Мир",
    "Экономика",
    "Ταξίδια",
};

// The row colours of the editor's list, as the screen stores them (0xRRGGBB).
constexpr uint32_t kEvenBody = 0xFEFFD3;
constexpr uint32_t kOddBody = 0xD3F1F1;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0xC0C0C0;
constexpr int kRowHeight = 40;
// A column of each row between its icon and its text: only the bands show there.
constexpr int kBandColumn = 35;

void WriteOpml(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml "
           "version=\"1.0\"><head><title>Feeds</title></head>"
           "<body>\n<outline text=\"World\">\n";
    for (size_t i = 0; i < kNames.size(); ++i)
        out << "  <outline text=\"" << kNames[i] << "\" type=\"rss\" xmlUrl=\"http://feeds.example/" << i
            << "/rss.xml\"/>\n";
    out << "</outline>\n</body></opml>\n";
}

// The names of section urls, in file order.
std::vector<std::string> StoredNames(const std::filesystem::path& settings)
{
    const std::string text = testing_support::ReadBytes(settings.string());
    std::vector<std::string> names;
    bool inUrls = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        if (!line.empty() && line.front() == '[')
            inUrls = line == "[urls]";
        else if (inUrls && line.find('=') != std::string::npos)
            names.push_back(line.substr(0, line.find('=')));
    }
    return names;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A tap at a point of the window.
bool TapAt(XWindow window, int x, int y)
{
    return Xdotool({ "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y),
        "click", "1" });
}

// Keys by their X names, pressed one after the other.
bool PressKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments = { "key", "--delay", "60" };
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return Xdotool(arguments);
}

// Opens the main form's second menu ("Edit") from its menu bar and picks the item that
// lies that many steps below its first.
void ChooseEditMenuItem(XWindow main, int steps)
{
    ASSERT_TRUE(TapAt(main, 15, 10));
    std::this_thread::sleep_for(300ms);
    std::vector<std::string> keys = { "Right" };
    for (int i = 0; i < steps; ++i)
        keys.push_back("Down");
    keys.push_back("Return");
    ASSERT_TRUE(PressKeys(keys));
}

// The top of the first row of the editor's list in the window: the first place in the
// band column where the two white lines of a row's top lie over an even row's body.
std::optional<int> FirstRowTop(const WindowImage& image)
{
    if (image.width <= kBandColumn)
        return std::nullopt;
    for (int y = 0; y + 2 < image.height; ++y) {
        if (image.At(kBandColumn, y) == kWhite && image.At(kBandColumn, y + 1) == kWhite
            && image.At(kBandColumn, y + 2) == kEvenBody)
            return y;
    }
    return std::nullopt;
}

// Checks the rows that show whole from top on: bands and body colours in the band
// column, and a name's ink beside the icon.
void ExpectDrawnRows(const WindowImage& image, int top, int rows)
{
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const int t = top + row * kRowHeight;
        const uint32_t body = row % 2 == 0 ? kEvenBody : kOddBody;
        EXPECT_EQ(image.At(kBandColumn, t), kWhite);
        EXPECT_EQ(image.At(kBandColumn, t + 1), kWhite);
        for (const int y : { 2, 20, 37 })
            EXPECT_EQ(image.At(kBandColumn, t + y), body) << y;
        EXPECT_EQ(image.At(kBandColumn, t + 38), kGrey);
        EXPECT_EQ(image.At(kBandColumn, t + 39), kGrey);
        int ink = 0;
        for (int y = t + 2; y < t + 38; ++y) {
            for (int x = 40; x < std::min(200, image.width); ++x) {
                const uint32_t p = image.At(x, y);
                ink += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
            }
        }
        EXPECT_GT(ink, 10) << "the row shows its name";
    }
}

TEST(Editor, ImportsAnOpmlFileThroughTheMenuListsItsFeedsAndDeletesOne)
{
    ProgramFolder folder;
    const std::filesystem::path opml = folder.Path() / "feeds.opml";
    const std::filesystem::path settings = folder.Path() / "Quorva.ini";
    WriteOpml(opml);
    DisplayConnection display;
    ProgramProcess program(folder.Program());
    const XWindow main = display.WaitForWindow("Quorva 2.1", 20s);
    ASSERT_NE(main, 0u);

    // Edit, "Import URLs da opml" (the fourth item), then the file dialog.
    ChooseEditMenuItem(main, 3);
    const XWindow dialog = display.WaitForWindow("Open", 10s);
    ASSERT_NE(dialog, 0u) << "no file dialog";
    ASSERT_TRUE(WaitUntil([&] { return display.FocusWindow() == dialog; }, 5s));
    ASSERT_TRUE(Xdotool({ "type", "--delay", "20", opml.string() }));
    ASSERT_TRUE(PressKeys({ "Return" }));
    // A completion list that took the first Return lets the second through.
    XWindow report = display.WaitForWindow("xml import", 3s);
    if (!report && display.Viewable(dialog)) {
        ASSERT_TRUE(PressKeys({ "Return" }));
        report = display.WaitForWindow("xml import", 5s);
    }
    ASSERT_NE(report, 0u) << "no import report";
    EXPECT_EQ(StoredNames(settings), kNames);
    ASSERT_TRUE(WaitUntil([&] { return display.FocusWindow() == report; }, 5s));
    ASSERT_TRUE(PressKeys({ "Return" }));
    ASSERT_TRUE(WaitUntil([&] { return !display.Viewable(report); }, 5s));

    // Edit, "Gestisci URLs": the editor lists the feeds.
    ChooseEditMenuItem(main, 0);
    const XWindow editor = display.WaitForWindow("Settaggi", 10s);
    ASSERT_NE(editor, 0u) << "no editor";
    std::optional<WindowImage> listed;
    std::optional<int> top;
    ASSERT_TRUE(WaitUntil(
        [&] {
            listed = display.GrabSettled(editor, 5s);
            top = listed ? FirstRowTop(*listed) : std::nullopt;
            return top.has_value();
        },
        10s))
        << "no drawn rows";
    const int whole = (listed->height - *top) / kRowHeight;
    ASSERT_GE(whole, 4) << "rows that show whole";
    ExpectDrawnRows(*listed, *top, whole);

    // The last feed: select the first row, go to the end, "del", and Yes.
    ASSERT_TRUE(TapAt(editor, 120, *top + kRowHeight / 2));
    ASSERT_TRUE(PressKeys({ "End" }));
    const int menuHeight = *top - 64;
    ASSERT_TRUE(TapAt(editor, 204 + 17, menuHeight + 24 + 10));
    const XWindow question = display.WaitForWindow("Confirm", 10s);
    ASSERT_NE(question, 0u) << "no Yes/No question";
    ASSERT_TRUE(WaitUntil([&] { return display.FocusWindow() == question; }, 5s));
    ASSERT_TRUE(PressKeys({ "Return" })); // Yes is the default button
    std::vector<std::string> remaining(kNames.begin(), kNames.end() - 1);
    EXPECT_TRUE(WaitUntil([&] { return StoredNames(settings) == remaining; }, 10s));
    EXPECT_EQ(StoredNames(settings), remaining);

    // The editor lists the rest from its first row again.
    ASSERT_TRUE(WaitUntil([&] { return !display.Viewable(question); }, 5s));
    const std::optional<WindowImage> after = display.GrabSettled(editor, 10s);
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(FirstRowTop(*after), top);
    ExpectDrawnRows(*after, *top, whole);

    display.RequestClose(main);
    const auto code = program.WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

} // namespace
