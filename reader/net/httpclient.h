#pragma once
// The HTTP client component of the feed-choice form: host, port and path set before
// sending, one GET request, and the events of its answer delivered through the
// application's event loop (headers once, body pieces in order, then either the
// body's end or one error).

#include "net/url.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace net {

class THTTPClient : public QObject {
    Q_OBJECT
public:
    // The events. Each runs on the GUI thread from the event loop, never from inside
    // another of them; a handler may call Disconnect or SendRequest, run a nested event
    // loop (a modal box: the events that arrive meanwhile wait until it returns) or
    // destroy the client. Handlers must not throw (the forms run theirs behind
    // platform::Guarded).
    using HeadersHandler = std::function<void(THTTPClient& client)>;
    // A piece of the body; returns how many bytes it took (the form takes them all; the
    // client counts every piece as taken whatever the handler returns).
    using InputHandler = std::function<std::size_t(THTTPClient& client, const char* data, std::size_t size)>;
    using DoneHandler = std::function<void(THTTPClient& client)>;
    // A failed request: a text a user can read. Reported exactly once per request.
    using ErrorHandler = std::function<void(const std::string& message, THTTPClient& client)>;

    explicit THTTPClient(QObject* parent = nullptr);
    ~THTTPClient() override;

    void SetHost(const std::string& host);
    const std::string& Host() const;
    void SetPort(uint16_t port);
    uint16_t Port() const;
    void SetURI(const std::string& uri);
    const std::string& URI() const;
    // TLS on the port, the peer's certificate and host name checked against the
    // system's certificate store (or the file given by SetCaFile, for tests).
    void SetSecure(bool secure);
    bool Secure() const;
    void SetCaFile(const std::string& path);
    // For tests: the connection goes to this address instead of Host:Port, while the
    // request, its Host header and the certificate check stay those of Host:Port. An
    // empty host restores the normal connection.
    void SetConnectTo(const std::string& host, uint16_t port);

    // Limits: no connection within connectSeconds, or no byte for idleSeconds while
    // a transfer runs, ends the request with an error. Defaults 30 and 60; each is
    // kept between 1 and 1000000.
    void SetTimeouts(int connectSeconds, int idleSeconds);
    // The least rate of an answer: once a transfer has run for windowSeconds, fewer
    // than bytesPerSecond times windowSeconds bytes of the answer (headers and body)
    // within the last windowSeconds end the request with an error; when no byte came
    // at all for idleSeconds, the idle limit's error is the one reported. Defaults 60
    // and 10; the window is kept between 1 and 1000000, the rate between 0 (no such
    // limit) and 1000000.
    void SetLeastRate(int windowSeconds, int bytesPerSecond);
    // The most body bytes that one answer may bring (no limit unless set): an answer
    // that declares a larger Content-Length ends before its body, one whose body grows
    // past the limit ends before the piece that would pass it; the error event says
    // "The answer is larger than <limit>" (in MiB when the limit is a whole number of
    // them, else in bytes) and the connection is closed.
    void SetMaxBodyBytes(uint64_t limit);

    void SetOnProcessHeaders(HeadersHandler handler);
    void SetOnInput(InputHandler handler);
    void SetOnDoneInput(DoneHandler handler);
    void SetOnError(ErrorHandler handler);

    // Sends GET URI to Host:Port. Returns at once; the answer arrives as events:
    // ProcessHeaders once, Input for each piece of the body in order, then DoneInput,
    // or Error (exactly once) for any failure, also a host or port that cannot be used.
    // An HTTP error status is no failure: its body is delivered like any other. A
    // Content-Length that is not one decimal number up to 4294967295 (blanks and tabs
    // around it aside; the same number repeated in a list or a second field is one
    // number) ends the request before its body.
    // A request still running is ended first, without an event. After DoneInput the
    // connection stays open for the next request until Disconnect.
    void SendRequest();
    // Closes the connection and ends a running request; no event follows.
    void Disconnect();
    // True from SendRequest until its last event (DoneInput or Error) is handed out,
    // or until Disconnect or the next SendRequest.
    bool Active() const;

    // The value of a response header of the current answer (name matched without
    // regard to case), empty when it is missing. Valid from the headers event on.
    std::string ResponseHeader(const std::string& name) const;
    // The status code of the current answer, 0 before its headers.
    int StatusCode() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace net
