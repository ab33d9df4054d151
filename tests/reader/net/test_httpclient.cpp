/*
 * Runs the real client against an in-process service that answers in a chosen mode, and checks the
 * order of events, the bytes on the wire and the error texts. A test sets up the service first
 * (feeds, mode, TLS), then aims the client at RequestUrl, sends, and lets a recorder run the event
 * loop until a done or error event. Outcomes are mostly compared as a short log such as "HID" or
 * "HIE", which adds up over the requests that share a recorder. Tables of cases that need a clean
 * log therefore use a new recorder for each pass, and it takes over the client's handlers.
 */
#include "compression_service.h"
#include "net/httpclient.h"
#include "recorder.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

using testing_support::Aim;
using testing_support::CompressionService;
using testing_support::EventRecorder;
using testing_support::ServiceMode;

namespace {

// Has a second "?" and an "&" of its own; both are expected to pass into the request line
// unescaped.
const std::string kFeed = "http://news.example/rss?lang=it&n=5";

std::string Envelope()
{
    // The text holds an entity and a two-byte UTF-8 letter. The blank after \xB9 also ends the hex
    // escape, which would otherwise take in any hex digit that followed.
    return testing_support::MakeEnvelope({ { "Prima notizia", "<p>Testo &amp; altro</p>" },
                                             { "Seconda", "Una descrizione un po' pi\xC3\xB9 lunga" } },
        4096);
}

// Shared set-up of the tests. The order of the members matters: the recorder is built on the
// client, and destruction runs backwards, so the recorder goes first, then the client, and the
// service last.
class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest()
    {
        service.AddFeed(kFeed, Envelope());
        // Seconds: the first is the limit for making the connection, TLS handshake included, the
        // second the longest silence. Both lie well below the 30 s of Wait, so a request that
        // hangs shows up as an E in the log and not as a wait that failed.
        client.SetTimeouts(5, 5);
    }

    // Sends one request and waits for its end with the fixture's own recorder. It returns void
    // because ASSERT_TRUE needs that; a failed assertion leaves Fetch only, and the calling test
    // goes on.
    void Fetch(const std::string& feed = kFeed)
    {
        Aim(client, service.RequestUrl(feed));
        client.SendRequest();
        ASSERT_TRUE(events.Wait());
    }

    // One request to url with a recorder of its own, run to its end (its ends count
    // stays 0 when it did not end) and a little past it, so that an event after the
    // last would show.
    std::unique_ptr<EventRecorder> FetchRecorded(const std::string& url)
    {
        // Attaching replaces the four handlers, so events records nothing from here on. The
        // handlers hold a pointer to this recorder: the caller has to keep the result as long as
        // the client may still report something.
        auto recorder = std::make_unique<EventRecorder>(client);
        Aim(client, url);
        client.SendRequest();
        recorder->Wait();
        EventRecorder::Spin(std::chrono::milliseconds(50));
        return recorder;
    }

    CompressionService service;
    net::THTTPClient client;
    // Attaches itself in its constructor, so it has to stand after client.
    EventRecorder events { client };
};

// --- the request on the wire -----------------------------------------------------

TEST_F(HttpClientTest, SendsExactlyTheRequestLineAndHost)
{
    // The second feed has blanks in its path and in its query, to show the escaping.
    const std::string feeds[] = { kFeed, "http://f.example/my feed/rss.xml?a=b c&d=", "" };
    for (const std::string& feed : feeds) {
        SCOPED_TRACE(feed);
        service.AddFeed(feed, Envelope());
        Fetch(feed);
        const net::UrlParts parts = net::SplitUrl(service.RequestUrl(feed));
        ASSERT_FALSE(service.Requests().empty());
        // This expectation is built with the client's own helper, so it would not notice a mistake
        // that both share; the literals after the loop pin the real bytes.
        EXPECT_EQ(service.Requests().back(), net::RequestBytes("127.0.0.1", service.Port(), parts.uri));
        EXPECT_EQ(events.log.back(), 'D');
    }
    EXPECT_EQ(service.Requests().front(),
        "GET /core.php?http://news.example/rss?lang=it&n=5 HTTP/1.1\r\nHost: 127.0.0.1:"
            + std::to_string(service.Port()) + "\r\n\r\n");
    // The 51 characters are 14 of "GET /core.php?" and 37 of the feed's address up to "a=", in
    // which the blank of "my feed" has become %20.
    EXPECT_EQ(service.Requests()[1].substr(0, 51), "GET /core.php?http://f.example/my%20feed/rss.xml?a=");
}

