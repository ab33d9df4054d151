#include "net/httpclient.h"

#include "platform/text.h"

// The transfer runs on libcurl's multi interface. libcurl tells which sockets to watch
// and when to wake it; QSocketNotifier and a single-shot QTimer do the watching, and
// each wake-up calls curl_multi_socket_action on the GUI thread. libcurl's callbacks
// only collect (headers, body bytes, the end); the collected events are handed to the
// handlers afterwards, outside libcurl, one at a time, so that a handler may end the
// request, send another or run a nested event loop (a modal box).

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <utility>
#include <vector>

#include <curl/curl.h>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// The longest limit, so that it fits a timer's milliseconds.
constexpr int kMaxLimitSeconds = 1000000;
constexpr int kMaxLeastRate = 1000000;

// The least rate is measured over the window in this many steps.
constexpr int kRateSlots = 20;

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMiB = uint64_t { 1 } << 20;

// The largest body length that the reader keeps (its declared length is 32 bits).
constexpr uint64_t kMaxContentLength = 4294967295u;

const std::string kInvalidLength = "The server's answer is not HTTP: invalid Content-Length";
const std::string kHeadersTooLarge = "The server's answer is not HTTP: the headers are too large";
const std::string kTooSlow = "Timed out: the answer is too slow";

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

