// The real program reads a feed from the test compression service, run as a process
// of its own: "Leggi RSS" on the main form, the first feed, "scarica", and the titles
// form comes to the front with the feed's titles, the offline copy stored and the
// status line written. A second run answers No to "Feed exists" and reads the stored
// copy without asking the service again.

#include "service_process.h"
#include "temp_dir.h"
#include "x11_session.h"

#include "platform/workarea.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using platform::kBorderWidth;
using platform::kMenuHeight;

const std::string kMainTitle = "Quorva 2.1";
const std::string kChoiceTitle = "Scelta RSS";
const std::string kTitlesTitle = "Quorva";
const std::string kFeedUrl = "http://news.example/rss?lang=it&n=2";

// Line feeds only and no quotation-mark references: the offline copy is this text.
const std::string kEnvelope
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Quorva><originalSize>10240</originalSize><rss><channel>\n"
      "<item><title>Prima notizia</title><description>Testo uno</description></item>\n"
      "<item><title>Seconda notizia</title><description>Testo due</description></item>\n"
      "</channel></rss></Quorva>\n";

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The layout of a form as big as its window: a single border, and the controls moved
// by the work area's size beyond the 240 x 210 of the design.
struct Form {
    int width = 0;
    int height = 0;
    static int X(int clientX) { return kBorderWidth + clientX; }
    static int Y(int clientY) { return kBorderWidth + clientY; }
    int Dh() const { return height - 2 * kBorderWidth - kMenuHeight - 210; }
    int Dw() const { return width - 2 * kBorderWidth - 240; }
};

// A part of a window's picture.
struct Region {
    int x;
    int y;
    int width;
    int height;
};

// How many pixels of the region pass the test.
int Count(const WindowImage& image, const Region& region, const std::function<bool(uint32_t)>& test)
{
    int count = 0;
    for (int y = region.y; y < region.y + region.height && y < image.height; ++y) {
        for (int x = region.x; x < region.x + region.width && x < image.width; ++x)
            count += test(image.At(x, y));
    }
    return count;
}

bool Dark(uint32_t pixel)
{
    return (pixel >> 16 & 0xFF) < 96 && (pixel >> 8 & 0xFF) < 96 && (pixel & 0xFF) < 96;
}

// The status line's colour, clMaroon, and the blend of its edges with the background.
bool Maroon(uint32_t pixel)
{
    const uint32_t red = pixel >> 16 & 0xFF;
    return red >= 100 && (pixel >> 8 & 0xFF) < red / 2 && (pixel & 0xFF) < red / 2;
}

// A tap at a point of the window, as the user's pointer makes it.
void Tap(XWindow window, int x, int y)
{
    Xdotool({ "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "click",
        "1" });
}

// Does act until done holds: a tap or a key that comes before its window is ready
// for it is lost, and is made again.
bool Until(const std::function<void()>& act, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        act();
        const auto deadline = std::chrono::steady_clock::now() + 4s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done())
                return true;
            std::this_thread::sleep_for(20ms);
        }
    }
    return false;
}

class DownloadEndToEnd : public ::testing::Test {
protected:
    DownloadEndToEnd()
        : service_({ "--feed", kFeedUrl, Envelope(), "--request-log", work_.File("requests") })
    {
        settings_ = "[sito]\r\nurl=" + service_.BaseUrl() + "\r\ncosto=2\r\n\r\n[urls]\r\nNotizie=" + kFeedUrl
            + "\r\nAltro=http://other.example/rss\r\n";
        WriteAll(folder_.Path() / "Quorva.ini", settings_);
    }

    std::string Envelope()
    {
        WriteAll(work_.File("envelope.xml"), kEnvelope);
        return work_.File("envelope.xml");
    }

    std::unique_ptr<ProgramProcess> Start()
    {
        // No system bus: bringing up the connection ends at once.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + work_.File("no-bus")).c_str(), 1);
        return std::make_unique<ProgramProcess>(folder_.Program());
    }

    Form FormOf(XWindow window)
    {
        const WindowImage image = display_.Grab(window);
        return { image.width, image.height };
    }

    bool Topmost(const std::string& title)
    {
        const XWindow top = display_.TopmostViewable();
        return top && display_.Title(top) == title;
    }

    std::string Requests() const { return ReadAll(work_.File("requests")); }

    // "Leggi RSS": the main form's middle picture, centred, 2 pixels into the panel
    // below the menu bar. Then "scarica" on the first feed (selected when the form
    // opens): 8 pixels in, just below the feed list, which takes the work area's extra
    // height. It either sends the request or asks about the stored copy.
    XWindow ChooseAndDownload(XWindow main)
    {
        const Form mainForm = FormOf(main);
        const int readX = Form::X((mainForm.width - 2 * kBorderWidth) / 2);
        if (!Until([&] { Tap(main, readX, Form::Y(kMenuHeight + 2 + 29)); },
                [&] { return Topmost(kChoiceTitle); })) {
            ADD_FAILURE() << "the feed-choice form did not come up";
            return 0;
        }
        const XWindow choice = display_.TopmostViewable();
        const int scaricaY = Form::Y(122 + FormOf(choice).Dh() + 16);
        EXPECT_TRUE(Until([&] { Tap(choice, Form::X(8 + 50), scaricaY); },
            [&] { return !Requests().empty() || Topmost(kTitlesTitle) || Topmost("Feed exists"); }))
            << "scarica did nothing";
        return choice;
    }

