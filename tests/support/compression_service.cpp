/*
 * Runs a small HTTP/1.1 server on the loopback address that answers feed requests with stored
 * bodies, delivered correctly or in a deliberately broken, slow or oversized way according to the
 * current mode. One thread accepts connections and gives each its own thread, which reads a single
 * request, copies the settings it needs under the mutex and then sends without holding it.
 * Settings can therefore change while the service runs, and a request already being answered keeps
 * its own copy. Shutdown writes one byte to a pipe that the waiting loops watch, shuts the open
 * sockets down and joins the threads before the shared state goes.
 */
#include "compression_service.h"

#include "escape_xml.h"
#include "temp_dir.h"
#include "test_certificates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

// Both name lookups read this table. The count must match the entries: a larger one would compile
// and add value-initialised pairs with an empty name, which a lookup of "" would then find.
constexpr std::array<std::pair<ServiceMode, std::string_view>, 22> kModeNames { {
    { ServiceMode::ContentLength, "content-length" },
    { ServiceMode::Chunked, "chunked" },
    { ServiceMode::CloseDelimited, "close-delimited" },
    { ServiceMode::ContentEncoding, "content-encoding" },
    { ServiceMode::Interim, "interim" },
    { ServiceMode::NotFound, "not-found" },
    { ServiceMode::CloseBeforeHeaders, "close-before-headers" },
    { ServiceMode::CloseMidBody, "close-mid-body" },
    { ServiceMode::CloseMidChunked, "close-mid-chunked" },
    { ServiceMode::ResetMidBody, "reset-mid-body" },
    { ServiceMode::StallAfterHeaders, "stall-after-headers" },
    { ServiceMode::StallBeforeHeaders, "stall-before-headers" },
    { ServiceMode::Trickle, "trickle" },
    { ServiceMode::WrongCrc, "wrong-crc" },
    { ServiceMode::WrongLength, "wrong-length" },
    { ServiceMode::Truncated, "truncated" },
    { ServiceMode::Plain, "plain" },
    { ServiceMode::BadLength, "bad-length" },
    { ServiceMode::Endless, "endless" },
    { ServiceMode::SlowBody, "slow-body" },
    { ServiceMode::HugeHeader, "huge-header" },
    { ServiceMode::ManyHeaders, "many-headers" },
} };

// Checked before each read, so a request can pass it by up to 4095 bytes. One that reaches it
// without an empty line is still answered.
constexpr size_t kMaxRequest = 64 * 1024;

const std::string kNotFoundPage
    = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";

