// Downloads through the feed-choice form with the real HTTP client, against the test
// compression service on 127.0.0.1: every way the service answers or breaks ends in
// its outcome, with one box at most, the settings file untouched and the previous
// offline copy whole unless a good copy replaced it; one download at a time whatever
// the user does meanwhile; and an offline store that cannot be used ends in a message,
// never in a hang.

#include "compression_service.h"
#include "feed_choice_fixture.h"

#include "feed/transfer.h"
#include "forms/Unit2.h"
#include "forms/Unit5.h"
#include "platform/boxes.h"
#include "platform/files.h"
#include "settings/paths.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ReadWholeFile;
using platform::WriteWholeFile;
using testing_support::CompressionService;
using testing_support::FeedChoiceTest;
using testing_support::kFeed;
using testing_support::kFeedUrl;
using testing_support::kNewTitles;
using testing_support::kPrevious;
using testing_support::ServiceMode;
using testing_support::Settings;
using testing_support::Stored;

// Its size comes from originalSize, whatever the framing.
const std::string kServedEnvelope = testing_support::Envelope(10240, 10240);
const std::vector<std::string> kShownBefore = { "shown before" };

class DownloadTest : public FeedChoiceTest {
protected:
    void SetUp() override
    {
        FeedChoiceTest::SetUp();
        service_.AddFeed(kFeedUrl, kServedEnvelope);
        service_.SetTrickleDelay(std::chrono::microseconds(100));
        settings_ = Settings("url=" + service_.BaseUrl() + "\r\ncosto=2\r\n",
            std::string(kFeed) + "=" + kFeedUrl + "\r\nLa Stampa=http://feeds.example/lastampa\r\n");
    }

    // The form over the service, the feed selected, with a previous offline copy and a
    // titles list from before; the stalls end after a second.
    TForm2& Ready()
    {
        TForm2& form = FeedChoiceWith(settings_);
        form.HTTPClient.SetTimeouts(5, 1);
        fs::create_directories(OfflineStoreFolder());
        WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
        ClearTitles();
        form5_->AppendTitle("shown before", std::make_unique<TMyRSSitem>("shown before", "x"));
        form5_->hide();
        return form;
    }

    // Runs the event loop until the form's download has ended; during runs between
    // the loop's turns. False when it has not ended within the limit.
    static bool RunDownload(TForm2& form, const std::function<void()>& during = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (form.DownloadRunning() && std::chrono::steady_clock::now() < deadline) {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
            if (during)
                during();
        }
        return !form.DownloadRunning();
    }

    // "scarica" answered Yes, and the download to its end.
    void Download(TForm2& form)
    {
        boxes_.Answer(platform::IDYES);
        form.Button1Click();
        ASSERT_TRUE(form.DownloadRunning());
        boxes_.Clear();
        ASSERT_TRUE(RunDownload(form)) << "the download did not end";
    }

    std::string ServedBody() const { return service_.BodyFor(kFeedUrl).value_or(""); }

    CompressionService service_;
    std::string settings_;
};

// ---------------------------------------------------------------------------------
// The service's answers and faults

enum class Outcome {
    Listed, // titles listed, the status line, the new copy
    Unreadable, // "error reading feeds RSS"
    Broken, // "errore"
    NetworkError, // one error box with the client's text
};

struct FaultCase {
    ServiceMode mode;
    Outcome outcome;
    bool declared = true; // the answer carries a Content-Length
    const char* text = ""; // NetworkError: what the box says
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << testing_support::ServiceModeName(c.mode);
}

class FaultTest : public DownloadTest, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(FaultTest, EndsInItsOutcomeAndKeepsWhatThatOutcomeKeeps)
{
    const FaultCase& c = GetParam();
    service_.SetMode(c.mode);
    TForm2& form = Ready();
    Download(form);
    // What the service sent: the feed's body, or its error page.
    const std::string body
        = c.mode == ServiceMode::NotFound ? ReadWholeFile(TransferFilePath()) : ServedBody();
    if (c.mode == ServiceMode::NotFound) {
        EXPECT_NE(body.find("404 Not Found"), std::string::npos) << body;
    }