    // The titles list shows ink in the text of its first rows, and the row after them
    // is empty.
    void ExpectTitlesShown(XWindow titles, int rows)
    {
        const std::optional<WindowImage> image = display_.GrabSettled(titles, 10s);
        ASSERT_TRUE(image.has_value()) << "the titles form does not settle";
        const Form form { image->width, image->height };
        for (int row = 0; row <= rows; ++row) {
            const Region text { Form::X(60), Form::Y(40 * row + 5), 230 + form.Dw() - 60, 30 };
            if (row < rows)
                EXPECT_GT(Count(*image, text, Dark), 20) << "no title drawn in row " << row;
            else
                EXPECT_EQ(Count(*image, text, Dark), 0) << "a title too many";
        }
    }

    testing_support::TempDir work_ { "quorva-e2e-download" };
    testing_support::ServiceProcess service_;
    ProgramFolder folder_;
    DisplayConnection display_;
    std::string settings_;
};

TEST_F(DownloadEndToEnd, ReadsAFeedFromTheServiceThenTheStoredCopy)
{
    const fs::path copy = folder_.Path() / "oldRSS" / "Notizie.xml";
    const std::string request = "GET /core.php?" + kFeedUrl
        + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service_.Port()) + "\r\n\r\n";
    {
        auto program = Start();
        const XWindow main = display_.WaitForWindow(kMainTitle, 20s);
        ASSERT_NE(main, 0u);
        const XWindow choice = ChooseAndDownload(main);
        ASSERT_NE(choice, 0u);

        ASSERT_TRUE(Until([] {}, [&] { return Topmost(kTitlesTitle); }))
            << "the titles form did not come to the front";
        const XWindow titles = display_.TopmostViewable();
        EXPECT_EQ(display_.FocusWindow(), titles);
        EXPECT_EQ(Requests(), request);
        EXPECT_EQ(ReadAll(copy), kEnvelope);
        EXPECT_FALSE(fs::exists(folder_.Path() / "tmpinfile")) << "deleted after a good read";
        ExpectTitlesShown(titles, 2);

        // Back on the feed choice, the status line shows the sizes and their cost.
        const int backY = Form::Y(123 + FormOf(titles).Dh() / 2 + 18);
        ASSERT_TRUE(
            Until([&] { Tap(titles, Form::X(1 + 18), backY); }, [&] { return Topmost(kChoiceTitle); }));
        ASSERT_EQ(display_.TopmostViewable(), choice);
        const std::optional<WindowImage> shown = display_.GrabSettled(choice, 10s);
        ASSERT_TRUE(shown.has_value());
        const Form choiceForm { shown->width, shown->height };
        const Region status { Form::X(8), Form::Y(178 + choiceForm.Dh()), 224 + choiceForm.Dw(), 30 };
        EXPECT_GT(Count(*shown, status, Maroon), 50) << "the status line is empty";

        display_.RequestClose(main);
        ASSERT_TRUE(program->WaitExit(10s).has_value());
    }
    EXPECT_EQ(ReadAll(folder_.Path() / "Quorva.ini"), settings_) << "the settings file byte for byte";

    // The second run finds the copy and answers No: the copy is read, nothing is asked
    // of the service.
    auto program = Start();
    const XWindow main = display_.WaitForWindow(kMainTitle, 20s);
    ASSERT_NE(main, 0u);
    ASSERT_NE(ChooseAndDownload(main), 0u);
    ASSERT_TRUE(Until([] {}, [&] { return Topmost("Feed exists"); })) << "no question about the stored copy";
    // Neither Escape nor the window's close control answers the box; its No does (the
    // N key).
    ASSERT_TRUE(Xdotool({ "key", "Escape" }));
    display_.RequestClose(display_.TopmostViewable());
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(Topmost("Feed exists")) << "Escape or the close control ended the question";
    ASSERT_TRUE(Until(
        [] {
            Xdotool({ "key", "n" });
        },
        [&] { return Topmost(kTitlesTitle); }))
        << "the titles form did not come to the front";
    const XWindow titles = display_.TopmostViewable();
    ExpectTitlesShown(titles, 2);
    EXPECT_EQ(Requests(), request) << "no second request";
    EXPECT_EQ(ReadAll(copy), kEnvelope);

    display_.RequestClose(main);
    ASSERT_TRUE(program->WaitExit(10s).has_value());
    EXPECT_EQ(ReadAll(folder_.Path() / "Quorva.ini"), settings_);
}

} // namespace
