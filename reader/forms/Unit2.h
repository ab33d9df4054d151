#pragma once
// The feed-choice form: the feed list, "scarica" with the download of one feed and
// its completion, the progress bar and the status line.

#include "net/httpclient.h"

#include "feed/limits.h"
#include "platform/form.h"
#include "ui_Unit2.h"

#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class TCanvas;
}
class StagedTitles;

// What one answer may cost at most; the tests set smaller limits.
struct DownloadLimits {
    uint64_t receivedBytes = feed::kMaxReceivedBytes; // of the body in memory
    uint64_t unpackedBytes = feed::kMaxUnpackedBytes; // of the unpacked text
};

// The steps of a completion after the envelope has been read, each of which may still
// fail; the offline copy is replaced only after the last of them.
enum class CompletionStep {
    StatusLineBuilt,
    PreviousTitlesKept,
    TitlesMoved,
    TransferFileDeleted,
};

class TForm2 : public platform::TForm, public Ui_TForm2 {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    void FormCreateEvent() override { FormCreate(); }

    // Layout on the work area, the feed list and the language pass.
    void FormCreate();
    void FormDestroy();
    void editurlMeasureItem(int index, int& height);
    void editurlDrawItem(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state);
    void editurlClick();
    void Button1Click();
    void Button3Click();

    // The events of the HTTP client.
    void HTTPClientProcessHeaders(net::THTTPClient& socket);
    std::size_t HTTPClientInput(net::THTTPClient& socket, const char* buffer, std::size_t size);
    void HTTPClientDoneInput(net::THTTPClient& socket);
    void HTTPClientError(const std::string& msg, net::THTTPClient& socket);

    // The value of the answer's Content-Length header becomes the declared length
    // and sets the progress bar's maximum.
    void TakeContentLength(const std::string& value);

    // Appends the description of the titles list's entry to the titles form's text box.
    void ShowItemDescription(int index);

    // True from the request of a download until its completion or error event.
    bool DownloadRunning() const { return requestedFeed_.has_value(); }
    // The body of the current answer as it arrived; given back (empty, no memory held)
    // once the download has ended.
    const std::string& ReceivedBody() const { return ReceivedData; }

    void SetDownloadLimits(const DownloadLimits& limits)
    {
        limits_ = limits;
        HTTPClient.SetMaxBodyBytes(limits.receivedBytes);
    }
    // Called at each step of the completion with its name; a test makes a step fail by
    // throwing from it.
    void SetCompletionStepHook(std::function<void(CompletionStep)> hook) { stepHook_ = std::move(hook); }

    net::THTTPClient HTTPClient;

private:
    // The progress bar's range and position as the download counts them; the bar
    // shows them scaled to its int range.
    void SetProgressMaximum(uint64_t maximum);
    void SetProgressPosition(uint64_t position);
    // Ends the download: the body's memory is given back.
    void ReleaseBody();
    // Puts the unpacked envelope in place of the feed's offline copy, with its titles
    // on the titles form and its status line: all of it, or none (then it raises).
    void CompleteDownload(const std::string& feed, const std::string& incoming, StagedTitles& titles,
        std::optional<uint32_t> plainSize, int32_t envelopeSize, double price);
    void Step(CompletionStep step) const;

    std::string ReceivedData;
    DownloadLimits limits_;
    std::function<void(CompletionStep)> stepHook_;
    // The feed whose download runs, kept for its completion: the list's selection or
    // entries may change meanwhile.
    std::optional<std::string> requestedFeed_;
    uint64_t progressMaximum_ = 100;
    uint64_t progressPosition_ = 0;
};

extern TForm2* Form2;

// The declared length of the current answer, 0 when it gave none.
extern uint32_t ContentLength;

// The two parts of the offline-copy question, set by the form's language pass.
extern std::string FeedExistsMessage;
extern std::string RedownloadMessage;

// Reads the envelope at path into the titles form's list (see feed/feedfile.h).
bool LoadFeedFile(const std::string& path, int32_t& plainSize);
// Frees the feed items of the titles form's list.
void ClearTitles();
