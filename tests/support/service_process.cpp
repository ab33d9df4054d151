/*
 * Starts the service as a child process and polls for the port it writes to a file in the object's
 * own temporary folder. The child's pid is the state that ties the calls together: it turns -1
 * once the child has been waited for.
 */
#include "service_process.h"

#include <chrono>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace testing_support {

ServiceProcess::ServiceProcess(const std::vector<std::string>& arguments)
{
    const std::string portFile = dir_.File("port");
    std::vector<std::string> args = { QUORVA_TEST_SERVICE_MAIN, "--port-file", portFile };
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (const std::string& argument : arguments)
        tls_ = tls_ || argument == "--tls-ca-file";
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not change or go before the spawn.
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (port_ == 0 && std::chrono::steady_clock::now() < limit) {
        std::ifstream in(portFile);
        unsigned port = 0;
        if (in >> port) {
            port_ = static_cast<uint16_t>(port);
            break;
        }
        // WNOHANG gives 0 while the child runs, so the loop goes on; an early exit is reported at
        // once, not after 30 s.
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the test service ended at its start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port_ == 0) {
        // A throwing constructor runs no destructor, so the child is ended here.
        Stop();
        throw std::runtime_error("the test service did not start");
    }
}

ServiceProcess::~ServiceProcess()
{
    Stop();
}

std::string ServiceProcess::BaseUrl() const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

int ServiceProcess::Stop()
{
    // Makes a second call harmless: kill with pid -1 would signal every process it may reach.
    if (pid_ < 0)
        return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