template <class Value> bool Set(CURL* easy, CURLoption option, Value value)
{
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

std::string_view TrimmedBlanks(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// A Content-Length value: one run of decimal digits up to kMaxContentLength, or a list
// of the same run separated by commas (HTTP takes it as that one value); blanks and
// tabs around each. Nothing for any other text.
std::optional<uint64_t> ReadContentLength(std::string_view value)
{
    std::optional<uint64_t> length;
    for (size_t at = 0;;) {
        const size_t comma = value.find(',', at);
        const std::string_view element
            = TrimmedBlanks(value.substr(at, comma == std::string_view::npos ? comma : comma - at));
        if (element.empty())
            return std::nullopt;
        uint64_t number = 0;
        for (char c : element) {
            if (c < '0' || c > '9')
                return std::nullopt;
            number = number * 10 + static_cast<uint64_t>(c - '0');
            if (number > kMaxContentLength)
                return std::nullopt;
        }
        if (length && *length != number)
            return std::nullopt;
        length = number;
        if (comma == std::string_view::npos)
            return length;
        at = comma + 1;
    }
}

// A TCP socket whose connection is made (not the socket pair of a name lookup).
bool ConnectedTcp(curl_socket_t socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    return ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0
        && (address.ss_family == AF_INET || address.ss_family == AF_INET6);
}

// The size of a body limit as the error tells it.
std::string SizeText(uint64_t bytes)
{
    return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string TrimmedLine(const char* data, size_t size)
{
    size_t begin = 0;
    size_t end = size;
    while (end > begin
        && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == ' ' || data[end - 1] == '\t'))
        --end;
    while (begin < end && (data[begin] == ' ' || data[begin] == '\t'))
        ++begin;
    return std::string(data + begin, end - begin);
}

} // namespace

struct THTTPClient::Impl {
    struct Event {
        enum Kind { Headers, Input, Done, Error } kind;
        std::string text; // the body bytes of Input, the message of Error
    };

    struct SocketWatch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    explicit Impl(THTTPClient& owner)
        : owner_(owner)
    {
        InitCurlOnce();
        curlTimer_.setSingleShot(true);
        QObject::connect(&curlTimer_, &QTimer::timeout, [this] { OnCurlTimer(); });
        idleTimer_.setSingleShot(true);
        QObject::connect(&idleTimer_, &QTimer::timeout, [this] { OnIdleTimer(); });
        QObject::connect(&rateTimer_, &QTimer::timeout, [this] { OnRateTimer(); });
        deliverTimer_.setSingleShot(true);
        QObject::connect(&deliverTimer_, &QTimer::timeout, [this] { Deliver(); });
    }

    ~Impl() { CloseAll(); }

    // --- requests -----------------------------------------------------------------

    void Send()
    {
        EndTransfer();
        ResetAnswer();
        active_ = true;

        const std::string problem = RequestProblem();
        if (!problem.empty()) {
            Fail(problem);
            return;
        }
        if (!multi_ && !CreateMulti()) {
            Fail("The network library could not be started");
            return;
        }
        if (!CreateEasy() || curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
            easy_.reset();
            Fail("The request could not be prepared");
            return;
        }
        // libcurl asks for a wake-up through the timer callback; the transfer starts there.
    }

    // Takes the transfer out of libcurl; the events it has queued stay.
    void DropTransfer()
    {
        if (easy_) {
            if (multi_)
                curl_multi_remove_handle(multi_.get(), easy_.get());
            easy_.reset();
        }
        requestHeaders_.reset();
        connectTo_.reset();
        idleTimer_.stop();
        rateTimer_.stop();
    }

    // Ends the running transfer, if any, and drops its undelivered events.
    void EndTransfer()
    {
        DropTransfer();
        events_.clear();
        active_ = false;
    }

    // Ends the transfer and closes every connection that libcurl keeps open.
    void CloseAll()
    {
        EndTransfer();
        multi_.reset();
        curlTimer_.stop();
        deliverTimer_.stop();
        for (auto& [socket, watch] : sockets_)
            DropWatch(watch);
        sockets_.clear();
    }

    std::string RequestProblem() const
    {
        if (host.empty())
            return "No host name in the address";
        if (!ValidHost(host))
            return "Invalid host name: " + host;
        if (port == 0)
            return "Invalid port number in the address of " + host;
        if (uri.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return "Invalid characters in the address of " + host;
        if (!connectHost.empty() && (!ValidHost(connectHost) || connectPort == 0))
            return "Invalid connection address: " + connectHost;
        return {};
    }

    bool CreateMulti()
    {
        multi_.reset(curl_multi_init());
        if (!multi_)
            return false;
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &Impl::SocketCallback);
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &Impl::TimerCallback);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
        return true;
    }

    bool CreateEasy()
    {
        easy_.reset(curl_easy_init());
        if (!easy_)
            return false;
        CURL* e = easy_.get();
        const std::string target = uri.empty() ? std::string("/") : uri;
        const std::string address
            = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + "/";

        // Exactly two header lines leave: the request line with the path as written,
        // and our own Host line. "Accept:" removes libcurl's only other default header.
        Slist headers(curl_slist_append(nullptr, ("Host: " + HostHeaderValue(host, port)).c_str()));
        if (!headers || !curl_slist_append(headers.get(), "Accept:"))
            return false;
        requestHeaders_ = std::move(headers);

        bool ok = Set(e, CURLOPT_URL, address.c_str()) && Set(e, CURLOPT_REQUEST_TARGET, target.c_str())
            && Set(e, CURLOPT_HTTPHEADER, requestHeaders_.get())
            && Set(e, CURLOPT_PROTOCOLS_STR, "http,https")
            && Set(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
            && Set(e, CURLOPT_PROXY, "")
            && Set(e, CURLOPT_FOLLOWLOCATION, 0L)
            // The body reaches the handlers byte for byte: chunks are joined, but a
            // Content-Encoding is left alone.
            && Set(e, CURLOPT_HTTP_CONTENT_DECODING, 0L) && Set(e, CURLOPT_HTTP_TRANSFER_DECODING, 1L)
            && Set(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectSeconds) * 1000L)
            && Set(e, CURLOPT_SSL_VERIFYPEER, 1L)
            && Set(e, CURLOPT_SSL_VERIFYHOST, 2L)
            // Ending a request while its host name is being looked up leaves the lookup
            // thread to finish alone instead of waiting for it on the GUI thread.
            && Set(e, CURLOPT_QUICK_EXIT, 1L) && Set(e, CURLOPT_ERRORBUFFER, errorBuffer_)
            && Set(e, CURLOPT_HEADERFUNCTION, &Impl::HeaderCallback) && Set(e, CURLOPT_HEADERDATA, this)
            && Set(e, CURLOPT_WRITEFUNCTION, &Impl::WriteCallback) && Set(e, CURLOPT_WRITEDATA, this)
            && Set(e, CURLOPT_PREREQFUNCTION, &Impl::PrereqCallback) && Set(e, CURLOPT_PREREQDATA, this);
        if (ok && !caFile.empty())
            ok = Set(e, CURLOPT_CAINFO, caFile.c_str())
                && Set(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
        if (ok && !connectHost.empty()) {
            const std::string rule
                = host + ":" + std::to_string(port) + ":" + connectHost + ":" + std::to_string(connectPort);
            connectTo_.reset(curl_slist_append(nullptr, rule.c_str()));
            ok = connectTo_ && Set(e, CURLOPT_CONNECT_TO, connectTo_.get());
        }
        errorBuffer_[0] = '\0';
        return ok;
    }

    void ResetAnswer()
    {
        status_ = 0;
        responseHeaders_.clear();
        headersDone_ = false;
        connected_ = false;
        tcpConnected_ = false;
        declaredLength_.reset();
        lengthHeader_ = false;
        bodyBytes_ = 0;
        refusal_.clear();
        slotBytes_ = 0;
        rateSlots_.clear();
    }

    // --- libcurl's callbacks: they collect, nothing more ----------------------------

    static int SocketCallback(CURL*, curl_socket_t socket, int what, void* userp, void*)
    {
        static_cast<Impl*>(userp)->Watch(socket, what);
        return 0;
    }

    static int TimerCallback(CURLM*, long timeoutMs, void* userp)
    {
        Impl* impl = static_cast<Impl*>(userp);
        if (timeoutMs < 0)
            impl->curlTimer_.stop();
        else
            impl->curlTimer_.start(static_cast<int>(std::min(timeoutMs, 24L * 3600L * 1000L)));
        return 0;
    }

    static int PrereqCallback(void* userp, char*, char*, int, int)
    {
        Impl* impl = static_cast<Impl*>(userp);
        impl->connected_ = true;
        impl->Touch(0);
        impl->idleTimer_.start(impl->idleSeconds * 1000);
        if (impl->leastRate > 0)
            impl->rateTimer_.start(impl->rateWindowSeconds * 1000 / kRateSlots);
        return CURL_PREREQFUNC_OK;
    }

    // A count other than the one given ends the transfer (CURLE_WRITE_ERROR).
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* userp)
    {
        return static_cast<Impl*>(userp)->HeaderLine(data, size * count) ? size * count : 0;
    }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* userp)
    {
        return static_cast<Impl*>(userp)->BodyBytes(data, size * count) ? size * count : 0;
    }

    // Ends the transfer from inside a callback of libcurl: the message is the error.
    bool Refuse(const std::string& message)
    {
        refusal_ = message;
        return false;
    }

    // One line of the answer's head; false when the answer is refused.
    bool HeaderLine(const char* data, size_t size)
    {
        Touch(size);
        if (headersDone_ || size == 0)
            return true; // trailers of a chunked body
        const std::string line = TrimmedLine(data, size);
        if (size >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            // A status line; an interim (1xx) answer's headers are dropped with it.
            responseHeaders_.clear();
            const size_t blank = line.find(' ');
            status_ = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
            lengthHeader_ = false;
            declaredLength_.reset();
            return true;
        }
        if (line.empty()) {
            if (status_ >= 100 && status_ < 200)
                return true; // the final answer follows
            headersDone_ = true;
            events_.push_back({ Event::Headers, {} });
            return true;
        }
        if ((data[0] == ' ' || data[0] == '\t') && !responseHeaders_.empty()) {
            if (lengthHeader_)
                return Refuse(kInvalidLength); // "12" folded onto "34" is no number
            responseHeaders_.back().second += " " + line; // a folded continuation line
            return true;
        }
        lengthHeader_ = false;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return true;
        responseHeaders_.emplace_back(
            TrimmedLine(line.data(), colon), TrimmedLine(line.data() + colon + 1, line.size() - colon - 1));
        if (platform::SameTextNoCase(responseHeaders_.back().first, "Content-Length"))
            return LengthHeader(responseHeaders_.back().second);
        return true;
    }

    // libcurl frames the body by the leading digits of a Content-Length and takes the
    // last of two; the answer is refused instead, before any byte of its body.
    bool LengthHeader(const std::string& value)
    {
        lengthHeader_ = true;
        const std::optional<uint64_t> length = ReadContentLength(value);
        if (!length || (declaredLength_ && *declaredLength_ != *length))
            return Refuse(kInvalidLength);
        declaredLength_ = length;
        if (*length > maxBodyBytes)
            return Refuse(TooLargeMessage());
        return true;
    }

    std::string TooLargeMessage() const { return "The answer is larger than " + SizeText(maxBodyBytes); }

    // A piece of the body; false when it would pass the limit.
    bool BodyBytes(const char* data, size_t size)
    {
        Touch(size);
        if (size == 0)
            return true;
        if (size > maxBodyBytes - bodyBytes_)
            return Refuse(TooLargeMessage());
        bodyBytes_ += size;
        if (events_.empty() || events_.back().kind != Event::Input) {
            Event piece { Event::Input, std::move(spare_) };
            spare_ = {};
            piece.text.clear();
            events_.push_back(std::move(piece));
        }
        events_.back().text.append(data, size);
        return true;
    }

    void Touch(size_t bytes)
    {
        lastByte_ = Clock::now();
        slotBytes_ += bytes;
    }

    void Watch(curl_socket_t socket, int what)
    {
        // libcurl reports no connection time before the TLS handshake is done; a socket
        // it watches after connecting tells that the TCP part was made.
        if (!connected_ && !tcpConnected_ && what != CURL_POLL_REMOVE)
            tcpConnected_ = ConnectedTcp(socket);
        if (what == CURL_POLL_REMOVE) {
            auto found = sockets_.find(socket);
            if (found != sockets_.end()) {
                DropWatch(found->second);
                sockets_.erase(found);
            }
            return;
        }
        SocketWatch& watch = sockets_[socket];
        SetNotifier(watch.read, socket, QSocketNotifier::Read, (what & CURL_POLL_IN) != 0);
        SetNotifier(watch.write, socket, QSocketNotifier::Write, (what & CURL_POLL_OUT) != 0);
    }

    void SetNotifier(
        QSocketNotifier*& notifier, curl_socket_t socket, QSocketNotifier::Type type, bool wanted)
    {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            notifier = new QSocketNotifier(socket, type);
            const int flags = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(
                notifier, &QSocketNotifier::activated, [this, socket, flags] { OnSocket(socket, flags); });
        }
        notifier->setEnabled(true);
    }

    // A notifier may be the one whose signal is running right now, so it goes later.
    static void DropWatch(SocketWatch& watch)
    {
        for (QSocketNotifier* notifier : { watch.read, watch.write }) {
            if (!notifier)
                continue;
            notifier->setEnabled(false);
            QObject::disconnect(notifier, nullptr, nullptr, nullptr);
            notifier->deleteLater();
        }
        watch = {};
    }

    // --- wake-ups from the event loop -------------------------------------------------

    void OnSocket(curl_socket_t socket, int flags)
    {
        if (!multi_)
            return;
        int running = 0;
        curl_multi_socket_action(multi_.get(), socket, flags, &running);
        AfterAction();
    }

    void OnCurlTimer()
    {
        if (!multi_)
            return;
        int running = 0;
        curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        AfterAction();
    }

    void OnIdleTimer()
    {
        if (!easy_)
            return;
        const auto quiet = Clock::now() - lastByte_;
        const auto limit = std::chrono::seconds(idleSeconds);
        if (quiet < limit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - quiet);
            idleTimer_.start(static_cast<int>(left.count()) + 1);
            return;
        }
        AbortTransfer("Timed out: no data for " + std::to_string(idleSeconds) + " s");
        Deliver();
    }

    // One step of the least-rate window: the bytes of the last window against the rate.
    void OnRateTimer()
    {
        if (!easy_)
            return;
        rateSlots_.push_back(std::exchange(slotBytes_, 0));
        if (rateSlots_.size() > static_cast<size_t>(kRateSlots))
            rateSlots_.pop_front();
        if (rateSlots_.size() < static_cast<size_t>(kRateSlots))
            return;
        const uint64_t received = std::accumulate(rateSlots_.begin(), rateSlots_.end(), uint64_t { 0 });
        if (received >= static_cast<uint64_t>(leastRate) * static_cast<uint64_t>(rateWindowSeconds))
            return;
        if (Clock::now() - lastByte_ >= std::chrono::seconds(idleSeconds)) {
            OnIdleTimer(); // nothing at all: the idle limit has the more exact message
            return;
        }
        AbortTransfer(kTooSlow);
        Deliver();
    }

    void AfterAction()
    {
        if (multi_ && easy_) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy_.get()) {
                    const CURLcode result = message->data.result;
                    Finish(result);
                    break;
                }
            }
        }
        Deliver();
    }

    // The transfer has ended in libcurl: its last event joins the queue.
    void Finish(CURLcode result)
    {
        if (!refusal_.empty()) {
            AbortTransfer(refusal_);
            return;
        }
        if (result == CURLE_OK) {
            DropTransfer();
            events_.push_back({ Event::Done, {} });
            return;
        }
        long osError = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &osError);
        AbortTransfer(ErrorText(result, static_cast<int>(osError)));
    }

    void AbortTransfer(const std::string& message)
    {
        DropTransfer();
        events_.push_back({ Event::Error, message });
    }

    // A request that cannot start: its error arrives from the loop like any other.
    void Fail(const std::string& message)
    {
        events_.push_back({ Event::Error, message });
        deliverTimer_.start(0);
    }

    std::string ErrorText(CURLcode result, int osError) const
    {
        const std::string where = (connectHost.empty() ? host : connectHost) + ":"
            + std::to_string(connectHost.empty() ? port : connectPort);
        const std::string detail
            = errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(result));
        switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Could not resolve host: " + host;
        case CURLE_COULDNT_CONNECT:
            if (osError == ECONNREFUSED)
                return "Connection refused: " + where;
            if (osError == ENETUNREACH)
                return "Network unreachable: " + where;
            if (osError == EHOSTUNREACH)
                return "Host unreachable: " + where;
            return "Could not connect to " + where
                + (osError ? ": " + std::string(std::strerror(osError)) : "");
        case CURLE_OPERATION_TIMEDOUT:
            if (!connected_ && secure && tcpConnected_)
                return "Timed out: the secure connection could not be set up within "
                    + std::to_string(connectSeconds) + " s";
            if (!connected_)
                return "Timed out: no connection to " + where + " within " + std::to_string(connectSeconds)
                    + " s";
            return "Timed out: no data for " + std::to_string(idleSeconds) + " s";
        case CURLE_GOT_NOTHING:
            return "Connection closed before the answer's headers";
        case CURLE_PARTIAL_FILE:
            return headersDone_ ? "Connection closed before the end of the answer"
                                : "Connection closed before the answer's headers";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            // libcurl's bound on all header lines together.
            if (!headersDone_ && detail.find("Too large response headers") != std::string::npos)
                return kHeadersTooLarge;
            if (osError == ECONNRESET || osError == EPIPE)
                return headersDone_ ? "Connection reset by the server before the end of the answer"
                                    : "Connection reset by the server before the answer's headers";
            return "Connection broken: " + detail;
        case CURLE_PEER_FAILED_VERIFICATION:
            return "The server's certificate was not accepted: " + detail;
        case CURLE_SSL_CONNECT_ERROR:
            return "The secure connection failed: " + detail;
        case CURLE_SSL_CACERT_BADFILE:
            return "The certificate store cannot be read: " + detail;
        case CURLE_WEIRD_SERVER_REPLY:
            // libcurl refuses a Content-Length with no leading digit itself.
            if (detail.find("Content-Length") != std::string::npos)
                return kInvalidLength;
            return "The server's answer is not HTTP: " + detail;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "The server's answer is not HTTP: " + detail;
        case CURLE_OUT_OF_MEMORY:
            // libcurl's bound on one header line is reported as a failure of memory.
            return headersDone_ ? "Out of memory" : kHeadersTooLarge;
        default:
            return "Network error: " + detail;
        }
    }

    // --- delivery ------------------------------------------------------------------

    // Hands the queued events to the handlers, oldest first. A handler may end the
    // request (the rest of its events are dropped), send a new one, run a nested loop
    // (events that arrive meanwhile wait for this loop) or destroy the client.
    void Deliver()
    {
        if (delivering_)
            return;
        delivering_ = true;
        const std::weak_ptr<char> alive = life_;
        struct Reset {
            Impl* impl;
            const std::weak_ptr<char>& alive;
            ~Reset()
            {
                if (!alive.expired())
                    impl->delivering_ = false;
            }
        } reset { this, alive };

        while (!events_.empty()) {
            Event event = std::move(events_.front());
            events_.pop_front();
            if (event.kind == Event::Done || event.kind == Event::Error)
                active_ = false;
            // The handler is called on a copy, so that it may replace itself.
            switch (event.kind) {
            case Event::Headers:
                if (HeadersHandler handler = onHeaders)
                    handler(owner_);
                break;
            case Event::Input:
                if (InputHandler handler = onInput)
                    handler(owner_, event.text.data(), event.text.size());
                break;
            case Event::Done:
                if (DoneHandler handler = onDone)
                    handler(owner_);
                break;
            case Event::Error:
                if (ErrorHandler handler = onError)
                    handler(event.text, owner_);
                break;
            }
            if (alive.expired())
                return;
            if (event.kind == Event::Input && event.text.capacity() <= kSpareLimit)
                spare_ = std::move(event.text);
        }
    }

    static constexpr size_t kSpareLimit = 4u << 20;

    THTTPClient& owner_;
    std::shared_ptr<char> life_ = std::make_shared<char>();

    // Properties.
    std::string host;
    uint16_t port = 80;
    std::string uri;
    bool secure = false;
    std::string caFile;
    std::string connectHost;
    uint16_t connectPort = 0;
    int connectSeconds = 30;
    int idleSeconds = 60;
    int rateWindowSeconds = 60;
    int leastRate = 10;
    uint64_t maxBodyBytes = kNoLimit;
    HeadersHandler onHeaders;
    InputHandler onInput;
    DoneHandler onDone;
    ErrorHandler onError;

    // The transfer.
    MultiHandle multi_;
    EasyHandle easy_;
    Slist requestHeaders_;
    Slist connectTo_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::map<curl_socket_t, SocketWatch> sockets_;
    QTimer curlTimer_;
    QTimer idleTimer_;
    QTimer rateTimer_;
    QTimer deliverTimer_;
    Clock::time_point lastByte_;
    uint64_t slotBytes_ = 0; // bytes since the last step of the least-rate window
    std::deque<uint64_t> rateSlots_; // bytes of each step, the last kRateSlots of them
    bool connected_ = false; // the request is being sent (every handshake done)
    bool tcpConnected_ = false; // a TCP connection is made
    bool active_ = false;

    // The answer.
    int status_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    bool headersDone_ = false;
    std::optional<uint64_t> declaredLength_;
    bool lengthHeader_ = false; // the last header line was a Content-Length
    uint64_t bodyBytes_ = 0; // body bytes taken so far
    std::string refusal_; // why a callback ended the transfer

    // Events not yet handed out.
    std::deque<Event> events_;
    std::string spare_;
    bool delivering_ = false;
};