// Port 80 and 443 cannot be bound by the tests: the connection is sent to the service
// while the request names the standard port.
TEST_F(HttpClientTest, HostHeaderOmitsPort80Only)
{
    struct Case {
        const char* url;
        const char* bytes;
        bool tls;
    };
    // The plain case has to come first, because EnableTls turns the one service to TLS and nothing
    // here turns it back. The second case fixes that an https address keeps ":443" in the Host
    // field although that is the scheme's standard port.
    const Case cases[] = {
        { "http://feeds.example/core.php?x y", "GET /core.php?x%20y HTTP/1.1\r\nHost: feeds.example\r\n\r\n",
            false },
        { "https://feeds.example/core.php?x", "GET /core.php?x HTTP/1.1\r\nHost: feeds.example:443\r\n\r\n",
            true },
    };
    std::string caFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        if (c.tls)
            caFile = service.EnableTls({ "feeds.example" });
        client.SetCaFile(caFile);
        client.SetConnectTo("127.0.0.1", service.Port());
        service.AddFeed("x y", Envelope());
        service.AddFeed("x", Envelope());
        Aim(client, c.url);
        client.SendRequest();
        ASSERT_TRUE(events.Wait());
        EXPECT_EQ(events.log.back(), 'D');
        // The whole request is compared, so an additional header field would fail the test too.
        EXPECT_EQ(service.Requests().back(), c.bytes);
    }
}

// --- framings and answers that are no failure ---------------------------------------

TEST_F(HttpClientTest, DeliversEveryFramingByteForByte)
{
    // All ten modes have to end in D with status 200 and the service's exact bytes, WrongCrc,
    // WrongLength and Truncated among them: the client passes the body on and does not judge its
    // contents.
    const ServiceMode modes[] = {
        ServiceMode::ContentLength,
        ServiceMode::Chunked,
        ServiceMode::CloseDelimited,
        ServiceMode::ContentEncoding,
        ServiceMode::Interim,
        ServiceMode::WrongCrc,
        ServiceMode::WrongLength,
        ServiceMode::Truncated,
        ServiceMode::Plain,
        ServiceMode::Trickle,
    };
    for (ServiceMode mode : modes) {
        SCOPED_TRACE(std::string(testing_support::ServiceModeName(mode)));
        service.SetMode(mode);
        const auto recorder = FetchRecorded(service.RequestUrl(kFeed));
        ASSERT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->log, "HID");
        EXPECT_EQ(recorder->status, 200);
        EXPECT_EQ(recorder->body, *service.BodyFor(kFeed));
        EXPECT_TRUE(recorder->errors.empty());
        // The handlers still point at this pass's recorder, which is destroyed at the closing
        // brace; the client is made idle before that.
        client.Disconnect();
    }
}

// An HTTP error status is no failure of the transfer: the answer ends in D, not E, and the caller
// has to look at the status itself.
TEST_F(HttpClientTest, ErrorPageIsDeliveredLikeAnyBody)
{
    service.SetMode(ServiceMode::NotFound);
    Fetch();
    EXPECT_EQ(events.log, "HID");
    EXPECT_EQ(events.status, 404);
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_NE(events.body.find("Not Found"), std::string::npos);
    EXPECT_EQ(events.contentLength, std::to_string(events.body.size()));
}

TEST_F(HttpClientTest, HeadersAreReadWithoutRegardToCase)
{
    // Before the first answer the status is 0, which no HTTP answer has.
    EXPECT_EQ(client.StatusCode(), 0);
    Fetch();
    const std::string length = std::to_string(service.BodyFor(kFeed)->size());
    EXPECT_EQ(events.contentLength, length);
    EXPECT_EQ(client.ResponseHeader("Content-Length"), length);
    EXPECT_EQ(client.ResponseHeader("CONTENT-TYPE"), "application/x-gzip");
    // A missing field reads as an empty string, so a caller cannot tell it from a field that is
    // present with no value.
    EXPECT_EQ(client.ResponseHeader("X-Missing"), "");
    EXPECT_EQ(client.StatusCode(), 200);
}

TEST_F(HttpClientTest, ChunkedAnswerHasNoLength)
{
    service.SetMode(ServiceMode::Chunked);
    Fetch();
    // The length is not known in advance here, so a handler that wants to show progress has to
    // cope with an empty value.
    EXPECT_EQ(events.contentLength, "");
    EXPECT_EQ(client.ResponseHeader("transfer-encoding"), "chunked");
}

