#pragma once
// A compression service for the tests: a real HTTP/1.1 server on 127.0.0.1, on a free
// port, in threads of its own. It answers "GET <base path>core.php?<feed URL>" with the
// body registered for that feed URL (by default the gzip stream of an envelope),
// framed and broken as its mode says, over plain TCP or TLS. Every request's bytes are
// kept as they arrived. Each connection carries one answer and is closed after it.
//
//     testing_support::CompressionService service;
//     service.AddFeed("http://example.com/rss", testing_support::MakeEnvelope({{"T", "D"}}, 2048));
//     client URL: service.RequestUrl("http://example.com/rss")

#include "gzip_bytes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

enum class ServiceMode {
    ContentLength, // 200, Content-Length, the body (the default)
    Chunked, // 200, Transfer-Encoding: chunked, pieces of 1 to 65536 bytes
    CloseDelimited, // 200, no length: the body ends with the connection
    ContentEncoding, // as ContentLength, with "Content-Encoding: gzip" as well
    Interim, // "100 Continue" first, then as ContentLength
    NotFound, // 404 with a small HTML page (Content-Length), whatever was asked
    CloseBeforeHeaders, // reads the request and closes without a byte
    CloseMidBody, // Content-Length of the whole body, half of it, then a close
    CloseMidChunked, // chunks of half the body, no last chunk, then a close
    ResetMidBody, // Content-Length of the whole body, half of it, then a reset (RST)
    StallAfterHeaders, // the headers (Content-Length), then silence until the client goes
    StallBeforeHeaders, // silence from the start until the client goes
    Trickle, // the whole answer as ContentLength, one byte at a time
    WrongCrc, // as ContentLength, the gzip trailer's CRC altered
    WrongLength, // as ContentLength, the gzip trailer's length (last 4 bytes) + 1
    Truncated, // as ContentLength, only the first half of the gzip stream
    Plain, // as ContentLength, the envelope itself, not compressed
    BadLength, // 200, the Content-Length fields of SetLengthFields ("many"), the body, a close
    Endless, // 200, no length: the body again and again until the client goes
    SlowBody, // the headers (Content-Length) at once, then the body one byte per trickle pause
    HugeHeader, // as ContentLength, with a header line of 8 MiB before the others
    ManyHeaders, // as ContentLength, with 8 MiB of header lines of 1 KiB before the others
};

// The names of the modes on the command line: "content-length", "chunked",
// "close-delimited", "content-encoding", "interim", "not-found", "close-before-headers",
// "close-mid-body", "close-mid-chunked", "reset-mid-body", "stall-after-headers",
// "stall-before-headers", "trickle", "wrong-crc", "wrong-length", "truncated", "plain",
// "bad-length", "endless", "slow-body", "huge-header", "many-headers".
std::string_view ServiceModeName(ServiceMode mode);
std::optional<ServiceMode> ServiceModeFromName(std::string_view name);

struct EnvelopeItem {
    std::string title; // XML-escaped into the envelope
    std::string description; // XML-escaped into the envelope
};

// An envelope: <Quorva><originalSize>N</originalSize><rss><channel> with the items.
std::string MakeEnvelope(const std::vector<EnvelopeItem>& items, long long originalSize);

class CompressionService {
public:
    // Listens on 127.0.0.1 at port (0: a free one). Throws std::runtime_error.
    explicit CompressionService(uint16_t port = 0);
    ~CompressionService(); // ends every connection and joins the threads
    CompressionService(const CompressionService&) = delete;
    CompressionService& operator=(const CompressionService&) = delete;

    uint16_t Port() const;
    // "http://127.0.0.1:<port>/", or "https://..." once TLS is on.
    std::string BaseUrl() const;
    // BaseUrl() + "core.php?" + feedUrl: what the reader asks for that feed.
    std::string RequestUrl(const std::string& feedUrl) const;

    // The feed's answer is the gzip stream of envelope (Plain mode: envelope itself).
    void AddFeed(const std::string& feedUrl, const std::string& envelope);
    // The feed's answer is body exactly (the gzip modes alter it all the same).
    void AddBody(const std::string& feedUrl, std::string body);
    // The body that the current mode would send for the feed, whole (for ResetMidBody
    // and the like: the body the headers announce); nullopt for an unknown feed.
    std::optional<std::string> BodyFor(const std::string& feedUrl) const;

    void SetMode(ServiceMode mode);
    ServiceMode Mode() const;
    // The pause after each byte in Trickle and SlowBody mode (default 300 microseconds).
    void SetTrickleDelay(std::chrono::microseconds delay);
    // The values of the Content-Length fields in BadLength mode, one field each, in order.
    void SetLengthFields(std::vector<std::string> values);

    // From now on the service speaks TLS with a server certificate for names, signed
    // by an authority made here. Returns the path of the authority's certificate (PEM),
    // valid while the service lives.
    std::string EnableTls(const std::vector<std::string>& names = { "127.0.0.1", "localhost" });

    // The bytes of each request received so far (up to its empty line), oldest first.
    std::vector<std::string> Requests() const;
    // The connections accepted and not yet closed.
    size_t OpenConnections() const;
    // From now on each request's bytes are also appended to the file at path (before
    // the answer goes out), for tests that run the service as a process.
    void SetRequestLog(const std::string& path);

    // The feed URL that a request target asks for: what follows "core.php?", with each
    // "%20" read as a blank when the URL is not registered as it stands.
    static std::string FeedUrlOf(const std::string& target);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace testing_support