    const std::vector<std::string> boxes = boxes_.Texts();
    switch (c.outcome) {
    case Outcome::Listed:
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        break;
    case Outcome::Unreadable:
        EXPECT_EQ(boxes, std::vector<std::string> { "error reading feeds RSS" });
        break;
    case Outcome::Broken:
        EXPECT_EQ(boxes, std::vector<std::string> { "errore" });
        break;
    case Outcome::NetworkError:
        ASSERT_EQ(boxes.size(), 1u) << "exactly one error box";
        EXPECT_EQ(boxes_.Requests().front().kind, platform::BoxKind::Error);
        EXPECT_NE(boxes.front().find(c.text), std::string::npos) << boxes.front();
        break;
    }

    const bool listed = c.outcome == Outcome::Listed;
    const bool completed = c.outcome != Outcome::NetworkError;
    EXPECT_EQ(form.Label1->text().toStdString(),
        listed ? StatusLine(static_cast<uint32_t>(body.size()), 10240, 2, '.') : "");
    EXPECT_EQ(ListedTitles(), listed ? kNewTitles : kShownBefore);
    EXPECT_EQ(form5_->isVisible(), listed);
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), listed ? Stored(kServedEnvelope) : kPrevious);
    EXPECT_TRUE(form.ReceivedBody().empty());
    EXPECT_EQ(form.ReceivedBody().capacity(), std::string().capacity()) << "the body's memory is given back";
    if (completed) {
        EXPECT_EQ(form.ProgressBar1->maximum(),
            static_cast<int>(ProgressMaximum(
                c.declared ? std::optional<uint32_t>(static_cast<uint32_t>(body.size())) : std::nullopt)));
    }
    if (c.outcome == Outcome::Listed || c.outcome == Outcome::Unreadable) {
        EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum()) << "unpacked: the bar ends full";
    }
    if (completed && !listed)
        EXPECT_EQ(ReadWholeFile(TransferFilePath()), body) << "the transfer file stays for a look";
    else
        EXPECT_FALSE(fs::exists(TransferFilePath()));
    EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings_) << "the settings file byte for byte";
    std::vector<std::string> store;
    for (const auto& entry : fs::directory_iterator(OfflineStoreFolder()))
        store.push_back(entry.path().filename().string());
    EXPECT_EQ(store, std::vector<std::string> { "Il Post.xml" }) << "nothing else is left in the store";

    // The form is ready for the next download, which goes well.
    service_.SetMode(ServiceMode::ContentLength);
    Download(form);
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_EQ(ListedTitles(), kNewTitles);
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), Stored(kServedEnvelope));
}

INSTANTIATE_TEST_SUITE_P(Service, FaultTest,
    ::testing::Values(FaultCase { ServiceMode::ContentLength, Outcome::Listed },
        FaultCase { ServiceMode::Chunked, Outcome::Listed, false },
        FaultCase { ServiceMode::CloseDelimited, Outcome::Listed, false },
        FaultCase { ServiceMode::ContentEncoding, Outcome::Listed },
        FaultCase { ServiceMode::Interim, Outcome::Listed },
        FaultCase { ServiceMode::Trickle, Outcome::Listed },
        FaultCase { ServiceMode::Plain, Outcome::Listed },
        FaultCase { ServiceMode::NotFound, Outcome::Unreadable },
        FaultCase { ServiceMode::WrongCrc, Outcome::Broken },
        FaultCase { ServiceMode::WrongLength, Outcome::Broken },
        FaultCase { ServiceMode::Truncated, Outcome::Broken },
        FaultCase { ServiceMode::CloseBeforeHeaders, Outcome::NetworkError, true,
            "Connection closed before the answer's headers" },
        FaultCase { ServiceMode::CloseMidBody, Outcome::NetworkError, true,
            "Connection closed before the end of the answer" },
        FaultCase { ServiceMode::CloseMidChunked, Outcome::NetworkError, false,
            "Connection closed before the end of the answer" },
        FaultCase {
            ServiceMode::ResetMidBody, Outcome::NetworkError, true, "Connection reset by the server" },
        FaultCase {
            ServiceMode::StallAfterHeaders, Outcome::NetworkError, true, "Timed out: no data for 1 s" },
        FaultCase {
            ServiceMode::StallBeforeHeaders, Outcome::NetworkError, true, "Timed out: no data for 1 s" },
        FaultCase { ServiceMode::BadLength, Outcome::NetworkError, true,
            "The server's answer is not HTTP: invalid Content-Length" }),
    [](const auto& info) {
        std::string name;
        for (const char ch : testing_support::ServiceModeName(info.param.mode))
            if (ch != '-')
                name += ch;
        return name;
    });

