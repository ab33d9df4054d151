// The real program on a virtual screen: a first start shows the main form; a second
// start brings the first to the front and ends at once, touching no file.

#include "file_bytes.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Quorva 2.1";

using testing_support::ReadBytes;

// WaitExit yields an empty optional when the program is still running at the limit, so the ASSERT
// on has_value must come before the code is read; a hang and a wrong exit code then fail with
// different messages.
TEST(Startup, FirstStartWithoutSettingsShowsTheMainFormAndClosingEndsWithZero)
{
    ProgramFolder folder;
    DisplayConnection display;
    ProgramProcess first(folder.Program());

    const XWindow main = display.WaitForWindow(kTitle, 20s);
    ASSERT_NE(main, 0u) << "no window titled \"" << kTitle << "\" appeared";
    // Checked while the program still runs, so this covers what the start does and not what
    // closing might write.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Quorva.ini"));

    display.RequestClose(main);
    const auto code = first.WaitExit(10s);
    ASSERT_TRUE(code.has_value()) << "closing the main form did not end the program";
    EXPECT_EQ(*code, 0);
}

// The command line is not read, Qt's own options included: each of these would stop
// the start or move the program elsewhere if Qt took it.
TEST(Startup, QtOptionsOnTheCommandLineAreIgnored)
{
    ProgramFolder folder;
    DisplayConnection display;
    ProgramProcess first(folder.Program(),
        { "-platform", "nonexistent", "-display", ":65000", "-style", "nonexistent", "-platformpluginpath",
            "/nonexistent" });

    const XWindow main = display.WaitForWindow(kTitle, 20s);
    ASSERT_NE(main, 0u) << "the program did not start on the test display";

    display.RequestClose(main);
    const auto code = first.WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

// One first instance lives through both cases, while each pass starts a second instance of its own
// from the same folder.
TEST(Startup, SecondStartRestoresAndRaisesTheFirstAndEndsWithZero)
{
    ProgramFolder folder;
    DisplayConnection display;
    ProgramProcess first(folder.Program());
    const XWindow main = display.WaitForWindow(kTitle, 20s);
    ASSERT_NE(main, 0u);

    const std::filesystem::path settings = folder.Path() / "Quorva.ini";
    struct Case {
        const char* name;
        bool withSettings;
    };
    // The case without a settings file has to run first: the other one writes Quorva.ini and
    // nothing removes it, so in reverse order the check that no file exists would fail.
    for (const Case& c : {Case{"without a settings file", false}, Case{"with a settings file", true}}) {
        SCOPED_TRACE(c.name);
        if (c.withSettings) {
            std::ofstream(settings, std::ios::binary) << "[sito]\r\nurl=http://example.invalid/\r\n";
            // Dated an hour back, so that even a rewrite with the same bytes shows as a changed
            // time, however coarse the file system's clock is.
            std::filesystem::last_write_time(settings, std::filesystem::file_time_type::clock::now() - 1h);
        }
        const std::string bytesBefore = c.withSettings ? ReadBytes(settings) : std::string();
        // Read back from the file instead of reusing the value set above, because the file system
        // may round a time when it stores it.
        const auto timeBefore = c.withSettings ? std::filesystem::last_write_time(settings)
                                               : std::filesystem::file_time_type();

        // Hide the first instance's window and put another one over the screen.
        display.Unmap(main);
        // With the window hidden and the cover on top, the checks after the second start can pass
        // only if something brought the window back.
        ASSERT_FALSE(display.Viewable(main));
        const XWindow cover = display.CoverScreen();
        ASSERT_EQ(display.TopmostViewable(), cover);

        ProgramProcess second(folder.Program());
        const auto code = second.WaitExit(2s);
        ASSERT_TRUE(code.has_value()) << "the second start did not end within two seconds";
        EXPECT_EQ(*code, 0);

        EXPECT_TRUE(display.Viewable(main)) << "the first window was not restored";
        EXPECT_EQ(display.TopmostViewable(), main) << "the first window was not raised";
        EXPECT_EQ(display.FocusWindow(), main) << "the first window did not get the focus";

        if (c.withSettings) {
            EXPECT_EQ(ReadBytes(settings), bytesBefore);
            EXPECT_EQ(std::filesystem::last_write_time(settings), timeBefore);
        } else {
            EXPECT_FALSE(std::filesystem::exists(settings));
        }
        // The next pass makes its own cover, and the last one must not stay over the main form.
        display.Destroy(cover);
    }

    // The first instance must still be running after both second starts, and must still end
    // normally.
    display.RequestClose(main);
    const auto code = first.WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

} // namespace
