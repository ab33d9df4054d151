// The URL split and the request on the wire, on arbitrary text taken as the request
// URL. Oracle:
//  - the split: the URL is its scheme (seven characters, eight for "https://" in any
//    case), the host, ":" and the port text when the host part has a colon, and the
//    path; the host holds no "/" or ":"; the port is the default when the port text
//    is empty, its value when it is all digits from 1 to 65535, else 0; the URI is
//    the path with each blank as "%20" ("/" when there is no path), so it begins with
//    "/" and holds no blank;
//  - the request bytes: the request line, the Host line (":port" unless 80) and the
//    empty line, CR LF each, and no other line break unless host or URI brought one;
//  - the client: with a host that is not a plain name, port 0, or CR, LF or NUL in
//    the URI, SendRequest ends in exactly one error event without connecting; with
//    any URI that it takes, the bytes that reach a listener on 127.0.0.1 are exactly
//    the request bytes for that listener.

#include "fuzz_check.h"
#include "net/httpclient.h"

#include "platform/text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string Escaped(std::string_view path)
{
    std::string uri;
    for (char c : path)
        uri += c == ' ' ? std::string("%20") : std::string(1, c);
    return uri;
}

void CheckSplit(const std::string& url, const net::UrlParts& parts)
{
    const bool secure = StartsWithNoCase(url, "https://");
    FUZZ_CHECK(parts.secure == secure);
    const std::size_t schemeLength = secure ? 8 : 7;
    const std::string_view rest
        = url.size() > schemeLength ? std::string_view(url).substr(schemeLength) : std::string_view();

    FUZZ_CHECK(parts.host.find_first_of("/:") == std::string::npos);
    FUZZ_CHECK(rest.substr(0, parts.host.size()) == parts.host);
    std::string_view after = rest.substr(parts.host.size());
    const uint16_t defaultPort = secure ? 443 : 80;
    if (!after.empty() && after.front() == ':') {
        const std::string_view portText = after.substr(1, after.find('/') - 1);
        after.remove_prefix(1 + portText.size());
        unsigned long value = 0;
        bool digits = true;
        for (char c : portText) {
            digits = digits && c >= '0' && c <= '9';
            value = digits && value <= 65535 ? value * 10 + static_cast<unsigned long>(c - '0') : value;
        }
        const uint16_t port = portText.empty()       ? defaultPort
            : digits && value >= 1 && value <= 65535 ? static_cast<uint16_t>(value)
                                                     : 0;
        FUZZ_CHECK(parts.port == port);
    } else {
        FUZZ_CHECK(parts.port == defaultPort);
    }
    FUZZ_CHECK(after.empty() || after.front() == '/');
    FUZZ_CHECK(parts.uri == (after.empty() ? std::string("/") : Escaped(after)));
    FUZZ_CHECK(!parts.uri.empty() && parts.uri.front() == '/' && parts.uri.find(' ') == std::string::npos);
}

void CheckRequestBytes(const net::UrlParts& parts)
{
    const std::string bytes = net::RequestBytes(parts.host, parts.port, parts.uri);
    const std::string requestLine = "GET " + parts.uri + " HTTP/1.1\r\n";
    const std::string hostLine
        = "Host: " + parts.host + (parts.port == 80 ? "" : ":" + std::to_string(parts.port)) + "\r\n";
    FUZZ_CHECK(bytes == requestLine + hostLine + "\r\n");
    if (!platform::HasLineBreak(parts.host) && !platform::HasLineBreak(parts.uri)) {
        // Three lines and nothing after them.
        std::size_t lines = 0;
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2))
            ++lines;
        FUZZ_CHECK(lines == 3 && bytes.find_first_of("\r\n") == requestLine.size() - 2);
    }
}

// A host the client connects to: letters, digits, "-", "." and "_".
bool PlainHost(std::string_view host)
{
    if (host.empty())
        return false;
    for (unsigned char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                || c == '.' || c == '_'))
            return false;
    return true;
}

struct FdCloser {
    void operator()(const int* fd) const
    {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    }
};
using Fd = std::unique_ptr<int, FdCloser>;

Fd MakeFd(int fd)
{
    return Fd(new int(fd));
}

