#include "forms/Unit2.h"

#include "halvex.h"

#include "feed/feedfile.h"
#include "feed/gunzip.h"
#include "feed/rssitem.h"
#include "feed/stagedtitles.h"
#include "feed/transfer.h"
#include "forms/Unit1.h"
#include "forms/Unit5.h"
#include "forms/feedrows.h"
#include "forms/languagecomponents.h"
#include "platform/application.h"
#include "platform/bind.h"
#include "platform/boxes.h"
#include "platform/controls.h"
#include "platform/drawtext.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/layout.h"
#include "platform/locale.h"
#include "platform/window.h"
#include "settings/inifile.h"
#include "settings/language.h"
#include "settings/paths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <utility>

TForm2* Form2 = nullptr;
uint32_t ContentLength = 0;
std::string FeedExistsMessage;
std::string RedownloadMessage;

namespace {

constexpr unsigned kFeedTextFormat = platform::DT_WORDBREAK | platform::DT_END_ELLIPSIS; // $8010

const char* const kFeedExistsBuiltIn = "E' già presente un feed RSS scaricato il";
const char* const kRedownloadBuiltIn
    = ". Vuoi rieseguire il download ed aggiornare i dati? Scegliere NO per rileggerlo offline";

// The file an answer is unpacked into before it takes the place of the feed's offline
// copy: in the same folder, so that the replacement is one rename, and named unlike
// every offline copy, whose names end in ".xml".
std::string IncomingCopyPath()
{
    return OfflineStoreFolder() + "/download.part";
}

// Creates the folder with every missing level; the outcome is not examined.
void ForceDirectories(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

void DeleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        platform::FailFile("Cannot delete", path, errno);
}

// Removes a file the completion wrote for itself, if it is there; a folder that
// stands at the name stays.
void DiscardFile(const std::string& path)
{
    ::unlink(path.c_str());
}

// The price per kilobyte: 0 unless section "sito" exists.
double ReadPrice()
{
    const TIniFile settings(SettingsFilePath());
    if (!settings.SectionExists("sito"))
        return 0;
    return settings.ReadFloat("sito", "costo", 0);
}

// A body longer than the 32-bit length can count is counted as the largest one.
uint32_t ReceivedLength(std::size_t bytes)
{
    return static_cast<uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

void BringTitlesFormToFront()
{
    Form5->Show();
    platform::SetForegroundWindow(Form5);
    Form5->titoli->setFocus();
}

} // namespace

TForm2::TForm2()
{
    setupUi(this);
    SetBorderIcons(true);
    FinishSetup();
    using platform::Bind;
    using platform::Guarded;
    editurl->SetOnMeasureItem(
        [this](int index, int& height) { Guarded([&] { editurlMeasureItem(index, height); }); });
    editurl->SetOnDrawItem([this](platform::TCanvas& canvas, int index, const QRect& rect, unsigned state) {
        Guarded([&] { editurlDrawItem(canvas, index, rect, state); });
    });
    Bind(editurl, &platform::TListBox::Click, this, &TForm2::editurlClick);
    Bind(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    Bind(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);

    HTTPClient.SetOnProcessHeaders(
        [this](net::THTTPClient& socket) { Guarded([&] { HTTPClientProcessHeaders(socket); }); });
    HTTPClient.SetOnInput([this](net::THTTPClient& socket, const char* buffer, std::size_t size) {
        std::size_t taken = size;
        Guarded([&] { taken = HTTPClientInput(socket, buffer, size); });
        return taken;
    });
    HTTPClient.SetOnDoneInput(
        [this](net::THTTPClient& socket) { Guarded([&] { HTTPClientDoneInput(socket); }); });
    HTTPClient.SetOnError([this](const std::string& msg, net::THTTPClient& socket) {
        Guarded([&] { HTTPClientError(msg, socket); });
    });
    // A service that keeps sending would fill the memory: the client ends such an
    // answer with its one error event.
    HTTPClient.SetMaxBodyBytes(limits_.receivedBytes);
}

TForm2::~TForm2()
{
    platform::Guarded([this] { FormDestroy(); });
}

void TForm2::FormCreate()
{
    using platform::AnchorSide;
    const int dh = TForm1::WorkAreaHeight() - 210;
    const int dw = TForm1::WorkAreaWidth() - 240;
    platform::GrowHeight(editurl, dh);
    platform::MoveTop(Button1, dh);
    platform::Anchor(Button1, AnchorSide::TopToBottom, editurl, 1);
    Button1->move(editurl->x() + 8, Button1->y());
    platform::MoveTop(Button3, dh);
    platform::Anchor(Button3, AnchorSide::TopToBottom, editurl, 1);
    platform::Anchor(Button3, AnchorSide::RightToRight, editurl, 8);
    platform::MoveTop(ProgressBar1, dh);
    platform::MoveTop(Label1, dh);
    platform::GrowWidth(ProgressBar1, dw);
    platform::GrowWidth(Label1, dw);

    // Without a readable settings file the list stays empty and the texts built in.
    std::string language;
    try {
        const TIniFile settings(SettingsFilePath());
        language = settings.ReadString("sito", "language", "ITA");
        if (settings.SectionExists("urls")) {
            editurl->SetItems(settings.ReadSection("urls"));
            editurl->resize(ClientWidth(), editurl->height());
        }
    } catch (...) {
        platform::ShowMessage("error opening file Quorva.ini");
    }

    const LanguageMember member {
        "Form2",
        {
            { &FeedExistsMessage, "CL_feedpresente", kFeedExistsBuiltIn, kFeedExistsBuiltIn },
            { &RedownloadMessage, "CL_rieseguiDownl", kRedownloadBuiltIn, kRedownloadBuiltIn },
        },
        // The components in the order of the form's description; the list, the
        // progress bar and the client have no caption.
        { LanguageControl(Button1), LanguageControl(Button3), LanguageControl(Label1) },
    };
    LanguagePass(language, member);
}

void TForm2::FormDestroy()
{
    ClearTitles();
}

void TForm2::editurlMeasureItem(int, int& height)
{
    height = kFeedRowHeight;
}

void TForm2::editurlDrawItem(platform::TCanvas& canvas, int index, const QRect& rect, unsigned state)
{
    DrawFeedRowBackground(canvas, index, rect, state);
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.left() + rect.width();
    const int b = rect.top() + rect.height();
    const QRect textRect(l + 40, t + 2, r - (l + 40), (b - 2) - (t + 2));
    platform::DrawTextW(canvas, QString::fromStdString(editurl->ItemText(index)), textRect, kFeedTextFormat);
}

void TForm2::editurlClick()
{
    const int index = editurl->ItemIndex();
    if (index < 0) {
        Label1->clear();
        return;
    }
    const std::string name = editurl->ItemText(index);
    const std::string path = OfflineCopyPath(name);
    if (FileExists(path))
        Label1->setText(QString::fromStdString(name + " " + FileDateString(path) + " available offline"));
    else
        Label1->clear();
}

void TForm2::Button1Click()
{
    // One download at a time: while one runs, "scarica" does nothing.
    if (DownloadRunning())
        return;
    Label1->clear();
    const int index = editurl->ItemIndex();
    if (index < 0)
        return;
    const std::string feed = editurl->ItemText(index);
    Form5->Label1->setText(QString::fromStdString(feed));
    ForceDirectories(OfflineStoreFolder());

    const std::string path = OfflineCopyPath(feed);
    if (FileExists(path)) {
        const std::string question = FeedExistsMessage + " " + FileDateString(path) + RedownloadMessage;
        const int answer = platform::MessageBoxW(
            this, QString::fromStdString(question), QStringLiteral("Feed exists"), platform::MB_YESNO);
        if (answer == platform::IDNO) {
            int32_t plainSize = 0;
            LoadFeedFile(path, plainSize);
            BringTitlesFormToFront();
            return;
        }
    }

    std::string url;
    {
        const TIniFile settings(SettingsFilePath());
        ReleaseBody();
        url = RequestUrl(settings.ReadString("sito", "url", ""), settings.ReadString("urls", feed, ""));
    }
    const net::UrlParts parts = net::SplitUrl(url);
    HTTPClient.SetHost(parts.host);
    HTTPClient.SetPort(parts.port);
    HTTPClient.SetURI(parts.uri);
    HTTPClient.SetSecure(parts.secure);
    SetProgressPosition(0);
    ConnectToNetwork(5000);

    requestedFeed_ = feed;
    try {
        HTTPClient.SendRequest();
    } catch (...) {
        requestedFeed_.reset();
        throw;
    }
}

void TForm2::Button3Click()
{
    Form1->Show();
    platform::SetForegroundWindow(Form1);
}

void TForm2::HTTPClientProcessHeaders(net::THTTPClient& socket)
{
    TakeContentLength(socket.ResponseHeader("Content-Length"));
}

void TForm2::TakeContentLength(const std::string& value)
{
    const std::optional<uint32_t> length = ParseContentLength(value);
    ContentLength = length.value_or(0);
    SetProgressMaximum(ProgressMaximum(length));
}

std::size_t TForm2::HTTPClientInput(net::THTTPClient&, const char* buffer, std::size_t size)
{
    ReceivedData.append(buffer, size);
    SetProgressPosition(ReceivedData.size());
    return size;
}

void TForm2::HTTPClientError(const std::string& msg, net::THTTPClient&)
{
    requestedFeed_.reset();
    ReleaseBody();
    platform::ShowErrorBox(QString::fromStdString(msg));
}

void TForm2::ReleaseBody()
{
    std::string().swap(ReceivedData);
}

void TForm2::Step(CompletionStep step) const
{
    if (stepHook_)
        stepHook_(step);
}

// The answer is unpacked into a file of its own, which takes the place of the feed's
// offline copy only once it has been read as an envelope: a failed download never
// costs the copy the user has. The feed's items reach the titles form only then too.
void TForm2::HTTPClientDoneInput(net::THTTPClient& socket)
{
    // The download has ended: whatever happens below, "scarica" may start the next.
    const std::optional<std::string> feed = std::exchange(requestedFeed_, std::nullopt);
    double price = 0;
    try {
        price = ReadPrice();
    } catch (...) {
        ReleaseBody();
        throw;
    }
    if (!feed) {
        // An answer the form did not ask for is stored under no feed.
        ReleaseBody();
        socket.Disconnect();
        return;
    }

    const std::string incoming = IncomingCopyPath();
    bool failed = false;
    try {
        // What an earlier run left (killed while unpacking) goes first.
        DiscardFile(incoming);
        std::optional<uint32_t> plainSize;
        if (ContentLength > 0)
            plainSize = PlainSizeFromTrailer(ReceivedData, ContentLength);
        else
            ContentLength = ReceivedLength(ReceivedData.size());
        platform::WriteNewFile(TransferFilePath(), ReceivedData);
        ReleaseBody();
        ForceDirectories(OfflineStoreFolder());
        // GunzipFile and FixQuoteEntities in one pass over the unpacked text.
        const int unpacked = GunzipFixingQuotes(TransferFilePath(), incoming, limits_.unpackedBytes);
        if (unpacked != 0)
            throw platform::Exception(
                "The answer is no whole gzip stream (" + std::to_string(unpacked) + ")");
        SetProgressPosition(progressMaximum_);

        StagedTitles titles;
        int32_t envelopeSize = 0;
        if (::LoadFeedFile(titles, incoming, envelopeSize)) {
            CompleteDownload(*feed, incoming, titles, plainSize, envelopeSize, price);
            BringTitlesFormToFront();
        } else {
            // "error reading feeds RSS" has been shown; the previous copy stays.
            DiscardFile(incoming);
        }
    } catch (...) {
        failed = true;
    }
    ReleaseBody();
    if (failed) {
        // The unpacked text goes before the box: it may be large.
        DiscardFile(incoming);
        platform::ShowMessage("errore");
    }
    socket.Disconnect();
}

void TForm2::CompleteDownload(const std::string& feed, const std::string& incoming, StagedTitles& titles,
    std::optional<uint32_t> plainSize, int32_t envelopeSize, double price)
{
    // Everything that can fail comes before the offline copy is replaced; only the
    // titles have to be put back then, from a copy of them kept for that.
    if (envelopeSize > 0)
        plainSize = static_cast<uint32_t>(envelopeSize);
    const QString status = QString::fromStdString(
        StatusLine(ContentLength, plainSize.value_or(0), price, platform::DecimalSeparator()));
    Step(CompletionStep::StatusLineBuilt);

    StagedTitles previous;
    for (int i = 0; i < Form5->TitleCount(); ++i)
        previous.AppendTitle(Form5->titoli->ItemText(i), std::make_unique<TMyRSSitem>(Form5->TitleItem(i)));
    const std::string previousText = Form5->MemoText();
    Step(CompletionStep::PreviousTitlesKept);

    try {
        titles.MoveTo(*Form5);
        Step(CompletionStep::TitlesMoved);
        DeleteFile(TransferFilePath());
        Step(CompletionStep::TransferFileDeleted);
        platform::ReplaceFile(incoming, OfflineCopyPath(feed));
    } catch (...) {
        previous.MoveTo(*Form5);
        Form5->SetMemoText(previousText);
        throw;
    }
    Label1->setText(status);
}

void TForm2::SetProgressMaximum(uint64_t maximum)
{
    progressMaximum_ = maximum;
    SetProgressPosition(progressPosition_);
}

void TForm2::SetProgressPosition(uint64_t position)
{
    progressPosition_ = position;
    const ProgressBarRange shown = ScaleProgress(progressMaximum_, progressPosition_);
    ProgressBar1->setRange(0, shown.maximum);
    ProgressBar1->setValue(shown.value);
}

void TForm2::ShowItemDescription(int index)
{
    ::ShowItemDescription(*Form5, index);
}

bool LoadFeedFile(const std::string& path, int32_t& plainSize)
{
    return ::LoadFeedFile(*Form5, path, plainSize);
}

void ClearTitles()
{
    if (Form5) {
        ::ClearTitles(*Form5);
        platform::Trace("free feed items");
    }
}