struct SslCtxDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One accepted connection, plain or TLS.
class Connection {
public:
    // The TLS handshake runs here and blocks the connection's own thread. A failed handshake
    // leaves ssl_ null just like a plain connection, so failed_ is what tells the two apart.
    Connection(int fd, SSL_CTX* tls)
        : fd_(fd)
    {
        if (!tls)
            return;
        ssl_.reset(SSL_new(tls));
        if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1 || SSL_accept(ssl_.get()) != 1) {
            // OpenSSL keeps errors in a queue per thread; a stale entry could be taken for the
            // result of a later call.
            ERR_clear_error();
            ssl_.reset();
            failed_ = true;
        }
    }

    bool Failed() const { return failed_; }
    // Bytes that TLS has read and decrypted already, which poll cannot see.
    bool Pending() const { return ssl_ && SSL_pending(ssl_.get()) > 0; }

    // Returns the number of bytes read, or zero or less at the end or on failure. The size is
    // capped at 1 MiB because SSL_read takes an int.
    long Receive(char* buffer, size_t size)
    {
        if (ssl_) {
            const int n = SSL_read(ssl_.get(), buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            if (n <= 0)
                ERR_clear_error();
            return n;
        }
        return ::recv(fd_, buffer, size, 0);
    }

    // Repeats partial writes until everything is out. False means that the connection failed,
    // possibly after some of the data was sent; an empty text succeeds without a write.
    bool Send(const char* data, size_t size)
    {
        while (size > 0) {
            long n;
            if (ssl_) {
                n = SSL_write(ssl_.get(), data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
                if (n <= 0)
                    ERR_clear_error();
            } else {
                // Keeps a closed peer from raising SIGPIPE here. SSL_write has no such flag, so
                // the service's constructor ignores the signal for the TLS case.
                n = ::send(fd_, data, size, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
            }
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }
    bool Send(const char* text) { return Send(text, std::strlen(text)); }

    // Closes with a reset instead of the normal end.
    void Reset()
    {
        // Lingering with a time of zero makes the later close discard unsent data and send a
        // reset. The close itself happens in the connection's thread after Serve returns.
        linger off { 1, 0 };
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        ssl_.reset();
    }

    // Ends the sending side only: TLS sends its closing alert and the socket is half closed. The
    // receiving side stays open, so that Serve can still wait for the client to finish.
    void Finish()
    {
        if (ssl_)
            SSL_shutdown(ssl_.get());
        ::shutdown(fd_, SHUT_WR);
    }

private:
    // Not owned: the connection's thread in AcceptLoop closes it once this object is gone.
    int fd_;
    std::unique_ptr<SSL, SslDeleter> ssl_;
    bool failed_ = false;
};

// The given fields must be empty or end with a line break, since the next field follows directly.
// "Connection: close" holds for every answer because Serve handles one request per connection.
std::string StatusHead(const std::string& status, const std::string& fields)
{
    return "HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\n\r\n";
}

std::string LengthField(size_t length)
{
    return "Content-Length: " + std::to_string(length) + "\r\n";
}

// The body in chunks of cycling sizes, so that pieces of every size cross the wire;
// with lastChunk the closing empty chunk follows.
bool SendChunks(Connection& connection, const char* data, size_t size, bool lastChunk)
{
    // A body of 5000 bytes goes out as chunks of 1, 100, 4093 and 806 bytes, the last cut to what
    // remains.
    static constexpr size_t kSizes[] = { 1, 100, 4093, 65536 };
    for (size_t at = 0, i = 0; at < size; ++i) {
        const size_t n = std::min(kSizes[i % std::size(kSizes)], size - at);
        char line[32];
        // Chunk sizes are hexadecimal on the wire: 4093 is sent as "ffd".
        std::snprintf(line, sizeof line, "%zx\r\n", n);
        if (!connection.Send(line) || !connection.Send(data + at, n) || !connection.Send("\r\n"))
            return false;
        at += n;
    }
    return !lastChunk || connection.Send("0\r\n\r\n");
}

} // namespace

// Returns an empty view for a value that is not in the table.
std::string_view ServiceModeName(ServiceMode mode)
{
    for (const auto& [value, name] : kModeNames)
        if (value == mode)
            return name;
    return {};
}

std::optional<ServiceMode> ServiceModeFromName(std::string_view name)
{
    for (const auto& [value, text] : kModeNames)
        if (text == name)
            return value;
    return std::nullopt;
}

// The original size is written as given and not computed from the items, so a test can state any
// number. Titles and descriptions are escaped, so they may contain markup characters.
std::string MakeEnvelope(const std::vector<EnvelopeItem>& items, long long originalSize)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorva>\n  <originalSize>"
        + std::to_string(originalSize) + "</originalSize>\n  <rss version=\"2.0\">\n    <channel>\n";
    for (const EnvelopeItem& item : items) {
        xml += "      <item>\n        <title>" + EscapeXml(item.title) + "</title>\n        <description>"
            + EscapeXml(item.description) + "</description>\n      </item>\n";
    }
    xml += "    </channel>\n  </rss>\n</Quorva>\n";
    return xml;
}

std::string CompressionService::FeedUrlOf(const std::string& target)
{
    static const std::string kKey = "core.php?";
    const size_t at = target.find(kKey);
    return at == std::string::npos ? std::string() : target.substr(at + kKey.size());
}

// Shared by the accept thread, the connection threads and the public methods. The descriptors and
// the port are set before the accept thread starts and stay unchanged while threads run, so they
// are read without the lock; the members after the mutex are guarded by it.
struct CompressionService::State {
    struct Feed {
        std::shared_ptr<const std::string> body; // what is sent
        std::shared_ptr<const std::string> plain; // the envelope, for Plain mode
    };

    int listenFd = -1;
    // The stop byte is written once and not read, so the read end stays readable and wakes every
    // waiter, not just the first.
    int stopPipe[2] = { -1, -1 };
    uint16_t port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    std::map<std::string, Feed> feeds;
    ServiceMode mode = ServiceMode::ContentLength;
    std::chrono::microseconds trickleDelay { 300 };
    std::vector<std::string> lengthFields { "many" };
    std::unique_ptr<SSL_CTX, SslCtxDeleter> tls;
    // Keeps the folder of the CA file for as long as the service uses that certificate.
    std::unique_ptr<TempDir> tlsDir;
    std::vector<std::string> requests;
    std::string requestLog;
    // Finished threads stay in the list too, until the destructor joins them.
    std::vector<std::thread> connections;
    // A descriptor is removed and closed under the same lock, so the destructor cannot shut down a
    // number that the system has already given to something else.
    std::set<int> openFds;
    std::atomic<bool> stopping = false;

    // Also runs when the service's constructor throws halfway; descriptors not yet opened are
    // still -1 and are skipped.
    ~State()
    {
        for (int fd : { listenFd, stopPipe[0], stopPipe[1] })
            if (fd >= 0)
                ::close(fd);
    }

    // Waits until fd is readable or the service stops; false on stop or failure.
    bool WaitReadable(int fd, int timeoutMs = -1)
    {
        // A negative timeout waits without limit. If both descriptors are ready, the stop wins. A
        // hang-up or error on fd counts as readable, and the read that follows reports it.
        pollfd fds[2] = { { fd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
        for (;;) {
            const int n = ::poll(fds, 2, timeoutMs);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 && !(fds[1].revents & POLLIN);
        }
    }

    // A pause that ends early when the service stops; false then.
    bool Pause(std::chrono::microseconds delay)
    {
        // The delay is split for ppoll: 1500000 microseconds become 1 second and 500000000
        // nanoseconds. Only a result of zero means the full time passed, so an interrupting signal
        // also gives false.
        pollfd stop { stopPipe[0], POLLIN, 0 };
        timespec time { static_cast<time_t>(delay.count() / 1000000),
            static_cast<long>(delay.count() % 1000000) * 1000 };
        return ::ppoll(&stop, 1, &time, nullptr) == 0;
    }

    void AcceptLoop()
    {
        while (WaitReadable(listenFd)) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            // A client may have given up between poll and accept; that must not end the loop for
            // the others.
            if (fd < 0)
                continue;
            // Without this, TCP could hold back small writes and merge them, and the single bytes
            // and tiny chunks would not leave one by one.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Held from the check of stopping until the thread is in the list. The destructor
            // therefore either finds this descriptor in openFds or has set stopping first, and no
            // connection slips between the two.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(fd);
                break;
            }
            openFds.insert(fd);
            connections.emplace_back([this, fd] {
                // Serve destroys its Connection before it returns, so the TLS object is freed
                // while the descriptor is still open.
                Serve(fd);
                std::lock_guard lock(mutex);
                openFds.erase(fd);
                ::close(fd);
            });
        }
    }

    // Reads the request up to its empty line; empty when the client went first.
    std::string ReadRequest(int fd, Connection& connection)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequest) {
            // TLS may have decrypted more than the last read took. Polling the socket then could
            // wait for bytes that have already arrived.
            if (!connection.Pending() && !WaitReadable(fd))
                return {};
            const long n = connection.Receive(buffer, sizeof buffer);
            if (n <= 0)
                return {};
            request.append(buffer, static_cast<size_t>(n));
        }
        return request;
    }

    // Silence until the client closes its side or the service stops.
    void WaitForClose(int fd, Connection& connection)
    {
        char buffer[4096];
        while (WaitReadable(fd))
            if (connection.Receive(buffer, sizeof buffer) <= 0)
                return;
    }

    // The body that the mode sends for the feed, shared with the registry unless the
    // mode alters it; null for an unknown feed.
    std::shared_ptr<const std::string> Body(const std::string& feedUrl, ServiceMode current) const
    {
        // The caller must hold the mutex, as this reads the registry. The exact name is tried
        // first, so a feed registered with "%20" in its name is found as it stands.
        auto found = feeds.find(feedUrl);
        if (found == feeds.end()) {
            std::string spaced;
            for (size_t i = 0; i < feedUrl.size(); ++i) {
                // The second attempt turns each "%20" into a space and skips its other two
                // characters: "a%20b" becomes "a b". Other escapes stay as they are.
                if (feedUrl.compare(i, 3, "%20") == 0) {
                    spaced += ' ';
                    i += 2;
                } else {
                    spaced += feedUrl[i];
                }
            }
            found = feeds.find(spaced);
        }
        if (found == feeds.end())
            return nullptr;
        const Feed& feed = found->second;
        // A feed added through AddBody has no envelope; its body is sent in Plain mode too.
        if (current == ServiceMode::Plain && feed.plain)
            return feed.plain;
        if (current != ServiceMode::WrongCrc && current != ServiceMode::WrongLength
            && current != ServiceMode::Truncated)
            return feed.body;
        std::string body = *feed.body;
        // A gzip stream ends with a 4-byte CRC and a 4-byte length, so a body of less than 8 bytes
        // has no full trailer to change.
        if (current == ServiceMode::WrongCrc && body.size() >= 8)
            body = WithTrailerByteChanged(std::move(body), 8);
        if (current == ServiceMode::WrongLength && body.size() >= 4) {
            // Adds one to the little-endian length, carrying into the next byte when one wraps to
            // zero: ff 01 00 00 (511) becomes 00 02 00 00 (512).
            for (size_t i = body.size() - 4; i < body.size(); ++i) {
                body[i] = static_cast<char>(static_cast<unsigned char>(body[i]) + 1);
                if (body[i] != 0)
                    break;
            }
        }
        // The Content-Length is later taken from this shortened body, so the HTTP answer is
        // complete and just the gzip data ends early, unlike in CloseMidBody.
        if (current == ServiceMode::Truncated)
            body.resize(body.size() / 2);
        return std::make_shared<const std::string>(std::move(body));
    }

    void Serve(int fd)
    {
        SSL_CTX* context;
        {
            std::lock_guard lock(mutex);
            context = tls.get();
        }
        Connection connection(fd, context);
        if (connection.Failed())
            return;
        const std::string request = ReadRequest(fd, connection);
        if (request.empty())
            return;

        // Copies made under the lock, so that a setter cannot change the answer midway. The shared
        // pointer keeps the body alive even if the feed is replaced while it is being sent.
        ServiceMode current;
        std::chrono::microseconds delay;
        std::vector<std::string> givenLengths;
        std::shared_ptr<const std::string> body;
        {
            std::lock_guard lock(mutex);
            // Recorded before anything is sent, so a client that has its answer can already find
            // its request in Requests().
            requests.push_back(request);
            if (!requestLog.empty())
                std::ofstream(requestLog, std::ios::binary | std::ios::app) << request;
            current = mode;
            delay = trickleDelay;
            givenLengths = lengthFields;
            // The target lies between the first two spaces: "GET /core.php?x HTTP/1.1" gives
            // "/core.php?x". An unescaped space in the feed's address would therefore cut it
            // short.
            const size_t first = request.find(' ');
            const size_t second = request.find(' ', first + 1);
            const std::string target
                = first == std::string::npos ? std::string() : request.substr(first + 1, second - first - 1);
            if (target.find("core.php?") != std::string::npos)
                body = Body(FeedUrlOf(target), current);
        }

        // These two modes are handled before the feed is looked at, so they apply to unknown feeds
        // as well. In every other mode an unknown feed gets the 404 page.
        switch (current) {
        case ServiceMode::StallBeforeHeaders:
            WaitForClose(fd, connection);
            return;
        case ServiceMode::CloseBeforeHeaders:
            connection.Finish();
            return;
        default:
            break;
        }
        if (!body || current == ServiceMode::NotFound) {
            connection.Send(
                StatusHead("404 Not Found", "Content-Type: text/html\r\n" + LengthField(kNotFoundPage.size()))
                + kNotFoundPage);
            connection.Finish();
            return;
        }

        const std::string type = current == ServiceMode::Plain ? "Content-Type: text/xml\r\n"
                                                               : "Content-Type: application/x-gzip\r\n";
        // Announces the whole body, also for the modes that then send half of it; the client can
        // tell from this that something is missing.
        const std::string lengthHead = StatusHead("200 OK", type + LengthField(body->size()));
        const std::string chunkedHead = StatusHead("200 OK", type + "Transfer-Encoding: chunked\r\n");
        const size_t half = body->size() / 2;
        switch (current) {
        case ServiceMode::Chunked:
            // The chain skips the body once the head could not be sent. Its result is dropped,
            // since a client that went away is an expected outcome.
            connection.Send(chunkedHead) && SendChunks(connection, body->data(), body->size(), true);
            break;
        case ServiceMode::CloseDelimited:
            connection.Send(StatusHead("200 OK", type)) && connection.Send(*body);
            break;
        case ServiceMode::ContentEncoding:
            connection.Send(
                StatusHead("200 OK", type + "Content-Encoding: gzip\r\n" + LengthField(body->size())))
                && connection.Send(*body);
            break;
        // One field for each given value, so two values give two Content-Length lines and an empty
        // list gives none.
        case ServiceMode::BadLength: {
            std::string fields = type;
            for (const std::string& value : givenLengths)
                fields += "Content-Length: " + value + "\r\n";
            connection.Send(StatusHead("200 OK", fields)) && connection.Send(*body);
            break;
        }
        case ServiceMode::Endless: {
            bool open = connection.Send(StatusHead("200 OK", type));
            // No length is announced, so the body repeats until a send fails, as when the client
            // closes or the destructor shuts the socket down.
            while (open)
                open = connection.Send(*body);
            break;
        }
        case ServiceMode::HugeHeader:
        case ServiceMode::ManyHeaders: {
            // 8 MiB of filler fields after the status line.
            const size_t lineSize = current == ServiceMode::HugeHeader ? 8u << 20 : 1024;
            const std::string filler = "X-Filler: " + std::string(lineSize - 12, 'a') + "\r\n";
            bool open = connection.Send("HTTP/1.1 200 OK\r\n");
            for (size_t sent = 0; open && sent < (8u << 20); sent += filler.size())
                open = connection.Send(filler);
            // The status line has already gone out, so it is cut from the prepared head; the real
            // fields and the empty line follow the filler.
            if (open && connection.Send(lengthHead.substr(lengthHead.find("\r\n") + 2)))
                connection.Send(*body);
            break;
        }
        case ServiceMode::Interim:
            connection.Send("HTTP/1.1 100 Continue\r\n\r\n") && connection.Send(lengthHead)
                && connection.Send(*body);
            break;
        case ServiceMode::CloseMidBody:
            connection.Send(lengthHead) && connection.Send(body->data(), half);
            break;
        case ServiceMode::CloseMidChunked:
            // Without the closing empty chunk the client sees the connection end inside an
            // unfinished body.
            connection.Send(chunkedHead) && SendChunks(connection, body->data(), half, false);
            break;
        case ServiceMode::ResetMidBody:
            connection.Send(lengthHead) && connection.Send(body->data(), half);
            Pause(std::chrono::milliseconds(20)); // lets the half reach the client first
            connection.Reset();
            // Returns past Finish, which would send a normal end before the reset.
            return;
        case ServiceMode::StallAfterHeaders:
            connection.Send(lengthHead);
            WaitForClose(fd, connection);
            return;
        case ServiceMode::Trickle:
        case ServiceMode::SlowBody: {
            // Trickle sends the head byte by byte as well, SlowBody just the body. At the default
            // delay of 300 microseconds, 10000 bytes take at least 3 seconds.
            const bool slowHead = current == ServiceMode::Trickle;
            if (!slowHead && !connection.Send(lengthHead))
                return;
            const std::string answer = slowHead ? lengthHead + *body : *body;
            for (char c : answer)
                if (!connection.Send(&c, 1) || !Pause(delay))
                    return;
            break;
        }
        // Also serves Plain, WrongCrc, WrongLength and Truncated, whose difference is already in
        // the body that Body returned.
        default:
            connection.Send(lengthHead) && connection.Send(*body);
            break;
        }
        connection.Finish();
        // Lets the client read to the end before the socket goes.
        WaitReadable(fd, 5000);
    }
};

