// ConnectToNetwork against python3-dbusmock's NetworkManager on a private
// bus that stands in for the system bus.
#include "halvex.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace halvex_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t disconnected = 20;   // NM_STATE_DISCONNECTED
constexpr std::uint32_t connectedSite = 60;  // NM_STATE_CONNECTED_SITE: no Internet
constexpr std::uint32_t connectedGlobal = 70;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class HalvexNetworkManagerBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.running()) << "dbus-daemon did not start";
        ASSERT_TRUE(bus_.startNetworkManager()) << "the NetworkManager mock did not start";
    }

    PrivateSystemBus bus_;
};

struct ConnectCase {
    const char* name;
    std::uint32_t state;
    std::int32_t seconds;
    std::int32_t expected;
    double leastSeconds;  // the call must not return before this
    double mostSeconds;   // nor long after this
};

void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexConnectToNetwork : public HalvexNetworkManagerBus,
                             public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(HalvexConnectToNetwork, ReportsTheStateWithinTheLimit)
{
    const ConnectCase& c = GetParam();
    ASSERT_TRUE(bus_.setState(c.state));

    const auto start = Clock::now();
    EXPECT_EQ(ConnectToNetwork(c.seconds), c.expected);
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, c.leastSeconds);
    EXPECT_LE(elapsed, c.mostSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    States, HalvexConnectToNetwork,
    ::testing::Values(
        ConnectCase{"Connected", connectedGlobal, 5000, 1, 0.0, 2.0},
        ConnectCase{"ConnectedLimitZero", connectedGlobal, 0, 1, 0.0, 2.0},
        ConnectCase{"DisconnectedUntilTheLimit", disconnected, 1, 0, 0.9, 4.0},
        ConnectCase{"DisconnectedLimitZero", disconnected, 0, 0, 0.0, 2.0},
        ConnectCase{"SiteOnlyIsNotConnected", connectedSite, 0, 0, 0.0, 2.0},
        ConnectCase{"NegativeLimitChecksOnce", disconnected, -1, 0, 0.0, 2.0},
        // 2147484 s x 1000 wraps to a negative 32-bit limit: one check.
        ConnectCase{"WrappedLimitChecksOnce", disconnected, 2147484, 0, 0.0, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HalvexNetworkManagerBus, WaitsUntilTheConnectionComesUp)
{
    ASSERT_TRUE(bus_.setState(disconnected));
    std::thread later([this] {
        std::this_thread::sleep_for(300ms);
        bus_.setState(connectedGlobal);
    });
    const auto start = Clock::now();
    const std::int32_t result = ConnectToNetwork(30);
    const double elapsed = secondsSince(start);
    later.join();

    EXPECT_EQ(result, 1);
    EXPECT_GE(elapsed, 0.25);
    EXPECT_LE(elapsed, 10.0);
}

TEST(HalvexConnectWithoutService, NoNetworkManagerOnTheBusGivesZeroAtOnce)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.running());
    const auto start = Clock::now();
    EXPECT_EQ(ConnectToNetwork(5000), 0);
    EXPECT_LE(secondsSince(start), 2.0);
}

TEST(HalvexConnectWithoutService, NoBusGivesZeroAtOnce)
{
    TempDir dir;
    ScopedEnv address("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir.Path() / "no-bus").string());
    const auto start = Clock::now();
    EXPECT_EQ(ConnectToNetwork(5000), 0);
    EXPECT_LE(secondsSince(start), 2.0);
}

}  // namespace
