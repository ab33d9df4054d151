// The compression service run as a process, as the end-to-end tests and the
// benchmarks run it.

#include "compression_service.h"
#include "net/httpclient.h"
#include "recorder.h"
#include "service_process.h"
#include "temp_dir.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ServiceProcess, ServesFeedsUntilTerminated)
{
    testing_support::TempDir dir;
    const std::string envelope = testing_support::MakeEnvelope({ { "Titolo", "Testo" } }, 1234);
    // The temporary stream is closed at the end of this statement, so the whole feed is on disk
    // before the service starts.
    std::ofstream(dir.File("feed.xml"), std::ios::binary) << envelope;
    const std::string feed = "http://news.example/rss";

    testing_support::ServiceProcess service({ "--mode", "chunked", "--feed", feed, dir.File("feed.xml"),
        "--request-log", dir.File("requests"), "--tls-ca-file", dir.File("ca.pem") });
    ASSERT_EQ(service.BaseUrl(), "https://127.0.0.1:" + std::to_string(service.Port()) + "/");

    net::THTTPClient client;
    testing_support::EventRecorder events(client);
    client.SetCaFile(dir.File("ca.pem"));
    // The feed address goes unescaped after "?" and must be the same string that was passed with
    // --feed.
    const std::string url = service.BaseUrl() + "core.php?" + feed;
    testing_support::Aim(client, url);
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EXPECT_EQ(events.log, "HID");
    // The body is compared without any chunk framing, which the client has to strip before the
    // recorder sees the data.
    EXPECT_EQ(events.body, testing_support::GzipBytes(envelope));
    EXPECT_EQ(client.ResponseHeader("Transfer-Encoding"), "chunked");
    // The whole log is compared while the service still runs, so it must already hold this one
    // request and nothing else.
    EXPECT_EQ(ReadFile(dir.File("requests")),
        net::RequestBytes("127.0.0.1", service.Port(), net::SplitUrl(url).uri));
    EXPECT_EQ(service.Stop(), 0);
}

TEST(ServiceProcess, RefusesUnknownArguments)
{
    // The constructor itself has to report the failed start; no request is sent here.
    EXPECT_THROW(testing_support::ServiceProcess({ "--mode", "no-such-mode" }), std::runtime_error);
}

} // namespace