TEST_F(HttpClientTest, LargeBodiesPassWhole)
{
    // 50 MiB of pseudo-random bytes, so that a lost, doubled or swapped piece changes the
    // checksum, which a body of equal bytes could hide.
    std::string big(50u << 20, '\0');
    uint32_t x = 12345;
    for (char& c : big) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period. The multiplication wraps modulo 2^32, which is well defined for unsigned
        // numbers.
        c = static_cast<char>(x >> 24);
    }
    // Has to be worked out before the body is moved into the service two lines below.
    const uLong expected
        = crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
    service.AddBody("big", std::move(big));
    for (ServiceMode mode : { ServiceMode::ContentLength, ServiceMode::Chunked }) {
        service.SetMode(mode);
        size_t received = 0;
        uLong crc = crc32(0, nullptr, 0);
        std::string log;
        client.SetOnInput([&](net::THTTPClient&, const char* data, std::size_t size) {
            received += size;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
            // Reports the whole piece as taken, as the recorder's own handler does.
            return size;
        });
        Aim(client, service.RequestUrl("big"));
        client.SendRequest();
        ASSERT_TRUE(events.Wait());
        EXPECT_EQ(events.log.back(), 'D');
        EXPECT_EQ(received, 50u << 20);
        EXPECT_EQ(crc, expected);
        client.Disconnect();
    }
}

// --- failures: exactly one error each ----------------------------------------------

TEST_F(HttpClientTest, EachFaultEndsInOneError)
{
    struct Case {
        ServiceMode mode;
        const char* log;
        const char* message;
    };
    const Case cases[] = {
        { ServiceMode::CloseBeforeHeaders, "E", "Connection closed before the answer's headers" },
        { ServiceMode::CloseMidBody, "HIE", "Connection closed before the end of the answer" },
        { ServiceMode::CloseMidChunked, "HIE", "Connection closed before the end of the answer" },
        { ServiceMode::StallAfterHeaders, "HE", "Timed out: no data for 1 s" },
        { ServiceMode::StallBeforeHeaders, "E", "Timed out: no data for 1 s" },
    };
    // Only the silence limit is cut to 1 s; the two stalling modes then end after about a second
    // each, and their message names that number.
    client.SetTimeouts(5, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(testing_support::ServiceModeName(c.mode)));
        service.SetMode(c.mode);
        const auto recorder = FetchRecorded(service.RequestUrl(kFeed));
        ASSERT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->log, c.log);
        ASSERT_EQ(recorder->errors.size(), 1u);
        EXPECT_EQ(recorder->errors[0], c.message);
        EXPECT_FALSE(client.Active());
    }
}

TEST_F(HttpClientTest, ResetMidBodyIsAnError)
{
    service.SetMode(ServiceMode::ResetMidBody);
    Fetch();
    // Fetch returns at the first end; this short run of the loop would let a second error show up.
    EventRecorder::Spin(std::chrono::milliseconds(50));
    // The kernel may drop the half that came before the reset.
    EXPECT_TRUE(events.log == "HIE" || events.log == "HE" || events.log == "E") << events.log;
    ASSERT_EQ(events.errors.size(), 1u);
    // Searched for and not compared whole, so the message may carry more text around these words.
    EXPECT_NE(events.errors[0].find("Connection reset by the server"), std::string::npos) << events.errors[0];
}

// A TCP socket bound to a free port of 127.0.0.1, whose address goes to address.
int BoundLoopbackSocket(sockaddr_in& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Clearing the structure leaves the port at 0, which makes bind pick a free one. getsockname
    // below writes the chosen port back into address, in network byte order.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The caller owns the descriptor and has to close it. The socket does not listen yet.
    return fd;
}

TEST_F(HttpClientTest, RefusedConnectionIsAnError)
{
    // A port that was free a moment ago and has no listener now.
    sockaddr_in address {};
    ::close(BoundLoopbackSocket(address));
    const std::string port = std::to_string(ntohs(address.sin_port));

    Aim(client, "http://127.0.0.1:" + port + "/core.php?x");
    client.SendRequest();
    // The refusal is not reported from inside SendRequest: the request counts as active until the
    // event loop delivers the error.
    EXPECT_TRUE(client.Active());
    ASSERT_TRUE(events.Wait());
    EXPECT_EQ(events.log, "E");
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0], "Connection refused: 127.0.0.1:" + port);
}

