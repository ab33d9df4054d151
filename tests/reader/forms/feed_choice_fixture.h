#pragma once
// The feed-choice form's tests share this: a program folder of their own, the forms
// the feed choice works with (main menu, titles form), a recorder of the boxes, the
// settings file and the envelopes of the tests, and the previous offline copy that
// every failed download must leave whole.

#include "gui_support.h"
#include "temp_dir.h"

#include "feed/gunzip.h"
#include "feed/rssitem.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit5.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/workarea.h"
#include "settings/paths.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

inline const char* const kFeed = "Il Post";
inline const char* const kFeedUrl = "http://feeds.example/ilpost?a=1&b=2";
inline const char* const kBaseUrl = "http://127.0.0.1:9/svc";

// A 32 x 32 picture whose every pixel differs from the others, so that its place shows.
inline QImage TestPacket()
{
    QImage icon(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            icon.setPixel(x, y, qRgb(100 + 4 * x, 7 * y, 255 - 3 * x));
    }
    return icon;
}

// The settings file as the reader writes it: CR LF line ends, one empty line between
// sections.
inline std::string Settings(const std::string& sito, const std::string& urls)
{
    return "[sito]\r\n" + sito + "\r\n[urls]\r\n" + urls;
}

inline std::string DefaultSettings(const std::string& price = "2")
{
    return Settings(std::string("url=") + kBaseUrl + "\r\ncosto=" + price + "\r\n",
        std::string(kFeed) + "=" + kFeedUrl
            + "\r\nLa Stampa=http://feeds.example/lastampa\r\n"
              "Senza nome=http://feeds.example/x\r\n");
}

// An envelope with two items and the given originalSize, padded with a comment to at
// least padTo bytes. The first title carries one of the quotation-mark references.
inline std::string Envelope(int originalSize, std::size_t padTo = 0)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<Quorva><originalSize>" + std::to_string(originalSize)
        + "</originalSize><rss><channel>\r\n"
          "<item><title>L&#x92;Aquila</title><description>Prima notizia</description></item>\r\n"
          "<item><title>Roma</title><description>Seconda notizia</description></item>\r\n"
          "</channel></rss>";
    const std::string end = "</Quorva>\r\n";
    const std::size_t bare = text.size() + end.size() + 7; // with "<!--" and "-->"
    if (padTo > bare)
        text += "<!--" + std::string(padTo - bare, ' ') + "-->";
    return text + end;
}

// What the offline copy of an envelope holds after the completion.
inline std::string Stored(const std::string& envelope)
{
    return FixQuoteText(envelope);
}

inline const std::vector<std::string> kNewTitles = { "L'Aquila", "Roma" };
inline const std::string kPrevious
    = "<?xml version=\"1.0\"?>\n<Quorva><originalSize>5</originalSize><rss><channel>\n"
      "<item><title>Vecchia</title><description>Testo</description></item>\n"
      "</channel></rss></Quorva>\n";

class FeedChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramDirectory(dir_.Path().string());
        // No system bus: the connection step ends at once.
        if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            busAddress_ = address;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir_.File("no-bus")).c_str(), 1);
        platform::SetWorkAreaOverride(WorkAreaFor(240, 210));
        form1_ = std::make_unique<TForm1>();
        Form1 = form1_.get();
        PacketBitmap = std::make_unique<QImage>(TestPacket());
        form5_ = std::make_unique<TForm5>();
        Form5 = form5_.get();
        form5_->FormCreateEvent();
    }

    void TearDown() override
    {
        if (form2_)
            form2_->HTTPClient.Disconnect();
        form2_.reset();
        Form2 = nullptr;
        form5_.reset();
        Form5 = nullptr;
        form1_.reset();
        Form1 = nullptr;
        PacketBitmap.reset();
        platform::SetWorkAreaOverride(std::nullopt);
        if (busAddress_)
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_->c_str(), 1);
        else
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        ContentLength = 0;
    }

    TForm2& CreateFeedChoice()
    {
        form2_.reset();
        form2_ = std::make_unique<TForm2>();
        Form2 = form2_.get();
        form2_->FormCreateEvent();
        return *form2_;
    }

    // The form as the main menu shows it, with the feed of that name selected.
    TForm2& FeedChoiceWith(const std::string& settings, const std::string& feed = kFeed)
    {
        platform::WriteWholeFile(SettingsFilePath(), settings);
        TForm2& form = CreateFeedChoice();
        for (int i = 0; i < form.editurl->Count(); ++i) {
            if (form.editurl->ItemText(i) == feed)
                form.editurl->SetItemIndex(i);
        }
        return form;
    }

    // Draws one row straight into an image of the row's size.
    QImage DrawRow(int index, unsigned state, QSize size = { 200, 40 })
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        platform::TCanvas canvas(painter);
        canvas.SetBrushColor(QColor(Qt::blue));
        form2_->editurlDrawItem(canvas, index, QRect(QPoint(0, 0), size), state);
        return image;
    }

    // Hands the body to the form as the client would: headers, pieces, completion.
    void Answer(TForm2& form, const std::string& body, bool declareLength = true)
    {
        form.TakeContentLength(declareLength ? std::to_string(body.size()) : "");
        for (std::size_t at = 0; at < body.size(); at += 1000) {
            const std::string piece = body.substr(at, 1000);
            EXPECT_EQ(form.HTTPClientInput(form.HTTPClient, piece.data(), piece.size()), piece.size());
        }
        form.HTTPClientDoneInput(form.HTTPClient);
    }

    // "scarica" answered Yes over a store that holds the previous copy, with a titles
    // list from before whose text box says "memo before"; the download runs.
    TForm2& StartedDownload(const std::string& settings)
    {
        TForm2& form = FeedChoiceWith(settings);
        std::filesystem::create_directories(OfflineStoreFolder());
        platform::WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
        ClearTitles();
        form5_->AppendTitle("shown before", std::make_unique<TMyRSSitem>("shown before", "x"));
        form5_->SetMemoText("memo before");
        form5_->hide();
        boxes_.Answer(platform::IDYES);
        form.Button1Click();
        EXPECT_TRUE(form.DownloadRunning());
        boxes_.Clear();
        return form;
    }

    // The names in the offline store.
    static std::vector<std::string> StoreEntries()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(OfflineStoreFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static std::string IncomingPath() { return OfflineStoreFolder() + "/download.part"; }

    std::vector<std::string> ListedTitles() const
    {
        std::vector<std::string> titles;
        for (int i = 0; i < form5_->TitleCount(); ++i)
            titles.push_back(form5_->titoli->ItemText(i));
        return titles;
    }

    testing_support::TempDir dir_;
    std::optional<std::string> busAddress_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm5> form5_;
    testing_support::BoxRecorder boxes_;
};

} // namespace testing_support
