// The real program reads a feed from the test compression service, run as a process
// of its own: "Leggi RSS" on the main form, the first feed, "scarica", and the titles
// form comes to the front with the feed's titles, the offline copy stored and the
// status line written. A second run answers No to "Feed exists" and reads the stored
// copy without asking the service again.

#include "service_process.h"
#include "temp_dir.h"
#include "x11_session.h"

#include "platform/workarea.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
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

// A form's client point on the screen: the forms have a single border.
struct Form {
    ScreenBox box;
    int X(int clientX) const { return box.x + kBorderWidth + clientX; }
    int Y(int clientY) const { return box.y + kBorderWidth + clientY; }
    // How much taller than designed (210) the forms' work area is.
    int Dh() const { return box.height - 2 * kBorderWidth - kMenuHeight - 210; }
    int Dw() const { return box.width - 2 * kBorderWidth - 240; }
};

// How many pixels of the box pass the test.
int Count(const ScreenImage& image, const std::function<bool(uint32_t)>& test)
{
    int count = 0;
    for (const uint32_t pixel : image.pixels)
        count += test(pixel);
    return count;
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

bool Dark(uint32_t pixel)
{
    return (pixel >> 16 & 0xFF) < 96 && (pixel >> 8 & 0xFF) < 96 && (pixel & 0xFF) < 96;
}

// The status line's colour, clMaroon, and the blend of its edges with the background.
bool Maroon(uint32_t pixel)
{
    const int red = pixel >> 16 & 0xFF;
    return red >= 100 && (pixel >> 8 & 0xFF) < red / 2 && (pixel & 0xFF) < red / 2;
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
        return std::make_unique<ProgramProcess>(folder_.Program(),
            std::vector<std::string> { "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + work_.File("no-bus") });
    }

    // "Leggi RSS": the main form's middle picture, centred, 2 pixels into the panel
    // below the menu bar.
    void ReadFeeds(XWindow main)
    {
        const Form form { display_.Geometry(main) };
        display_.Click(form.X((form.box.width - 2 * kBorderWidth) / 2), form.Y(kMenuHeight + 2 + 29));
    }

    // "scarica": 8 pixels in, just below the feed list, which takes the work area's
    // extra height.
    void Scarica(XWindow choice)
    {
        const Form form { display_.Geometry(choice) };
        display_.Click(form.X(8 + 50), form.Y(122 + form.Dh() + 16));
    }

    std::string Requests() const { return ReadAll(work_.File("requests")); }

    bool Topmost(const std::string& title)
    {
        const XWindow top = display_.TopmostViewable();
        return top && display_.Title(top) == title;
    }

    // Leggi RSS, the first feed (selected when the form opens) and scarica, which
    // either sends the request or asks about the stored copy.
    XWindow ChooseAndDownload(XWindow main)
    {
        if (!Until([&] { ReadFeeds(main); }, [&] { return Topmost(kChoiceTitle); })) {
            ADD_FAILURE() << "the feed-choice form did not come up";
            return 0;
        }
        const XWindow choice = display_.TopmostViewable();
        const bool started = Until([&] { Scarica(choice); },
            [&] { return !Requests().empty() || Topmost(kTitlesTitle) || Topmost("Feed exists"); });
        EXPECT_TRUE(started) << "scarica did nothing";
        return choice;
    }

    // The titles list shows ink in the text of its first rows, and the row after them
    // is empty.
    void ExpectTitlesShown(XWindow titles, int rows)
    {
        const Form form { display_.Geometry(titles) };
        for (int row = 0; row <= rows; ++row) {
            const ScreenImage text
                = display_.Capture({ form.X(60), form.Y(40 * row + 5), 230 + form.Dw() - 60, 30 });
            if (row < rows)
                EXPECT_GT(Count(text, Dark), 20) << "no title drawn in row " << row;
            else
                EXPECT_EQ(Count(text, Dark), 0) << "a title too many";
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

        const XWindow titles = display_.WaitForTopmost(kTitlesTitle, 20s);
        ASSERT_NE(titles, 0u) << "the titles form did not come to the front";
        EXPECT_EQ(display_.FocusWindow(), titles);
        EXPECT_EQ(Requests(), request);
        EXPECT_EQ(ReadAll(copy), kEnvelope);
        EXPECT_FALSE(fs::exists(folder_.Path() / "tmpinfile")) << "deleted after a good read";
        ExpectTitlesShown(titles, 2);

        // Back on the feed choice, the status line shows the sizes and their cost.
        const Form titlesForm { display_.Geometry(titles) };
        ASSERT_TRUE(
            Until([&] { display_.Click(titlesForm.X(1 + 18), titlesForm.Y(123 + titlesForm.Dh() / 2 + 18)); },
                [&] { return Topmost(kChoiceTitle); }));
        ASSERT_EQ(display_.TopmostViewable(), choice);
        const Form choiceForm { display_.Geometry(choice) };
        const ScreenImage status = display_.Capture(
            { choiceForm.X(8), choiceForm.Y(178 + choiceForm.Dh()), 224 + choiceForm.Dw(), 30 });
        EXPECT_GT(Count(status, Maroon), 50) << "the status line is empty";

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
    ASSERT_NE(display_.WaitForTopmost("Feed exists", 20s), 0u) << "no question about the stored copy";
    // The box's No.
    ASSERT_TRUE(Until([&] { display_.PressKey("Escape"); }, [&] { return Topmost(kTitlesTitle); }))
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
