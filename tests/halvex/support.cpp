/*
 * Runs a private D-Bus daemon and a mock service as child processes, lets tests call them, and
 * reads back records and text for comparison. Building the bus object writes a config into a
 * temporary folder, points the environment at its socket, starts the daemon and polls until a
 * connection succeeds; the mock starts only if that worked. Each call opens and closes a
 * connection of its own, and a failed one shows up as null or false.
 */
#include "support.h"

#include <QString>

#include <dbus/dbus.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. start() passes it on, so children inherit what
// ScopedEnv has set.
extern char** environ;

namespace halvex_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const noexcept
    {
        // libdbus requires a private connection to be closed before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;

struct MessageUnref {
    void operator()(DBusMessage* message) const noexcept { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

Connection openBus(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    Connection connection(dbus_connection_open_private(address.c_str(), &error));
    // A connection opened by address has not yet said hello to the bus, which must come before
    // other calls. If registering fails, the result is null, just as when opening fails.
    if (connection && !dbus_bus_register(connection.get(), &error)) {
        connection.reset();
    }
    dbus_error_free(&error);
    if (connection) {
        // With this on, libdbus would exit the test process once the daemon goes away.
        dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    }
    return connection;
}

// Sends `call` on a connection of its own and waits for the reply; null
// when there is none or it is an error.
Message callBus(const std::string& address, DBusMessage* call)
{
    Connection connection = openBus(address);
    if (!connection) {
        return nullptr;
    }
    DBusError error;
    dbus_error_init(&error);
    Message reply(dbus_connection_send_with_reply_and_block(connection.get(), call, 5000, &error));
    dbus_error_free(&error);
    return reply;
}

bool nameHasOwner(const std::string& address, const char* name)
{
    Message call(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner"));
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    Message reply = callBus(address, call.get());
    dbus_bool_t owned = FALSE;
    return reply
        && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned,
                                 DBUS_TYPE_INVALID)
        && owned;
}

// Tests the condition before the clock, so it runs at least once even with a zero limit. A
// condition that itself blocks, such as a bus call of up to 5000 ms, can overrun the limit.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::optional<std::string> currentValue(const std::string& name)
{
    // Copied at once, because a later setenv may invalidate the pointer. A variable set to an
    // empty text still gives a value; only an unset one gives nullopt.
    if (const char* value = std::getenv(name.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const std::vector<std::string>& argv)
{
    // posix_spawnp wants writable char pointers, so they point into this copy, which must stay
    // unchanged until the spawn. argv needs at least the program name, which is looked up in PATH.
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::stop()
{
    // kill() takes 0 as the caller's process group and -1 as every process it may signal, so an
    // object without a child must stop here.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// name_ is declared before previous_, so it is already filled when currentValue reads it.
ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : name_(std::move(name)), previous_(currentValue(name_))
{
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

PrivateSystemBus::PrivateSystemBus()
    : address_("unix:path=" + (dir_.Path() / "bus").string()),
      addressVariable_("DBUS_SYSTEM_BUS_ADDRESS", address_)
{
    const fs::path config = dir_.Path() / "bus.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC"
                             " \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>system</type>\n"
                             "  <listen>" << address_ << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    // With --nofork the daemon keeps the pid that stop() signals. A started process is not yet
    // listening, hence the polling.
    running_ = daemon_.start({"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                              "--nopidfile", "--nosyslog"})
        && waitUntil([this] { return openBus(address_) != nullptr; }, 5000ms);
}

PrivateSystemBus::~PrivateSystemBus()
{
    // The mock is stopped while its bus still runs. The variable is restored after both, when the
    // members are destroyed.
    networkManager_.stop();
    daemon_.stop();
}

bool PrivateSystemBus::startNetworkManager()
{
    return running_
        && networkManager_.start({"/usr/bin/python3", "-m", "dbusmock", "--system", "-t",
                                  "networkmanager"})
        && waitUntil([this] { return nameHasOwner(address_, "org.freedesktop.NetworkManager"); },
                     10000ms);
}

bool PrivateSystemBus::setState(std::uint32_t state) const
{
    Message call(dbus_message_new_method_call("org.freedesktop.NetworkManager", "/org/freedesktop",
                                              "org.freedesktop.DBus.Mock",
                                              "SetGlobalConnectionState"));
    dbus_uint32_t value = state;
    dbus_message_append_args(call.get(), DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
    Message reply = callBus(address_, call.get());
    return reply && dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

std::optional<std::vector<std::string>> waitForRecord(const fs::path& file,
                                                      std::chrono::milliseconds limit)
{
    if (!waitUntil([&file] { return fs::exists(file); }, limit)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> entries;
    std::size_t start = 0;
    // Each entry ends with a NUL and the first one is the count: "2\0-a\0b\0" gives {"2", "-a",
    // "b"}, and 3 - 1 matches "2". Without the last NUL, "b" is dropped and the count no longer
    // fits. "0\0" gives an empty list, not nullopt.
    for (std::size_t end = content.find('\0'); end != std::string::npos;
         end = content.find('\0', start)) {
        entries.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    if (entries.empty() || std::to_string(entries.size() - 1) != entries.front()) {
        return std::nullopt;  // a record that does not hold what it counts
    }
    entries.erase(entries.begin());
    return entries;
}

std::u16string toU16(const std::string& utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

std::string toUtf8(const char16_t* text)
{
    // Without a length, fromUtf16 reads up to the first NUL. Null and empty text both give an
    // empty string here.
    return text ? QString::fromUtf16(text).toUtf8().toStdString() : std::string();
}

}  // namespace halvex_test