// Lengths that libcurl frames by their first digits ("12x" as 12 bytes, "0x10" as an
// empty body) or waits for: the client's one error box, nothing received, the previous
// copy and the settings file as they were.
TEST_F(DownloadTest, ALengthThatIsNoNumberEndsInOneErrorBoxAndKeepsThePreviousCopy)
{
    service_.SetMode(ServiceMode::BadLength);
    for (const char* value : { "12x", "0x10", "99999999999" }) {
        SCOPED_TRACE(value);
        service_.SetLengthFields({ value });
        TForm2& form = Ready();
        Download(form);
        EXPECT_EQ(boxes_.Texts(),
            std::vector<std::string> { "The server's answer is not HTTP: invalid Content-Length" });
        EXPECT_EQ(form.ReceivedBody(), "");
        EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
        EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings_);
        EXPECT_FALSE(fs::exists(TransferFilePath()));
        EXPECT_EQ(ListedTitles(), kShownBefore);
    }
}

// The form hands the client the received limit: an answer that declares more than
// 256 MiB ends at its headers in the client's one error box.
TEST_F(DownloadTest, AnAnswerDeclaredPastTheReceivedLimitEndsAtItsHeaders)
{
    service_.SetMode(ServiceMode::BadLength);
    service_.SetLengthFields({ std::to_string(feed::kMaxReceivedBytes + 1) });
    TForm2& form = Ready();
    Download(form);
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string> { "The answer is larger than 256 MiB" });
    EXPECT_EQ(form.ReceivedBody(), "");
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
    EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings_);
    EXPECT_EQ(ListedTitles(), kShownBefore);
}

// An answer past one of the limits, arriving a byte at a time from the service.
TEST_F(DownloadTest, AnAnswerPastALimitEndsInOneBoxWithEverythingKept)
{
    struct Case {
        const char* name;
        DownloadLimits limits;
        const char* box;
        platform::BoxKind kind;
        bool transferKept;
    };
    const Case cases[] = {
        { "received", { 100, feed::kMaxUnpackedBytes }, "The answer is larger than 100 bytes",
            platform::BoxKind::Error, false },
        { "unpacked", { feed::kMaxReceivedBytes, 5000 }, "errore", platform::BoxKind::Message, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_.SetMode(ServiceMode::Trickle);
        TForm2& form = Ready();
        fs::remove(TransferFilePath());
        form.SetDownloadLimits(c.limits);
        Download(form);
        // Whatever the client might still report arrives meanwhile.
        QEventLoop loop;
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();

        ASSERT_EQ(boxes_.Requests().size(), 1u) << "exactly one box";
        EXPECT_EQ(boxes_.Texts().front(), c.box);
        EXPECT_EQ(boxes_.Requests().front().kind, c.kind);
        EXPECT_EQ(form.ReceivedBody().capacity(), std::string().capacity())
            << "the body's memory is given back";
        EXPECT_EQ(fs::exists(TransferFilePath()), c.transferKept);
        EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), kPrevious);
        EXPECT_EQ(ListedTitles(), kShownBefore);
        EXPECT_EQ(form.Label1->text(), "");
        EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings_);
        EXPECT_EQ(StoreEntries(), std::vector<std::string> { "Il Post.xml" });

        // Within the limits the next download goes well.
        form.SetDownloadLimits({});
        service_.SetMode(ServiceMode::ContentLength);
        Download(form);
        EXPECT_TRUE(boxes_.Texts().empty());
        EXPECT_EQ(ListedTitles(), kNewTitles);
    }
}

