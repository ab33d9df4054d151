// Test helpers for the device services library: temporary folders, child
// processes, a private D-Bus bus with a mock NetworkManager, and the record
// that the argument-recording helper script writes.
#ifndef HALVEX_TEST_SUPPORT_H
#define HALVEX_TEST_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace halvex_test {

using testing_support::TempDir;

// A child process started without a shell, its output sent to /dev/null;
// terminated and reaped at the end.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Returns false when the program could not be started.
    bool start(const std::vector<std::string>& argv);
    void stop();

private:
    pid_t pid_ = -1;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A private message bus of its own, standing in for the system bus: while it
// exists, DBUS_SYSTEM_BUS_ADDRESS points at it.
class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool running() const { return running_; }
    const std::string& address() const { return address_; }

    // Starts python3-dbusmock's NetworkManager template on the bus and waits
    // until it owns its name.
    bool startNetworkManager();
    // Sets the mock's global state (NMState, 70 = connected globally).
    bool setState(std::uint32_t state) const;

private:
    TempDir dir_;
    std::string address_;
    ScopedEnv addressVariable_;
    ChildProcess daemon_;
    ChildProcess networkManager_;
    bool running_ = false;
};

// Waits up to `limit` for `file` to appear and returns the arguments that
// the recording script wrote into it (argv[0] not included); nullopt when
// it did not appear.
std::optional<std::vector<std::string>> waitForRecord(
    const std::filesystem::path& file,
    std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

std::u16string toU16(const std::string& utf8);
std::string toUtf8(const char16_t* text);

}  // namespace halvex_test

#endif  // HALVEX_TEST_SUPPORT_H
