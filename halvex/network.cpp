// The Internet connection: ConnectToNetwork.
//
// NetworkManager on the system bus tells whether the machine is connected;
// its global state NM_STATE_CONNECTED_GLOBAL means full Internet
// connectivity. The state is read with blocking D-Bus calls on a private
// connection. While NetworkManager reports that it is connecting, the state
// is read again every 100 ms until the attempt has ended or the wait limit
// has passed; any other state is the end of the attempt and is reported at
// once, so that a machine that is asleep, offline or only locally connected
// never holds the caller for the whole limit. No event loop runs meanwhile.
#include "halvex.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* managerService = "org.freedesktop.NetworkManager";
constexpr const char* managerPath = "/org/freedesktop/NetworkManager";
constexpr const char* managerInterface = "org.freedesktop.NetworkManager";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* defaultSystemBus = "unix:path=/var/run/dbus/system_bus_socket";

constexpr dbus_uint32_t connecting = 40; // NM_STATE_CONNECTING
constexpr dbus_uint32_t connectedGlobal = 70;  // NM_STATE_CONNECTED_GLOBAL

constexpr milliseconds pollInterval{100};
// Every check may take at least this long, also at the end of the limit.
constexpr milliseconds shortestReplyWait{100};
// A single call waits no longer than this.
constexpr milliseconds longestReplyWait{25000};

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const noexcept
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* message) const noexcept { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class Error {
public:
    Error() noexcept { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    DBusError* get() noexcept { return &error_; }
    bool isSet() const noexcept { return dbus_error_is_set(&error_); }
    bool is(const char* name) const noexcept { return dbus_error_has_name(&error_, name); }

private:
    DBusError error_;
};

enum class Check {
    Connected, // the connection stands
    Connecting, // an attempt is under way: its end is worth waiting for
    NotConnected, // settled without Internet: asleep, offline, local or site only
    Unavailable, // no bus, no NetworkManager, no answer or an answer we cannot read
};

// Reads the global state once, waiting at most `wait` for the answer.
Check readState(DBusConnection* connection, milliseconds wait)
{
    Message call(dbus_message_new_method_call(managerService, managerPath, propertiesInterface,
                                              "Get"));
    if (!call) {
        return Check::Unavailable;
    }
    // An absent NetworkManager is not started on demand: it is absent.
    dbus_message_set_auto_start(call.get(), FALSE);
    const char* interface = managerInterface;
    const char* property = "State";
    if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                  &property, DBUS_TYPE_INVALID)) {
        return Check::Unavailable;
    }

    Error error;
    Message reply(dbus_connection_send_with_reply_and_block(
        connection, call.get(), static_cast<int>(wait.count()), error.get()));
    if (!reply) {
        // No answer in time, no such service on the bus, a lost bus, or an
        // error of the service: nothing says that an attempt is under way.
        return Check::Unavailable;
    }

    DBusMessageIter args;
    DBusMessageIter variant;
    if (!dbus_message_iter_init(reply.get(), &args)
        || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        return Check::Unavailable;
    }
    dbus_message_iter_recurse(&args, &variant);
    const int type = dbus_message_iter_get_arg_type(&variant);
    if (type != DBUS_TYPE_UINT32 && type != DBUS_TYPE_INT32) {
        return Check::Unavailable;
    }
    dbus_uint32_t state = 0;
    dbus_message_iter_get_basic(&variant, &state);
    if (state == connectedGlobal) {
        return Check::Connected;
    }
    return state == connecting ? Check::Connecting : Check::NotConnected;
}

// The system bus as the environment names it at this call. libdbus's own
// lookup of the system bus reads the environment only once per process.
const char* systemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address && *address ? address : defaultSystemBus;
}

// Opens a private connection to the system bus and registers on it.
Connection openSystemBus()
{
    Error error;
    Connection connection(dbus_connection_open_private(systemBusAddress(), error.get()));
    if (!connection) {
        return nullptr;
    }
    // A bus that goes away must not end the calling program.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    if (!dbus_bus_register(connection.get(), error.get())) {
        return nullptr;
    }
    return connection;
}

// The wait limit in milliseconds: seconds x 1000 as a 32-bit product, which
// wraps like one; a negative product counts as 0.
milliseconds waitLimit(int32_t seconds)
{
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000u);
    return milliseconds(std::max<int32_t>(product, 0));
}

}  // namespace

extern "C" int32_t ConnectToNetwork(int32_t seconds)
{
    try {
        const Clock::time_point deadline = Clock::now() + waitLimit(seconds);

        const Connection connection = openSystemBus();
        if (!connection) {
            return 0;
        }

        for (;;) {
            const auto remaining = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            const milliseconds wait = std::clamp(remaining, shortestReplyWait, longestReplyWait);
            switch (readState(connection.get(), wait)) {
            case Check::Connected:
                return 1;
            case Check::NotConnected:
            case Check::Unavailable:
                return 0;
            case Check::Connecting:
                break;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left <= milliseconds::zero()) {
                return 0;
            }
            std::this_thread::sleep_for(std::min(pollInterval, left));
        }
    } catch (...) {
        return 0;
    }
}
