#include "net/url.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct SplitCase {
    const char* url;
    const char* host;
    uint16_t port;
    const char* uri;
    bool secure;
};

const SplitCase kSplitCases[] = {
    { "http://example.com/core.php?", "example.com", 80, "/core.php?", false },
    { "http://example.com:8080/svc/core.php?x", "example.com", 8080, "/svc/core.php?x", false },
    { "http://example.com:80/a", "example.com", 80, "/a", false },
    { "http://10.0.0.1:65535/a", "10.0.0.1", 65535, "/a", false },
    { "https://example.com/core.php?http://f.example/rss", "example.com", 443,
        "/core.php?http://f.example/rss", true },
    { "https://example.com:8443/a", "example.com", 8443, "/a", true },
    { "HTTPS://example.com/a", "example.com", 443, "/a", true },
    // Blanks become %20; "?", "&", "=", "%" and every other character stay.
    { "http://h/core.php?http://f.example/my feed?a=1&b= 2", "h", 80,
        "/core.php?http://f.example/my%20feed?a=1&b=%202", false },
    { "http://h/core.php?http://f.example/x%41y#frag", "h", 80, "/core.php?http://f.example/x%41y#frag",
        false },
    { "http://h/  ", "h", 80, "/%20%20", false },
    // The first seven characters are the scheme, whatever they are.
    { "ftp://h.example/x", ".example", 80, "/x", false },
    { "xxxxxxxhost:81/p", "host", 81, "/p", false },
    { "http:/host/p", "ost", 80, "/p", false },
    // The port: the text after the first ":", 1 to 65535; empty keeps the default;
    // anything else gives 0, to which no request is sent.
    { "http://h:/p", "h", 80, "/p", false },
    { "https://h:/p", "h", 443, "/p", true },
    { "http://h:0/p", "h", 0, "/p", false },
    { "http://h:65536/p", "h", 0, "/p", false },
    { "http://h:99999999999999999999/p", "h", 0, "/p", false },
    { "http://h:8o80/p", "h", 0, "/p", false },
    { "http://h:-1/p", "h", 0, "/p", false },
    { "http://h:80:81/p", "h", 0, "/p", false },
    { "http://h:0080/p", "h", 80, "/p", false },
    // No "/" after the host: the path is "/".
    { "http://example.com", "example.com", 80, "/", false },
    { "http://example.com:8080", "example.com", 8080, "/", false },
    { "http://example.com?q=1", "example.com?q=1", 80, "/", false },
    // Short and empty addresses do not break the split.
    { "", "", 80, "/", false },
    { "http:/", "", 80, "/", false },
    { "http://", "", 80, "/", false },
    { "https://", "", 443, "/", true },
    { "http:///core.php?", "", 80, "/core.php?", false },
    // A base URL without a key: the request ends with "core.php?".
    { "http://svc.example/quorva/core.php?", "svc.example", 80, "/quorva/core.php?", false },
};

TEST(SplitUrl, Table)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.url);
        const net::UrlParts parts = net::SplitUrl(c.url);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.uri, c.uri);
        EXPECT_EQ(parts.secure, c.secure);
    }
}

TEST(RequestBytes, Table)
{
    struct Case {
        const char* host;
        uint16_t port;
        const char* uri;
        const char* bytes;
    };
    const Case cases[] = {
        { "example.com", 80, "/core.php?http://f/rss",
            "GET /core.php?http://f/rss HTTP/1.1\r\nHost: example.com\r\n\r\n" },
        { "example.com", 8080, "/a?b=c&d", "GET /a?b=c&d HTTP/1.1\r\nHost: example.com:8080\r\n\r\n" },
        { "example.com", 443, "/x%20y", "GET /x%20y HTTP/1.1\r\nHost: example.com:443\r\n\r\n" },
        { "h", 1, "", "GET / HTTP/1.1\r\nHost: h:1\r\n\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(net::RequestBytes(c.host, c.port, c.uri), c.bytes);
    }
}

} // namespace