TEST_F(DownloadTest, TheRequestReachesTheServiceAsTheFormBuildsIt)
{
    TForm2& form = Ready();
    Download(form);
    ASSERT_EQ(service_.Requests().size(), 1u);
    EXPECT_EQ(service_.Requests().front(),
        "GET /core.php?" + std::string(kFeedUrl)
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service_.Port()) + "\r\n\r\n");
}

// A feed whose name is longer than a file name may be (100 "€", 300 bytes) is stored
// under a shortened name, and found there again.
TEST_F(DownloadTest, AFeedWithAVeryLongNameKeepsItsOfflineCopy)
{
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xe2\x82\xac";
    TForm2& form = FeedChoiceWith(
        Settings("url=" + service_.BaseUrl() + "\r\ncosto=2\r\n", euros + "=" + kFeedUrl + "\r\n"), euros);
    ASSERT_EQ(form.editurl->ItemIndex(), 0);
    form.HTTPClient.SetTimeouts(5, 1);
    Download(form);
    EXPECT_TRUE(boxes_.Texts().empty()) << boxes_.Texts().front();
    EXPECT_EQ(ListedTitles(), kNewTitles);
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(euros)), Stored(kServedEnvelope));

    boxes_.Answer(platform::IDNO);
    form.Button1Click();
    ASSERT_FALSE(boxes_.Texts().empty());
    EXPECT_EQ(boxes_.Texts().front().rfind("E' già presente un feed RSS scaricato il ", 0), 0u)
        << boxes_.Texts().front();
    EXPECT_FALSE(form.DownloadRunning());
    EXPECT_EQ(service_.Requests().size(), 1u);
}

TEST_F(DownloadTest, WhileTheBodyArrivesNeitherScaricaNorTheListChangeTheDownload)
{
    service_.SetMode(ServiceMode::Trickle);
    service_.SetTrickleDelay(std::chrono::milliseconds(2));
    TForm2& form = Ready();
    boxes_.Answer(platform::IDYES);
    form.Button1Click();
    boxes_.Clear();
    bool reloaded = false;
    ASSERT_TRUE(RunDownload(form, [&] {
        if (reloaded || form.ReceivedBody().empty())
            return;
        // The body has begun: the feed-list editor reloads the list, the user picks
        // another feed and taps "scarica" again.
        reloaded = true;
        form.editurl->SetItems({ "La Stampa", "Altro" });
        form.editurl->SetItemIndex(0);
        form.editurlClick();
        form.Button1Click();
    }));
    ASSERT_TRUE(reloaded) << "the body came in one piece; the trickle is too fast";
    EXPECT_TRUE(boxes_.Texts().empty());
    EXPECT_EQ(service_.Requests().size(), 1u) << "no second request";
    EXPECT_EQ(form.ReceivedBody().capacity(), std::string().capacity()) << "the body's memory is given back";
    EXPECT_EQ(ReadWholeFile(OfflineCopyPath(kFeed)), Stored(kServedEnvelope));
    EXPECT_FALSE(fs::exists(OfflineCopyPath("La Stampa")));
    EXPECT_EQ(ListedTitles(), kNewTitles);
    EXPECT_EQ(form5_->Label1->text().toStdString(), kFeed);
}

// ---------------------------------------------------------------------------------
// An offline store that cannot be used

enum class OfflineLine { Empty, Available, ExceptionBox };

struct StoreCase {
    const char* name;
    std::function<void()> spoil; // done to the store before the form is used
    bool needsPermissions; // root reads what permissions forbid
    OfflineLine line; // what selecting the feed shows
    std::vector<std::string> afterNo; // boxes after "Feed exists" answered No; empty: not asked
    std::vector<std::string> afterDownload; // boxes of the download's end
};

