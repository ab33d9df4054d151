/*
 * Cuts a request URL into host, port, path and a TLS flag, and builds the GET request text from
 * such parts. Bad input raises no error: an unusable port becomes 0 and an odd host is passed on
 * as it stands, so ValidHost and the port have to be checked before connecting. The functions
 * share no state, and RequestBytes takes its Host line from HostHeaderValue.
 */
#include "net/url.h"

#include "platform/text.h"

#include <string_view>

namespace net {

namespace {

// The text begins with prefix, the case of ASCII letters aside.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

// The port text after the host's ":": empty gives the default, decimal digits give
// their value when it is 1 to 65535; anything else gives 0, which no request is sent to.
uint16_t ReadPort(const std::string& text, uint16_t defaultPort)
{
    if (text.empty())
        return defaultPort;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after every digit, so value is at most 65535 before the next one and cannot
        // overflow; leading zeros pass, and "0080" gives 80.
        if (value > 65535)
            return 0;
    }
    return static_cast<uint16_t>(value);
}

} // namespace

bool ValidHost(const std::string& host)
{
    if (host.empty())
        return false;
    for (unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::string HostHeaderValue(const std::string& host, uint16_t port)
{
    return port == 80 ? host : host + ":" + std::to_string(port);
}

UrlParts SplitUrl(const std::string& url)
{
    UrlParts parts;
    size_t start = 7;
    if (StartsWithNoCase(url, "https://")) {
        start = 8;
        parts.secure = true;
        parts.port = 443;
    }
    // substr throws when its start lies past the end, so a URL shorter than its scheme takes the
    // empty string instead.
    const std::string rest = url.size() > start ? url.substr(start) : std::string();
    const size_t slash = rest.find('/');
    const std::string hostPart = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string("/") : rest.substr(slash);

    parts.uri.reserve(path.size());
    for (char c : path) {
        if (c == ' ')
            parts.uri += "%20";
        else
            parts.uri += c;
    }

    const size_t colon = hostPart.find(':');
    if (colon == std::string::npos) {
        parts.host = hostPart;
    } else {
        parts.host = hostPart.substr(0, colon);
        // The first colon splits: "h:80:1" leaves "80:1" as the port text, which gives 0.
        // parts.port still holds the scheme's default here.
        parts.port = ReadPort(hostPart.substr(colon + 1), parts.port);
    }
    return parts;
}

std::string RequestBytes(const std::string& host, uint16_t port, const std::string& uri)
{
    return "GET " + (uri.empty() ? std::string("/") : uri)
        + " HTTP/1.1\r\nHost: " + HostHeaderValue(host, port) + "\r\n\r\n";
}

} // namespace net