TEST_F(HttpClientTest, ConnectionNotMadeInTimeIsAnError)
{
    // A listener whose queue is full and that never accepts: the handshake gets no answer.
    sockaddr_in address {};
    const int listener = BoundLoopbackSocket(address);
    // A backlog of 0 keeps the queue as short as the kernel allows, so a few connections fill it.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the connects that find the queue full would otherwise hold up the
        // test itself. The descriptors stay open until the end, as closing them early could make
        // room in the queue.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    EventRecorder::Spin(std::chrono::milliseconds(50));

    const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // With 60 s of silence allowed, longer than Wait runs, only the 1 s limit on connecting can
    // end these requests.
    client.SetTimeouts(1, 60);
    // Both schemes give the same message, since https fails here before its handshake can begin. A
    // handshake that hangs on a connection already made has a text of its own, checked in
    // SecureConnectionNotSetUpInTimeIsAnError.
    for (const char* scheme : { "http://", "https://" }) {
        SCOPED_TRACE(scheme);
        const auto recorder = FetchRecorded(scheme + where + "/core.php?x");
        ASSERT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->log, "E");
        ASSERT_EQ(recorder->errors.size(), 1u);
        EXPECT_EQ(recorder->errors[0], "Timed out: no connection to " + where + " within 1 s");
    }
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(HttpClientTest, UnusableAddressIsAnErrorFromTheLoop)
{
    struct Case {
        const char* url;
        const char* message;
    };
    // 70000 is above the largest port, 65535, and "8o" ends in a letter. Both have to be refused
    // as a whole, not cut down to 4464 or to 8.
    const Case cases[] = {
        { "http:/", "No host name in the address" },
        { "http://user@127.0.0.1/core.php?x", "Invalid host name: user@127.0.0.1" },
        { "http://bad host/x", "Invalid host name: bad host" },
        { "http://127.0.0.1:70000/x", "Invalid port number in the address of 127.0.0.1" },
        { "http://127.0.0.1:8o/x", "Invalid port number in the address of 127.0.0.1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EventRecorder recorder(client);
        Aim(client, c.url);
        client.SendRequest();
        EXPECT_EQ(recorder.log, ""); // nothing from inside SendRequest
        ASSERT_TRUE(recorder.Wait());
        EXPECT_EQ(recorder.log, "E");
        ASSERT_EQ(recorder.errors.size(), 1u);
        EXPECT_EQ(recorder.errors[0], c.message);
    }
    // A line break in the path would let a request carry headers of its own.
    EventRecorder recorder(client);
    Aim(client, service.RequestUrl(kFeed));
    // Set after Aim, which would overwrite it; host and port stay those of the running service, so
    // only the path can be the reason for the error.
    client.SetURI("/core.php?x\r\nX-Injected: 1");
    client.SendRequest();
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(recorder.log, "E");
    // An empty list shows that the request was stopped before any of it was sent, not merely
    // reported as failed.
    EXPECT_TRUE(service.Requests().empty());
}

// --- Content-Length ----------------------------------------------------------------

const std::string kInvalidLength = "The server's answer is not HTTP: invalid Content-Length";

struct LengthCase {
    std::vector<std::string> fields; // the Content-Length fields, in order
    // "-" stands for a length of 0 that is accepted: headers and end arrive with no input event
    // between them. It needs a mark of its own because "" already means refused.
    std::string framed; // "": refused; else the body that the length frames
};

// GoogleTest finds this by argument lookup and prints the fields in place of the raw bytes of the
// structure when a case fails.
void PrintTo(const LengthCase& c, std::ostream* os)
{
    for (const std::string& field : c.fields)
        *os << "[" << field << "]";
}

class ContentLengthTest : public HttpClientTest, public ::testing::WithParamInterface<LengthCase> { };

// Exactly 12 bytes, so a length of 12 frames it whole and a length of 5 frames "twelv".
const std::string kTwelve = "twelve bytes";

TEST_P(ContentLengthTest, IsOneDecimalNumberOrTheAnswerIsRefusedBeforeItsBody)
{
    const LengthCase& c = GetParam();
    service.AddBody("twelve", kTwelve);
    service.SetMode(ServiceMode::BadLength);
    service.SetLengthFields(c.fields);
    Fetch("twelve");
    // Catches an event that comes after the end, for instance a D that follows the refusal.
    EventRecorder::Spin(std::chrono::milliseconds(50));
    if (c.framed.empty()) {
        EXPECT_EQ(events.log, "E");
        EXPECT_EQ(events.errors, std::vector<std::string> { kInvalidLength });
        // No piece may reach the input handler before the length has been judged.
        EXPECT_EQ(events.pieces, 0);
    } else {
        EXPECT_EQ(events.log, c.framed == "-" ? "HD" : "HID");
        EXPECT_TRUE(events.errors.empty()) << events.errors.front();
        EXPECT_EQ(events.body, c.framed == "-" ? "" : c.framed);
    }
    EXPECT_FALSE(client.Active());
}

// The large values lie where a careless conversion would wrap: 4294967296 is 2^32 and would become
// 0 in 32 bits, 18446744073709551617 is 2^64 + 1 and would become 1 in 64 bits. Repeated values
// pass only if they agree, whether in two fields or in one list, and an empty list member as in
// "12,,12" is refused.
INSTANTIATE_TEST_SUITE_P(Values, ContentLengthTest,
    ::testing::Values(LengthCase { { "12x" }, "" }, LengthCase { { "0x10" }, "" },
        LengthCase { { "+12" }, "" }, LengthCase { { "1e3" }, "" }, LengthCase { { "12 34" }, "" },
        LengthCase { { "-1" }, "" }, LengthCase { { "" }, "" }, LengthCase { { "many" }, "" },
        LengthCase { { "99999999999" }, "" }, LengthCase { { "4294967296" }, "" },
        LengthCase { { "18446744073709551617" }, "" }, LengthCase { { "12", "13" }, "" },
        LengthCase { { "12, 13" }, "" }, LengthCase { { "12,,12" }, "" }, LengthCase { { "12", "x" }, "" },
        // Blanks and tabs around the value, leading zeros, the same value twice.
        LengthCase { { "12" }, kTwelve }, LengthCase { { " 12 " }, kTwelve },
        LengthCase { { "\t012\t" }, kTwelve }, LengthCase { { "5" }, kTwelve.substr(0, 5) },
        LengthCase { { "0" }, "-" }, LengthCase { { "12", "12" }, kTwelve },
        LengthCase { { "12, 12" }, kTwelve }));

// 4294967295 is 2^32 - 1, the neighbour of the refused 4294967296, so the two tests together fix
// the upper bound from both sides.
TEST_F(HttpClientTest, TheLargestContentLengthIsTakenAsItStands)
{
    // 4294967295 bytes are announced and 12 sent: the answer ends too soon, no more.
    service.AddBody("twelve", kTwelve);
    service.SetMode(ServiceMode::BadLength);
    service.SetLengthFields({ "4294967295" });
    Fetch("twelve");
    EXPECT_EQ(events.log, "HIE");
    EXPECT_EQ(events.errors, std::vector<std::string> { "Connection closed before the end of the answer" });
    EXPECT_EQ(events.contentLength, "4294967295");
}

// --- limits of one answer -------------------------------------------------------------

struct LimitCase {
    // Also becomes part of the test's name through the lambda at the instantiation, so it may hold
    // only letters, digits and underscores and has to be unique.
    const char* name;
    uint64_t limit;
    ServiceMode mode;
    // What the service is given to send; with BadLength it is independent of the length that is
    // declared.
    size_t bodySize;
    std::vector<std::string> lengthFields; // BadLength: what is declared
    const char* log;
    const char* message; // "": no error
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class BodyLimitTest : public HttpClientTest, public ::testing::WithParamInterface<LimitCase> { };

TEST_P(BodyLimitTest, EndsTheAnswerPastTheLimitAndClosesTheConnection)
{
    const LimitCase& c = GetParam();
    service.AddBody("sized", std::string(c.bodySize, 'x'));
    service.SetMode(c.mode);
    service.SetLengthFields(c.lengthFields);
    // Set before the request goes out, as the declared length is judged before the header event.
    client.SetMaxBodyBytes(c.limit);
    Fetch("sized");
    EventRecorder::Spin(std::chrono::milliseconds(50));
    EXPECT_EQ(events.log, c.log);
    // Holds for the refused answers too: pieces may arrive up to the limit, but no byte beyond it
    // is handed over.
    EXPECT_LE(events.body.size(), c.limit);
    EXPECT_FALSE(client.Active());
    // An answer within the limit has to be complete; the closing of the connection is checked only
    // for the refused ones.
    if (*c.message == '\0') {
        EXPECT_TRUE(events.errors.empty()) << events.errors.front();
        EXPECT_EQ(events.body.size(), c.bodySize);
        return;
    }
    EXPECT_EQ(events.errors, std::vector<std::string> { c.message });
    // The client has closed its end: the service's sending ends.
    for (int i = 0; i < 500 && service.OpenConnections() > 0; ++i)
        EventRecorder::Spin(std::chrono::milliseconds(10));
    // The loop above has given the service up to 500 times 10 ms, 5 s in all, to notice the closed
    // connection.
    EXPECT_EQ(service.OpenConnections(), 0u);
}

// 64 bits wide, so that products such as 256 * kMiB are worked out in 64 bits as well.
constexpr uint64_t kMiB = uint64_t { 1 } << 20;

// The limit itself is still allowed and one byte more is not. A declared length over the limit
// (1048577 is 1 MiB + 1, 268435457 is 256 MiB + 1) is refused before H, while an undeclared excess
// is found on the way and gives HIE. The message names whole MiB where the limit is a multiple of
// one, else bytes, as with 1000.
INSTANTIATE_TEST_SUITE_P(Answers, BodyLimitTest,
    ::testing::Values(LimitCase { "ExactlyTheLimit", kMiB, ServiceMode::ContentLength, kMiB, {}, "HID", "" },
        LimitCase { "ExactlyTheLimitChunked", kMiB, ServiceMode::Chunked, kMiB, {}, "HID", "" },
        LimitCase { "OneByteMoreChunked", kMiB, ServiceMode::Chunked, kMiB + 1, {}, "HIE",
            "The answer is larger than 1 MiB" },
        LimitCase { "KeepsSending", kMiB, ServiceMode::Endless, 64 * 1024, {}, "HIE",
            "The answer is larger than 1 MiB" },
        LimitCase { "DeclaredTooLarge", kMiB, ServiceMode::BadLength, 100, { "1048577" }, "E",
            "The answer is larger than 1 MiB" },
        LimitCase { "DeclaredTooLargeForTheReader", 256 * kMiB, ServiceMode::BadLength, 100, { "268435457" },
            "E", "The answer is larger than 256 MiB" },
        LimitCase { "LimitNotWholeMiB", 1000, ServiceMode::BadLength, 100, { "1001" }, "E",
            "The answer is larger than 1000 bytes" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, NoLimitUnlessOneIsSet)
{
    service.AddBody("sized", std::string(3 * kMiB, 'x'));
    Fetch("sized");
    EXPECT_EQ(events.log, "HID");
    EXPECT_EQ(events.body.size(), 3 * kMiB);
}

// --- answers that come too slowly ---------------------------------------------------

TEST_F(HttpClientTest, AnswerSlowerThanTheLeastRateEndsInOneError)
{
    struct Case {
        const char* name;
        ServiceMode mode;
        std::chrono::milliseconds pause; // after each byte of the body
        const char* log;
        const char* message; // "": the answer arrives whole
    };
    const Case cases[] = {
        // 2 bytes per second against a least rate of 10 over 2 s.
        { "trickle", ServiceMode::SlowBody, std::chrono::milliseconds(500), "HIE",
            "Timed out: the answer is too slow" },
        // 50 bytes per second for longer than the window.
        { "slow but enough", ServiceMode::SlowBody, std::chrono::milliseconds(20), "HID", "" },
        // No byte at all: the idle limit's own message.
        { "silence", ServiceMode::StallAfterHeaders, std::chrono::milliseconds(0), "HE",
            "Timed out: no data for 2 s" },
    };
    // At 20 ms a byte the 160 bytes take 3.2 s, longer than the 2 s window, so the rate really is
    // measured in the second case. At 500 ms a byte they would take 80 s, far beyond what Wait
    // allows.
    service.AddBody("small", std::string(160, 's'));
    // The silence limit is as long as the rate window. A byte every 500 ms keeps the silence limit
    // from firing, so the trickle can fail by its rate alone; with no byte at all both limits are
    // broken, and the silence message has to win.
    client.SetTimeouts(5, 2);
    client.SetLeastRate(2, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.SetMode(c.mode);
        service.SetTrickleDelay(c.pause);
        const auto recorder = FetchRecorded(service.RequestUrl("small"));
        ASSERT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->log, c.log);
        if (*c.message == '\0') {
            EXPECT_TRUE(recorder->errors.empty()) << recorder->errors.front();
            EXPECT_EQ(recorder->body, std::string(160, 's'));
        } else {
            EXPECT_EQ(recorder->errors, std::vector<std::string> { c.message });
        }
    }
}

// --- messages of answers that are no HTTP or no secure connection ----------------------

TEST_F(HttpClientTest, HugeHeadersAreRefusedAsHeadersTooLarge)
{
    for (ServiceMode mode : { ServiceMode::HugeHeader, ServiceMode::ManyHeaders }) {
        SCOPED_TRACE(std::string(testing_support::ServiceModeName(mode)));
        service.SetMode(mode);
        const auto recorder = FetchRecorded(service.RequestUrl(kFeed));
        ASSERT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->log, "E");
        EXPECT_EQ(recorder->errors,
            std::vector<std::string> { "The server's answer is not HTTP: the headers are too large" });
    }
}

TEST_F(HttpClientTest, SecureConnectionNotSetUpInTimeIsAnError)
{
    // A plain service that reads and never answers: the TLS handshake waits for ever.
    service.SetMode(ServiceMode::StallBeforeHeaders);
    // The limit on connecting covers the TLS handshake as well; the silence limit of 60 s cannot
    // be what ends this request.
    client.SetTimeouts(1, 60);
    Aim(client, "https://127.0.0.1:" + std::to_string(service.Port()) + "/core.php?x");
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EXPECT_EQ(events.log, "E");
    EXPECT_EQ(events.errors,
        std::vector<std::string> { "Timed out: the secure connection could not be set up within 1 s" });
}

// --- TLS ---------------------------------------------------------------------------

TEST_F(HttpClientTest, TlsWithTheTestAuthority)
{
    // Has to come before RequestUrl is asked for, since the service's addresses change to https
    // with it. It returns the file of the authority that the client must accept.
    client.SetCaFile(service.EnableTls());
    ASSERT_EQ(service.BaseUrl().substr(0, 8), "https://");
    Fetch();
    EXPECT_EQ(events.log, "HID");
    EXPECT_EQ(events.body, *service.BodyFor(kFeed));
    EXPECT_EQ(service.Requests().back(),
        net::RequestBytes("127.0.0.1", service.Port(), net::SplitUrl(service.RequestUrl(kFeed)).uri));
}

TEST_F(HttpClientTest, TlsRefusesUnknownAuthorityAndWrongName)
{
    struct Case {
        std::vector<std::string> names;
        bool ownAuthority;
    };
    const Case cases[] = {
        { { "127.0.0.1", "localhost" }, false }, // the system store does not know the test authority
        { { "wrong.example" }, true }, // the certificate is for another name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        // A service for each case, because the names are fixed when TLS is enabled; the fixture's
        // own service takes no part.
        CompressionService tlsService;
        tlsService.AddFeed(kFeed, Envelope());
        const std::string caFile = tlsService.EnableTls(c.names);
        client.SetCaFile(c.ownAuthority ? caFile : "");
        const auto recorder = FetchRecorded(tlsService.RequestUrl(kFeed));
        ASSERT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->log, "E");
        ASSERT_EQ(recorder->errors.size(), 1u);
        // rfind with position 0 tests for a prefix; the reason that follows it is left open.
        EXPECT_EQ(recorder->errors[0].rfind("The server's certificate was not accepted: ", 0), 0u)
            << recorder->errors[0];
        // The certificate is refused during the handshake, so the address of the feed never goes
        // out to a server that was not accepted.
        EXPECT_TRUE(tlsService.Requests().empty());
    }
}

// --- what handlers may do ------------------------------------------------------------

// A modal box runs a nested event loop inside the handler.
void RunNestedLoop()
{
    QEventLoop box;
    QTimer::singleShot(30, &box, &QEventLoop::quit);
    box.exec();
}

TEST_F(HttpClientTest, DoneHandlerMayShowAModalBoxThenDisconnect)
{
    // The recorder calls this before it quits its loop, so the nested loop runs inside the one in
    // Wait. The request already counts as ended here, and the later Disconnect must add no event.
    events.afterDone = [](net::THTTPClient& c) {
        EXPECT_FALSE(c.Active());
        RunNestedLoop();
        c.Disconnect();
    };
    Fetch();
    EventRecorder::Spin(std::chrono::milliseconds(50));
    EXPECT_EQ(events.log, "HID");

    // The client sends again afterwards.
    events.afterDone = nullptr;
    Fetch();
    EXPECT_EQ(events.log, "HIDHID");
    EXPECT_EQ(service.Requests().size(), 2u);
}

TEST_F(HttpClientTest, InputHandlerMayDisconnect)
{
    service.SetMode(ServiceMode::Trickle);
    events.afterInput = [](net::THTTPClient& c) { c.Disconnect(); };
    Aim(client, service.RequestUrl(kFeed));
    client.SendRequest();
    // Wait would be of no use: after Disconnect neither D nor E comes, and it would run into its
    // 30 s limit.
    EventRecorder::Spin(std::chrono::milliseconds(300));
    EXPECT_EQ(events.log, "HI");
    EXPECT_EQ(events.pieces, 1);
    EXPECT_FALSE(client.Active());

    events.afterInput = nullptr;
    service.SetMode(ServiceMode::ContentLength);
    // The piece from the first request is still in the body. The log is left as it is, hence
    // "HIHID" below.
    events.body.clear();
    Fetch();
    EXPECT_EQ(events.log, "HIHID");
    EXPECT_EQ(events.body, *service.BodyFor(kFeed));
}

TEST_F(HttpClientTest, InputHandlerMayRunANestedLoop)
{
    service.SetMode(ServiceMode::Trickle);
    // The handler counts how deep it is nested. While its inner loop runs, more of the body can
    // arrive; the client has to hold that back until the handler has returned.
    int depth = 0;
    int deepest = 0;
    client.SetOnInput([&](net::THTTPClient&, const char* data, std::size_t size) {
        ++depth;
        deepest = std::max(deepest, depth);
        events.body.append(data, size);
        RunNestedLoop();
        --depth;
        return size;
    });
    Fetch();
    EXPECT_EQ(deepest, 1); // never one event inside another
    EXPECT_EQ(events.log, "HD");
    EXPECT_EQ(events.body, *service.BodyFor(kFeed));
}

TEST_F(HttpClientTest, ErrorHandlerMaySendAgain)
{
    service.SetMode(ServiceMode::CloseBeforeHeaders);
    bool retried = false;
    events.afterError = [&](net::THTTPClient& c) {
        // Without this guard a second failure would send again, and so on without end.
        if (retried)
            return;
        retried = true;
        service.SetMode(ServiceMode::ContentLength);
        // The new request starts while the client is still reporting the old one, and it uses the
        // address set before.
        c.SendRequest();
    };
    Aim(client, service.RequestUrl(kFeed));
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    // Each call returns after one end: the first after the error, the second after the answer to
    // the retry.
    ASSERT_TRUE(events.Wait());
    EXPECT_EQ(events.log, "EHID");
    EXPECT_EQ(events.body, *service.BodyFor(kFeed));
}

TEST_F(HttpClientTest, HandlerMayDestroyTheClient)
{
    service.SetMode(ServiceMode::Trickle);
    auto own = std::make_unique<net::THTTPClient>();
    int pieces = 0;
    own->SetOnInput([&](net::THTTPClient&, const char*, std::size_t size) {
        ++pieces;
        // This may destroy the handler's own captures along with the client, so the count is
        // raised before it, and afterwards only the parameter size is read.
        own.reset();
        return size;
    });
    Aim(*own, service.RequestUrl(kFeed));
    own->SendRequest();
    // This client has no recorder to wait with, so the loop is run in steps of 10 ms, for at most
    // about 1 s, until the handler has reset the pointer.
    for (int i = 0; i < 100 && own; ++i)
        EventRecorder::Spin(std::chrono::milliseconds(10));
    EventRecorder::Spin(std::chrono::milliseconds(50));
    EXPECT_EQ(own, nullptr);
    EXPECT_EQ(pieces, 1);
}

TEST_F(HttpClientTest, NewRequestEndsTheRunningOneWithoutAnEvent)
{
    service.SetMode(ServiceMode::StallAfterHeaders);
    Aim(client, service.RequestUrl(kFeed));
    client.SendRequest();
    // Waits for the headers only, as the stalled request has no end to wait for; the second
    // request must meet one that is already half answered.
    for (int i = 0; i < 200 && events.log.empty(); ++i)
        EventRecorder::Spin(std::chrono::milliseconds(10));
    EXPECT_EQ(events.log, "H");

    service.SetMode(ServiceMode::ContentLength);
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EventRecorder::Spin(std::chrono::milliseconds(50));
    // The first H belongs to the request that was dropped; it gets neither D nor E, so a caller
    // must not count on one end for each SendRequest.
    EXPECT_EQ(events.log, "HHID");
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(HttpClientTest, DisconnectEndsARequestSilently)
{
    service.SetMode(ServiceMode::StallBeforeHeaders);
    Aim(client, service.RequestUrl(kFeed));
    client.SendRequest();
    EXPECT_TRUE(client.Active());
    // Gives the request time to reach the service, so that a running request is ended and not one
    // that has barely begun.
    EventRecorder::Spin(std::chrono::milliseconds(50));
    client.Disconnect();
    EXPECT_FALSE(client.Active());
    EventRecorder::Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(events.log, "");
}

// --- the loop goes on while a body trickles -----------------------------------------

TEST_F(HttpClientTest, LoopStaysResponsiveWhileABodyTrickles)
{
    service.SetMode(ServiceMode::Trickle);
    service.SetTrickleDelay(std::chrono::microseconds(1000));
    int ticks = 0;
    int ticksDuringBody = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // The log reads exactly "HI" from the first piece of the body until the end, because a run
        // of input events adds a single letter. Ticks in that span show that the loop was free
        // between the pieces.
        if (events.log == "HI")
            ++ticksDuringBody;
    });
    timer.start(5);
    Fetch();
    EXPECT_EQ(events.log, "HID");
    EXPECT_GT(events.pieces, 1);
    EXPECT_GT(ticksDuringBody, 0);
}

} // namespace
