// ConnectToNetwork against python3-dbusmock's NetworkManager on a private
// bus that stands in for the system bus.
#include "halvex.h"
#include "support.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace halvex_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// NetworkManager's global states (NMState).
constexpr std::uint32_t unknown = 0;
constexpr std::uint32_t asleep = 10;
constexpr std::uint32_t disconnected = 20;
constexpr std::uint32_t disconnecting = 30;
constexpr std::uint32_t connecting = 40;
constexpr std::uint32_t connectedLocal = 50;
constexpr std::uint32_t connectedSite = 60; // no Internet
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

INSTANTIATE_TEST_SUITE_P(States, HalvexConnectToNetwork,
    ::testing::Values(ConnectCase { "Connected", connectedGlobal, 5000, 1, 0.0, 2.0 },
        ConnectCase { "ConnectedLimitZero", connectedGlobal, 0, 1, 0.0, 2.0 },
        // A settled state without Internet ends the attempt at once, whatever
        // the limit: the reader passes 5000 s before each download.
        ConnectCase { "UnknownEndsAtOnce", unknown, 5000, 0, 0.0, 2.0 },
        ConnectCase { "AsleepEndsAtOnce", asleep, 5000, 0, 0.0, 2.0 },
        ConnectCase { "DisconnectedEndsAtOnce", disconnected, 5000, 0, 0.0, 2.0 },
        ConnectCase { "DisconnectingEndsAtOnce", disconnecting, 5000, 0, 0.0, 2.0 },
        ConnectCase { "LocalOnlyEndsAtOnce", connectedLocal, 5000, 0, 0.0, 2.0 },
        ConnectCase { "SiteOnlyEndsAtOnce", connectedSite, 5000, 0, 0.0, 2.0 },
        // An attempt that does not end is waited for up to the limit.
        ConnectCase { "ConnectingUntilTheLimit", connecting, 1, 0, 0.9, 4.0 },
        ConnectCase { "ConnectingLimitZero", connecting, 0, 0, 0.0, 2.0 },
        ConnectCase { "NegativeLimitChecksOnce", connecting, -1, 0, 0.0, 2.0 },
        // 2147484 s x 1000 wraps to a negative 32-bit limit: one check.
        ConnectCase { "WrappedLimitChecksOnce", connecting, 2147484, 0, 0.0, 2.0 }),
    [](const auto& info) { return std::string(info.param.name); });

// While NetworkManager is connecting, the call waits for the attempt's end,
// whichever way it ends.
TEST_F(HalvexNetworkManagerBus, WaitsWhileConnectingUntilTheAttemptEnds)
{
    for (const auto& [end, expected] :
        { std::pair { connectedGlobal, 1 }, std::pair { disconnected, 0 }, std::pair { connectedSite, 0 } }) {
        ASSERT_TRUE(bus_.setState(connecting));
        std::thread later([this, end = end] {
            std::this_thread::sleep_for(300ms);
            bus_.setState(end);
        });
        const auto start = Clock::now();
        const std::int32_t result = ConnectToNetwork(30);
        const double elapsed = secondsSince(start);
        later.join();

        EXPECT_EQ(result, expected) << "ends in state " << end;
        EXPECT_GE(elapsed, 0.25) << "ends in state " << end;
        EXPECT_LE(elapsed, 10.0) << "ends in state " << end;
    }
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