// Port 0 lets the system choose a free port. If a step throws, the state's destructor closes what
// was opened so far.
CompressionService::CompressionService(uint16_t port)
    : state_(std::make_shared<State>())
{
    std::signal(SIGPIPE, SIG_IGN); // TLS writes to a client that went away
    State& s = *state_;
    if (::pipe2(s.stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("compression service: pipe failed");
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listenFd < 0)
        throw std::runtime_error("compression service: socket failed");
    const int one = 1;
    ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(s.listenFd, 64) != 0)
        throw std::runtime_error("compression service: cannot listen on port " + std::to_string(port) + ": "
            + std::strerror(errno));
    // Reads the address back, because with port 0 the real number is known only after bind.
    socklen_t length = sizeof address;
    ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    s.port = ntohs(address.sin_port);
    // Started last, when the descriptors and the port are set. The thread holds a plain pointer to
    // the state, which stays valid because the destructor joins it.
    s.acceptThread = std::thread([state = state_.get()] { state->AcceptLoop(); });
}

CompressionService::~CompressionService()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(s.stopPipe[1], &byte, 1);
        // Wakes threads blocked in a handshake, a read or a send, which do not watch the stop
        // pipe.
        for (int fd : s.openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    s.acceptThread.join();
    // No connection thread starts once stopping is set; those that run end soon.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(s.mutex);
        // The threads are joined without the lock: each one needs it to remove its descriptor, so
        // joining while holding it would deadlock.
        connections.swap(s.connections);
    }
    for (std::thread& thread : connections)
        thread.join();
}