void PrintTo(const StoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoreTest : public DownloadTest, public ::testing::WithParamInterface<StoreCase> {
protected:
    void TearDown() override
    {
        // Lets the temporary folder go.
        std::error_code ignored;
        fs::permissions(OfflineStoreFolder(), fs::perms::owner_all, ignored);
        fs::permissions(OfflineCopyPath(kFeed), fs::perms::owner_all, ignored);
        DownloadTest::TearDown();
    }
};

const std::string kQuestionStart = "E' già presente un feed RSS scaricato il ";

TEST_P(StoreTest, EndsInAMessageOrNothingAndNeverHangs)
{
    const StoreCase& c = GetParam();
    if (c.needsPermissions && ::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    TForm2& form = FeedChoiceWith(settings_);
    form.HTTPClient.SetTimeouts(5, 1);
    c.spoil();

    // Selecting the feed.
    form.Label1->setText("before");
    platform::Guarded([&] { form.editurlClick(); });
    switch (c.line) {
    case OfflineLine::Empty:
        EXPECT_EQ(form.Label1->text(), "");
        EXPECT_TRUE(boxes_.Texts().empty());
        break;
    case OfflineLine::Available:
        EXPECT_TRUE(form.Label1->text().endsWith(" available offline")) << form.Label1->text().toStdString();
        EXPECT_TRUE(boxes_.Texts().empty());
        break;
    case OfflineLine::ExceptionBox:
        ASSERT_EQ(boxes_.Requests().size(), 1u);
        EXPECT_EQ(boxes_.Requests().front().kind, platform::BoxKind::Exception);
        EXPECT_FALSE(boxes_.Texts().front().empty());
        break;
    }
    boxes_.Clear();

    // "scarica" answered No: the stored copy, or what stands in its place, is read.
    if (!c.afterNo.empty()) {
        boxes_.Answer(platform::IDNO);
        platform::Guarded([&] { form.Button1Click(); });
        ASSERT_FALSE(boxes_.Texts().empty());
        EXPECT_EQ(boxes_.Texts().front().rfind(kQuestionStart, 0), 0u) << boxes_.Texts().front();
        EXPECT_EQ(std::vector<std::string>(boxes_.Texts().begin() + 1, boxes_.Texts().end()), c.afterNo);
        EXPECT_TRUE(form5_->isVisible());
        EXPECT_FALSE(form.DownloadRunning());
        EXPECT_TRUE(service_.Requests().empty());
        boxes_.Clear();
        form5_->hide();
    }

    // "scarica" answered Yes (or not asked): the download and its end.
    boxes_.Answer(platform::IDYES);
    platform::Guarded([&] { form.Button1Click(); });
    if (c.line == OfflineLine::ExceptionBox) {
        ASSERT_EQ(boxes_.Requests().size(), 1u) << "the date of the copy cannot be read";
        EXPECT_EQ(boxes_.Requests().front().kind, platform::BoxKind::Exception);
        EXPECT_FALSE(form.DownloadRunning());
    } else {
        ASSERT_TRUE(form.DownloadRunning());
        boxes_.Clear();
        ASSERT_TRUE(RunDownload(form));
        EXPECT_EQ(boxes_.Texts(), c.afterDownload);
        EXPECT_EQ(ListedTitles() == kNewTitles, c.afterDownload.empty());
    }
    EXPECT_EQ(ReadWholeFile(SettingsFilePath()), settings_);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreTest,
    ::testing::Values(
        StoreCase { "OldRssIsAFile", [] { WriteWholeFile(OfflineStoreFolder(), "not a folder"); }, false,
            OfflineLine::Empty, {}, { "errore" } },
        StoreCase { "OldRssCannotBeEntered",
            [] {
                fs::create_directories(OfflineStoreFolder());
                WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
                fs::permissions(OfflineStoreFolder(), fs::perms::none);
            },
            true, OfflineLine::Empty, {}, { "errore" } },
        StoreCase { "CopyIsAFolder", [] { fs::create_directories(OfflineCopyPath(kFeed)); }, false,
            OfflineLine::Empty, {}, { "errore" } },
        StoreCase { "CopyIsAFifo",
            [] {
                fs::create_directories(OfflineStoreFolder());
                ASSERT_EQ(::mkfifo(OfflineCopyPath(kFeed).c_str(), 0644), 0);
            },
            false, OfflineLine::Available, { "error reading feeds RSS" }, {} },
        StoreCase { "CopyCannotBeOpened",
            [] {
                fs::create_directories(OfflineStoreFolder());
                WriteWholeFile(OfflineCopyPath(kFeed), kPrevious);
                fs::permissions(OfflineCopyPath(kFeed), fs::perms::none);
            },
            true, OfflineLine::ExceptionBox, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