// A listening socket on 127.0.0.1 that takes one request's bytes up to its empty line
// and then resets the connection (no TIME_WAIT is left for the next of millions).
class Listener {
public:
    Listener()
        : fd_(MakeFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        FUZZ_CHECK(*fd_ >= 0);
        FUZZ_CHECK(::bind(*fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        FUZZ_CHECK(::listen(*fd_, 16) == 0);
        FUZZ_CHECK(::getsockname(*fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port_ = ntohs(address.sin_port);
    }

    uint16_t Port() const { return port_; }

    // Sends the client's request and runs the loop until the client has ended it.
    // Returns the bytes that arrived (empty when none did); events gets the client's
    // events ("H", "I", "D", "E"; "T" when it did not end in time), message the text
    // of its error.
    std::string Record(net::THTTPClient& client, std::string& events, std::string& message)
    {
        std::string request;
        Fd connection = MakeFd(-1);
        std::unique_ptr<QSocketNotifier> reading;
        QEventLoop loop;
        QSocketNotifier accepting(*fd_, QSocketNotifier::Read);
        QObject::connect(&accepting, &QSocketNotifier::activated, [&] {
            const int fd = ::accept4(*fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            FUZZ_CHECK(*connection < 0); // one connection per request
            connection = MakeFd(fd);
            reading = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(reading.get(), &QSocketNotifier::activated, [&] {
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(*connection, buffer, sizeof buffer)) > 0)
                    request.append(buffer, static_cast<std::size_t>(n));
                if (n == 0 || request.find("\r\n\r\n") != std::string::npos) {
                    reading->setEnabled(false);
                    const linger reset { 1, 0 };
                    ::setsockopt(*connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                    connection.reset();
                }
            });
        });
        client.SetOnProcessHeaders([&](net::THTTPClient&) { events += 'H'; });
        client.SetOnInput([&](net::THTTPClient&, const char*, std::size_t size) {
            events += 'I';
            return size;
        });
        client.SetOnDoneInput([&](net::THTTPClient&) {
            events += 'D';
            loop.quit();
        });
        client.SetOnError([&](const std::string& text, net::THTTPClient&) {
            FUZZ_CHECK(!text.empty());
            message = text;
            events += 'E';
            loop.quit();
        });
        // Far longer than a request on the loopback takes, even on a loaded machine.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            events += 'T';
            loop.quit();
        });
        limit.start(30000);
        client.SendRequest();
        loop.exec();
        client.Disconnect();
        QCoreApplication::processEvents();
        return request;
    }

private:
    Fd fd_;
    uint16_t port_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_url";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    static Listener listener;
    static net::THTTPClient client;
    // Should a request that ought to be refused go out after all, it reaches the
    // listener, not the network.
    static const bool aimed = [] {
        client.SetConnectTo("127.0.0.1", listener.Port());
        return true;
    }();
    FUZZ_CHECK(aimed);

    const std::string url(reinterpret_cast<const char*>(data), size);
    const net::UrlParts parts = net::SplitUrl(url);
    CheckSplit(url, parts);
    CheckRequestBytes(parts);

    std::string events;
    std::string message;
    const bool refused = !PlainHost(parts.host) || parts.port == 0
        || parts.uri.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
    if (refused) {
        // Nothing is sent: the error comes from the loop, without a connection.
        client.SetHost(parts.host);
        client.SetPort(parts.port);
        client.SetURI(parts.uri);
        client.SetSecure(parts.secure);
        FUZZ_CHECK(listener.Record(client, events, message).empty());
        FUZZ_CHECK(events == "E");
        FUZZ_CHECK(message.starts_with("No host name") || message.starts_with("Invalid "));
        return 0;
    }

    // A URI the client takes goes on the wire byte for byte.
    client.SetHost("127.0.0.1");
    client.SetPort(listener.Port());
    client.SetURI(parts.uri);
    client.SetSecure(false);
    const std::string request = listener.Record(client, events, message);
    FUZZ_CHECK(request == net::RequestBytes("127.0.0.1", listener.Port(), parts.uri));
    FUZZ_CHECK(events == "E");
    return 0;
}
