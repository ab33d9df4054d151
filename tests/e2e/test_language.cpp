// The real program on a virtual screen with the English language file we ship: after a
// restart the main form's labels and menus show the English captions; "Reset language"
// from the menu and another restart bring the Italian ones back.
//
// What the screen shows is compared pixel for pixel with what the same program shows
// in other runs: the built-in Italian captions, and a language file of this test that
// holds the English captions expected on the main form.

#include "file_bytes.h"
#include "x11_session.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Quorva 2.1";

using testing_support::ReadBytes;
using testing_support::WriteBytes;

// How many pixels differ; the images have the same size.
std::size_t Differing(const WindowImage& a, const WindowImage& b)
{
    if (a.width != b.width || a.height != b.height)
        return a.pixels.size() + b.pixels.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

// The centre of the second word on the menu bar ("Edit"), found in the pixels of the
// bar's rows: columns that hold anything but the bar's own colour, grouped into words.
std::optional<std::pair<int, int>> SecondMenuTitle(const WindowImage& main)
{
    const int top = 2;
    const int bottom = 24;
    const std::uint32_t bar = main.At(main.width - 4, 13);
    std::vector<std::pair<int, int>> words;
    int gap = 1000;
    for (int x = 2; x < main.width - 2; ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y)
            ink = main.At(x, y) != bar;
        if (!ink) {
            ++gap;
            continue;
        }
        if (gap >= 6)
            words.push_back({ x, x });
        words.back().second = x;
        gap = 0;
    }
    if (words.size() < 2)
        return std::nullopt;
    return std::make_pair((words[1].first + words[1].second) / 2, (top + bottom) / 2);
}

// What one run shows: the main form, then the "Edit" menu opened with a tap.
struct Screens {
    WindowImage main;
    WindowImage editMenu;
};

class LanguageRunTest : public ::testing::Test {
protected:
    // Starts the program, takes both pictures and leaves the menu open.
    Screens Start()
    {
        process_.emplace(folder_.Program());
        main_ = display_.WaitForWindow(kTitle, 20s);
        EXPECT_NE(main_, 0u) << "no window titled \"" << kTitle << "\" appeared";
        Screens screens;
        if (main_ == 0)
            return screens;
        // The pointer rests below the panel, where nothing lights up under it.
        EXPECT_TRUE(Xdotool({ "mousemove", "--window", std::to_string(main_), "120", "300" }));
        const auto main = display_.GrabSettled(main_, 10s);
        EXPECT_TRUE(main.has_value()) << "the main form did not settle";
        if (!main)
            return screens;
        screens.main = *main;
        const auto edit = SecondMenuTitle(screens.main);
        EXPECT_TRUE(edit.has_value()) << "no second title on the menu bar";
        if (!edit)
            return screens;
        EXPECT_TRUE(Xdotool({ "mousemove", "--window", std::to_string(main_), std::to_string(edit->first),
            std::to_string(edit->second), "click", "1" }));
        const XWindow menu = display_.WaitForWindowOver(main_, 10s);
        EXPECT_NE(menu, 0u) << "the Edit menu did not open";
        if (menu == 0)
            return screens;
        const auto shown = display_.GrabSettled(menu, 10s);
        EXPECT_TRUE(shown.has_value()) << "the Edit menu did not settle";
        if (shown)
            screens.editMenu = *shown;
        return screens;
    }

    // Closes the open menu and the program.
    void Stop()
    {
        Xdotool({ "key", "Escape" });
        display_.WaitUntilTopmost(main_, 5s);
        display_.RequestClose(main_);
        const auto code = process_->WaitExit(10s);
        EXPECT_TRUE(code.has_value()) << "closing the main form did not end the program";
        process_.reset();
    }

    std::filesystem::path Settings() const { return folder_.Path() / "Quorva.ini"; }

    ProgramFolder folder_;
    DisplayConnection display_;
    std::optional<ProgramProcess> process_;
    XWindow main_ = 0;
};

TEST_F(LanguageRunTest, EnglishAfterARestartAndItalianAgainAfterResetLanguage)
{
    const std::filesystem::path english = folder_.Path() / "English.lng";
    std::filesystem::copy_file(QUORVA_ENGLISH_LNG, english);

    // The built-in Italian captions.
    const Screens italian = Start();
    Stop();
    ASSERT_FALSE(italian.main.pixels.empty());

    // The main form's English captions as this test expects them, in a file of its own.
    WriteBytes(folder_.Path() / "Expected.lng",
        "[Form1]\r\nLabel1=Read RSS\r\nLabel2=Exit\r\nLabel3=Help\r\nMenuItem1=Menu\r\nMenuItem2=Read RSS\r\n"
        "MenuItem4=Help\r\nMenuItem5=Exit\r\nMenuItem6=Edit\r\nMenuItem7=Manage URLs\r\n"
        "MenuItem8=Quorva on the Web\r\nMenuItem9=Change Quorva server url\r\n"
        "MenuItem3=Import URLs from opml\r\nMenuItem10=Input Kb cost\r\nMenuItem11=Change language\r\n"
        "MenuItem12=Reset language\r\n");
    WriteBytes(Settings(), "[sito]\r\nlanguage=" + (folder_.Path() / "Expected.lng").string() + "\r\n");
    const Screens expected = Start();
    Stop();

    // The language file we ship, chosen before the start.
    WriteBytes(Settings(), "[sito]\r\nlanguage=" + english.string() + "\r\n");
    const Screens shown = Start();
    ASSERT_FALSE(shown.editMenu.pixels.empty());
    EXPECT_GT(Differing(shown.main, italian.main), 0u) << "the main form still shows the Italian captions";
    EXPECT_GT(Differing(shown.editMenu, italian.editMenu), 0u) << "the menu still shows the Italian captions";
    EXPECT_EQ(Differing(shown.main, expected.main), 0u) << "the main form does not show the English captions";
    EXPECT_EQ(Differing(shown.editMenu, expected.editMenu), 0u)
        << "the menu does not show the English captions";

    // "Reset language", the menu's last command, then the notice's OK.
    ASSERT_TRUE(Xdotool({ "key", "Up", "Return" }));
    const XWindow notice = display_.WaitForWindowOver(main_, 10s);
    ASSERT_NE(notice, 0u) << "no restart notice";
    ASSERT_TRUE(Xdotool({ "key", "Return" }));
    ASSERT_TRUE(display_.WaitUntilTopmost(main_, 10s)) << "the notice did not close";
    EXPECT_EQ(ReadBytes(Settings()), "[sito]\r\nlanguage=ITA\r\n");
    EXPECT_TRUE(Xdotool({ "mousemove", "--window", std::to_string(main_), "120", "300" }));
    const auto unchanged = display_.GrabSettled(main_, 10s);
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(Differing(*unchanged, shown.main), 0u) << "the captions change only at the next start";
    display_.RequestClose(main_);
    ASSERT_TRUE(process_->WaitExit(10s).has_value());
    process_.reset();

    // After the restart: Italian again.
    const Screens reset = Start();
    Stop();
    EXPECT_EQ(Differing(reset.main, italian.main), 0u) << "the main form does not show the Italian captions";
    EXPECT_EQ(Differing(reset.editMenu, italian.editMenu), 0u)
        << "the menu does not show the Italian captions";
}

} // namespace
