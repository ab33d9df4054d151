// Host names that cannot be found or are slow to find. The name lookup of this test
// program stands in for the system's: "nowhere.test" is unknown and "slow.test" takes
// several seconds before it is found unknown; every other name goes to the system.

#include "net/httpclient.h"
#include "recorder.h"

#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <string_view>
#include <thread>

namespace {

constexpr auto kSlowLookup = std::chrono::seconds(5);

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string_view name = node ? node : "";
    if (name == "nowhere.test")
        return EAI_NONAME;
    if (name == "slow.test") {
        std::this_thread::sleep_for(kSlowLookup);
        return EAI_NONAME;
    }
    return system(node, service, hints, result);
}

namespace {

using testing_support::Aim;
using testing_support::EventRecorder;

TEST(Resolve, UnknownHostIsAnError)
{
    net::THTTPClient client;
    EventRecorder events(client);
    Aim(client, "http://nowhere.test/core.php?x");
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EXPECT_EQ(events.log, "E");
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0], "Could not resolve host: nowhere.test");
}

TEST(Resolve, SlowLookupEndsAtTheConnectionLimit)
{
    net::THTTPClient client;
    client.SetTimeouts(1, 60);
    EventRecorder events(client);
    Aim(client, "http://slow.test:8080/core.php?x");
    const auto start = std::chrono::steady_clock::now();
    client.SendRequest();
    ASSERT_TRUE(events.Wait());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSlowLookup);
    EXPECT_EQ(events.log, "E");
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0], "Timed out: no connection to slow.test:8080 within 1 s");
}

// The lookup runs beside the loop: ending the request does not wait for it.
TEST(Resolve, DisconnectDoesNotWaitForALookup)
{
    net::THTTPClient client;
    EventRecorder events(client);
    Aim(client, "http://slow.test/core.php?x");
    client.SendRequest();
    EventRecorder::Spin(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    client.Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSlowLookup / 2);
    EventRecorder::Spin(std::chrono::milliseconds(50));
    EXPECT_EQ(events.log, "");
}

} // namespace
