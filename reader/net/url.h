#pragma once
// The address rules of the HTTP client: the split of a request URL into host, port and
// path, the host names and ports it connects to, and the request bytes on the wire.

#include <cstdint>
#include <string>

namespace net {

// The parts of a request URL as the client's splitter gives them.
struct UrlParts {
    std::string host;
    uint16_t port = 80;
    std::string uri; // from the first "/" after the host, blanks as "%20"
    bool secure = false; // the URL began with "https://"
};

// The first seven characters are taken as the scheme, eight for "https://" (default
// port 443 then; the scheme's letters in either case); the host runs to the next "/";
// ":port" after the host is read as a 16-bit value; in the path every blank becomes
// "%20" and nothing else changes.
// A port that is empty keeps the default; one that is not all decimal digits, or is 0
// or above 65535, gives port 0, to which THTTPClient::SendRequest refuses to connect (error event).
// A URL without "/" after the host gets the path "/"; one shorter than its scheme
// gives an empty host.
UrlParts SplitUrl(const std::string& url);

// The request as it goes on the wire: "GET <uri> HTTP/1.1", "Host: <host>" with
// ":<port>" when the port is not 80, an empty line; CR LF line ends. An empty uri is
// sent as "/".
std::string RequestBytes(const std::string& host, uint16_t port, const std::string& uri);

// A host name as it may stand in an address: letters, digits, "-", "." and "_". Anything
// else ("@", "?", "#", blanks, control characters) could make libcurl connect elsewhere
// than the Host header says.
bool ValidHost(const std::string& host);

// The value of the Host header: the host, with ":<port>" when the port is not 80.
std::string HostHeaderValue(const std::string& host, uint16_t port);

} // namespace net
