// Starting programs: WinExecCE and cmdWinexec.
//
// A program is started through a short-lived intermediate child: the child
// spawns the program and exits at once, the caller reaps the child at once,
// and the program, now an orphan, is adopted by the system. So the caller
// neither waits for the program nor keeps a zombie of it. The outcome of the
// spawn comes back from the child through a close-on-exec pipe.
#include "halvex.h"
#include "halvex_internal.h"

#include <QString>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using halvex::detail::textArgument;

// Owns one file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    void reset() noexcept
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

struct FileActionsDestroyer {
    void operator()(posix_spawn_file_actions_t* actions) const noexcept
    {
        posix_spawn_file_actions_destroy(actions);
    }
};

std::string toUtf8(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
        .toUtf8()
        .toStdString();
}

// Splits a command line into arguments: runs of blanks and tabs separate
// them; a double quote opens or closes a quoted stretch, in which blanks are
// part of the argument; the quotes are dropped.
std::vector<std::string> splitCommandLine(std::u16string_view line)
{
    std::vector<std::string> arguments;
    std::u16string current;
    bool inArgument = false;
    bool quoted = false;
    for (char16_t c : line) {
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inArgument) {
                arguments.push_back(toUtf8(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument) {
        arguments.push_back(toUtf8(current));
    }
    return arguments;
}

// Starts `program` with `arguments` (argv[0] included) and returns 0 or the
// error number of the failure. `searchPath` looks the program up on PATH.
int spawnDetached(const std::string& program, std::vector<std::string> arguments,
                  bool searchPath)
{
    // Everything the child needs is prepared here: between fork and exit it
    // only calls posix_spawn, write and _exit.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actionsStorage;
    if (int rc = posix_spawn_file_actions_init(&actionsStorage); rc != 0) {
        return rc;
    }
    std::unique_ptr<posix_spawn_file_actions_t, FileActionsDestroyer> actions(&actionsStorage);
    // The program inherits standard input, output and error only.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3); rc != 0) {
        return rc;
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        return errno;
    }
    if (child == 0) {
        pid_t programPid = 0;
        const int rc = searchPath
            ? posix_spawnp(&programPid, program.c_str(), actions.get(), nullptr, argv.data(), environ)
            : posix_spawn(&programPid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
        const ssize_t written = ::write(writeEnd.get(), &rc, sizeof rc);
        ::_exit(written == static_cast<ssize_t>(sizeof rc) ? 0 : 1);
    }
    writeEnd.reset();

    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    int result = 0;
    ssize_t got = 0;
    do {
        got = ::read(readEnd.get(), &result, sizeof result);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof result)) {
        // The child ended without reporting: the program was not started.
        return ECHILD;
    }
    return result;
}

}  // namespace

extern "C" int32_t WinExecCE(const char16_t* application, const char16_t* commandLine)
{
    try {
        const std::string program = toUtf8(textArgument(application));
        std::vector<std::string> arguments = splitCommandLine(textArgument(commandLine));
        arguments.insert(arguments.begin(), program);
        return spawnDetached(program, std::move(arguments), false);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EINVAL;
    }
}

extern "C" int32_t cmdWinexec(const char16_t* file)
{
    try {
        const std::string opener = "xdg-open";
        spawnDetached(opener, {opener, toUtf8(textArgument(file))}, true);
    } catch (...) {
        // Whatever happened, the caller learns nothing of it.
    }
    return 0;
}
