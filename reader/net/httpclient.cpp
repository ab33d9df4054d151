#include "net/httpclient.h"

// Placeholder until the transfer over libcurl lands: the properties and the URL
// splitter's contract are here, requests are not sent yet.

namespace net {

struct THTTPClient::Impl {
    std::string host;
    uint16_t port = 80;
    std::string uri;
    bool secure = false;
    std::string caFile;
    int connectSeconds = 30;
    int idleSeconds = 60;
    HeadersHandler onHeaders;
    InputHandler onInput;
    DoneHandler onDone;
    ErrorHandler onError;
};

UrlParts SplitUrl(const std::string&) { return {}; }
std::string RequestBytes(const std::string&, uint16_t, const std::string&) { return {}; }

THTTPClient::THTTPClient(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}
THTTPClient::~THTTPClient() = default;

void THTTPClient::SetHost(const std::string& host) { impl_->host = host; }
const std::string& THTTPClient::Host() const { return impl_->host; }
void THTTPClient::SetPort(uint16_t port) { impl_->port = port; }
uint16_t THTTPClient::Port() const { return impl_->port; }
void THTTPClient::SetURI(const std::string& uri) { impl_->uri = uri; }
const std::string& THTTPClient::URI() const { return impl_->uri; }
void THTTPClient::SetSecure(bool secure) { impl_->secure = secure; }
bool THTTPClient::Secure() const { return impl_->secure; }
void THTTPClient::SetCaFile(const std::string& path) { impl_->caFile = path; }
void THTTPClient::SetTimeouts(int connectSeconds, int idleSeconds)
{
    impl_->connectSeconds = connectSeconds;
    impl_->idleSeconds = idleSeconds;
}
void THTTPClient::SetOnProcessHeaders(HeadersHandler handler) { impl_->onHeaders = std::move(handler); }
void THTTPClient::SetOnInput(InputHandler handler) { impl_->onInput = std::move(handler); }
void THTTPClient::SetOnDoneInput(DoneHandler handler) { impl_->onDone = std::move(handler); }
void THTTPClient::SetOnError(ErrorHandler handler) { impl_->onError = std::move(handler); }
void THTTPClient::SendRequest() {}
void THTTPClient::Disconnect() {}
bool THTTPClient::Active() const { return false; }
std::string THTTPClient::ResponseHeader(const std::string&) const { return {}; }
int THTTPClient::StatusCode() const { return 0; }

} // namespace net