uint16_t CompressionService::Port() const
{
    return state_->port;
}

std::string CompressionService::BaseUrl() const
{
    std::lock_guard lock(state_->mutex);
    return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(state_->port) + "/";
}

// Takes no lock itself, because BaseUrl does and the mutex is not recursive. The feed's address is
// appended without escaping.
std::string CompressionService::RequestUrl(const std::string& feedUrl) const
{
    return BaseUrl() + "core.php?" + feedUrl;
}

void CompressionService::AddFeed(const std::string& feedUrl, const std::string& envelope)
{
    // Compressed before the lock is taken, so that running requests do not wait for it. An
    // existing feed of the same name is replaced.
    auto body = std::make_shared<const std::string>(GzipBytes(envelope));
    auto plain = std::make_shared<const std::string>(envelope);
    std::lock_guard lock(state_->mutex);
    state_->feeds[feedUrl] = { std::move(body), std::move(plain) };
}

// The bytes are sent as given, without compression, so a test can serve data that is not gzip at
// all.
void CompressionService::AddBody(const std::string& feedUrl, std::string body)
{
    auto shared = std::make_shared<const std::string>(std::move(body));
    std::lock_guard lock(state_->mutex);
    state_->feeds[feedUrl] = { std::move(shared), nullptr };
}

