// The compression service run as a process, as the end-to-end tests and the
// benchmarks run it.

#include "compression_service.h"
#include "net/httpclient.h"
#include "recorder.h"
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
    std::ofstream(dir.File("feed.xml"), std::ios::binary) << envelope;
    const std::string feed = "http://news.example/rss";

    std::vector<std::string> args = { QUORVA_TEST_SERVICE_MAIN, "--port-file", dir.File("port"), "--mode",
        "chunked", "--feed", feed, dir.File("feed.xml"), "--request-log", dir.File("requests"),
        "--tls-ca-file", dir.File("ca.pem") };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    std::string port;
    for (int i = 0; i < 1000 && port.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port = ReadFile(dir.File("port"));
    }
    ASSERT_FALSE(port.empty());
    port.pop_back(); // the line end

    net::THTTPClient client;
    testing_support::EventRecorder events(client);
    client.SetCaFile(dir.File("ca.pem"));
    const std::string url = "https://127.0.0.1:" + port + "/core.php?" + feed;
    testing_support::Aim(client, url);
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EXPECT_EQ(events.log, "HID");
    EXPECT_EQ(events.body, testing_support::GzipBytes(envelope));
    EXPECT_EQ(client.ResponseHeader("Transfer-Encoding"), "chunked");
    EXPECT_EQ(ReadFile(dir.File("requests")),
        net::RequestBytes("127.0.0.1", static_cast<uint16_t>(std::stoi(port)), net::SplitUrl(url).uri));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
