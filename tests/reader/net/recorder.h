#pragma once
// What the client's tests need around one client: its address set from a URL, and a
// recorder of its events that runs the event loop until the request has ended.

#include "net/httpclient.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Host, port, path and TLS flag of the client from url, as the feed-choice form sets them.
inline void Aim(net::THTTPClient& client, const std::string& url)
{
    const net::UrlParts parts = net::SplitUrl(url);
    client.SetHost(parts.host);
    client.SetPort(parts.port);
    client.SetURI(parts.uri);
    client.SetSecure(parts.secure);
}

class EventRecorder {
public:
    explicit EventRecorder(net::THTTPClient& client) { Attach(client); }

    void Attach(net::THTTPClient& client)
    {
        client.SetOnProcessHeaders([this](net::THTTPClient& c) {
            log += 'H';
            status = c.StatusCode();
            contentLength = c.ResponseHeader("content-length");
            if (afterHeaders)
                afterHeaders(c);
        });
        client.SetOnInput([this](net::THTTPClient& c, const char* data, std::size_t size) {
            if (log.empty() || log.back() != 'I')
                log += 'I';
            body.append(data, size);
            ++pieces;
            if (afterInput)
                afterInput(c);
            return size;
        });
        client.SetOnDoneInput([this](net::THTTPClient& c) {
            log += 'D';
            ++ends;
            if (afterDone)
                afterDone(c);
            loop_.quit();
        });
        client.SetOnError([this](const std::string& message, net::THTTPClient& c) {
            log += 'E';
            ++ends;
            errors.push_back(message);
            if (afterError)
                afterError(c);
            loop_.quit();
        });
    }

    // Runs the loop until the request has ended (or the limit, a failure of the test).
    bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const int before = ends;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop_, &QEventLoop::quit);
        guard.start(limit);
        while (ends == before && guard.isActive())
            loop_.exec();
        return ends > before;
    }

    // Runs the loop for a while, to see that nothing more arrives.
    static void Spin(std::chrono::milliseconds time)
    {
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // "H", runs of "I" as one letter, "D" or "E": the order of the events.
    std::string log;
    std::string body;
    int pieces = 0;
    int ends = 0;
    int status = 0;
    std::string contentLength;
    std::vector<std::string> errors;
    std::function<void(net::THTTPClient&)> afterHeaders, afterInput, afterDone, afterError;

private:
    QEventLoop loop_;
};

} // namespace testing_support