// Gives the body as the current mode alters it, for instance with the wrong CRC. Modes that differ
// in delivery alone, such as CloseMidBody, still give the whole body here.
std::optional<std::string> CompressionService::BodyFor(const std::string& feedUrl) const
{
    std::lock_guard lock(state_->mutex);
    const auto body = state_->Body(feedUrl, state_->mode);
    return body ? std::optional<std::string>(*body) : std::nullopt;
}

void CompressionService::SetMode(ServiceMode mode)
{
    std::lock_guard lock(state_->mutex);
    state_->mode = mode;
}

ServiceMode CompressionService::Mode() const
{
    std::lock_guard lock(state_->mutex);
    return state_->mode;
}

void CompressionService::SetTrickleDelay(std::chrono::microseconds delay)
{
    std::lock_guard lock(state_->mutex);
    state_->trickleDelay = delay;
}

void CompressionService::SetLengthFields(std::vector<std::string> values)
{
    std::lock_guard lock(state_->mutex);
    state_->lengthFields = std::move(values);
}

// Returns the path of the CA file that a client needs to verify the service. The file lasts until
// the service ends or TLS is enabled again. Everything is built before the state is touched, so a
// failure leaves the service as it was.
std::string CompressionService::EnableTls(const std::vector<std::string>& names)
{
    const TestCertificates pki = MakeTestCertificates(names);
    std::unique_ptr<SSL_CTX, SslCtxDeleter> context(SSL_CTX_new(TLS_server_method()));
    if (!context)
        throw std::runtime_error("compression service: SSL_CTX_new failed");
    auto load = [&](const std::string& pem, bool key) {
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        bool ok = false;
        if (key) {
            EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
            // The context takes its own reference to the key, as it does to the certificate below,
            // so the local one is freed in either case.
            ok = pkey && SSL_CTX_use_PrivateKey(context.get(), pkey) == 1;
            EVP_PKEY_free(pkey);
        } else {
            X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            ok = cert && SSL_CTX_use_certificate(context.get(), cert) == 1;
            X509_free(cert);
        }
        BIO_free(bio);
        if (!ok)
            throw std::runtime_error("compression service: cannot load the test certificate");
    };
    // The certificate goes first, because OpenSSL then checks that the key loaded after it belongs
    // to it.
    load(pki.certPem, false);
    load(pki.keyPem, true);

    auto dir = std::make_unique<TempDir>("quorva-service-tls");
    const std::string caFile = dir->File("ca.pem");
    std::ofstream(caFile, std::ios::binary) << pki.caPem;

    std::lock_guard lock(state_->mutex);
    state_->tls = std::move(context);
    state_->tlsDir = std::move(dir);
    return caFile;
}

// Requests are appended to the file; an empty path turns the log off.
void CompressionService::SetRequestLog(const std::string& path)
{
    std::lock_guard lock(state_->mutex);
    state_->requestLog = path;
}

std::vector<std::string> CompressionService::Requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// Counts connections whose thread has not finished. After a normal answer that can last up to 5
// seconds, while Serve waits for the client to close.
size_t CompressionService::OpenConnections() const
{
    std::lock_guard lock(state_->mutex);
    return state_->openFds.size();
}

} // namespace testing_support