THTTPClient::THTTPClient(QObject* parent)
    : QObject(parent)
    , impl_(std::make_unique<Impl>(*this))
{
}
THTTPClient::~THTTPClient() = default;

void THTTPClient::SetHost(const std::string& host)
{
    impl_->host = host;
}
const std::string& THTTPClient::Host() const
{
    return impl_->host;
}
void THTTPClient::SetPort(uint16_t port)
{
    impl_->port = port;
}
uint16_t THTTPClient::Port() const
{
    return impl_->port;
}
void THTTPClient::SetURI(const std::string& uri)
{
    impl_->uri = uri;
}
const std::string& THTTPClient::URI() const
{
    return impl_->uri;
}
void THTTPClient::SetSecure(bool secure)
{
    impl_->secure = secure;
}
bool THTTPClient::Secure() const
{
    return impl_->secure;
}
void THTTPClient::SetCaFile(const std::string& path)
{
    impl_->caFile = path;
}
void THTTPClient::SetConnectTo(const std::string& host, uint16_t port)
{
    impl_->connectHost = host;
    impl_->connectPort = port;
}
void THTTPClient::SetTimeouts(int connectSeconds, int idleSeconds)
{
    impl_->connectSeconds = std::clamp(connectSeconds, 1, kMaxLimitSeconds);
    impl_->idleSeconds = std::clamp(idleSeconds, 1, kMaxLimitSeconds);
}
void THTTPClient::SetLeastRate(int windowSeconds, int bytesPerSecond)
{
    impl_->rateWindowSeconds = std::clamp(windowSeconds, 1, kMaxLimitSeconds);
    impl_->leastRate = std::clamp(bytesPerSecond, 0, kMaxLeastRate);
}
void THTTPClient::SetMaxBodyBytes(uint64_t limit)
{
    impl_->maxBodyBytes = limit;
}
void THTTPClient::SetOnProcessHeaders(HeadersHandler handler)
{
    impl_->onHeaders = std::move(handler);
}
void THTTPClient::SetOnInput(InputHandler handler)
{
    impl_->onInput = std::move(handler);
}
void THTTPClient::SetOnDoneInput(DoneHandler handler)
{
    impl_->onDone = std::move(handler);
}
void THTTPClient::SetOnError(ErrorHandler handler)
{
    impl_->onError = std::move(handler);
}
void THTTPClient::SendRequest()
{
    impl_->Send();
}
void THTTPClient::Disconnect()
{
    impl_->CloseAll();
}
bool THTTPClient::Active() const
{
    return impl_->active_;
}

std::string THTTPClient::ResponseHeader(const std::string& name) const
{
    for (const auto& [key, value] : impl_->responseHeaders_)
        if (platform::SameTextNoCase(key, name))
            return value;
    return {};
}

int THTTPClient::StatusCode() const
{
    return impl_->status_;
}

} // namespace net
