// The start-up's signal setting: a write past the process's file-size limit raises its
// error (as on a full disk) instead of ending the program. A child process takes the
// setting that the program's start-up takes and a tight limit, then writes the
// settings file: the write raises EFBIG, the file stays whole and no temporary file is
// left. With the signal's default action the same write ends the child with SIGXFSZ.

#include "file_bytes.h"
#include "program.h"
#include "temp_dir.h"

#include "platform/errors.h"
#include "settings/inifile.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::DirectoryNames;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// How the child's write ended, as its exit code.
enum ChildOutcome { kWritten = 10, kRaisedFileTooLarge, kRaisedOtherwise, kFailedOtherwise };

ChildOutcome WriteUnderLimit(const std::string& path, rlim_t bytes)
{
    struct rlimit limit { };
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return kFailedOtherwise;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return kFailedOtherwise;
    try {
        TIniFile settings(path);
        settings.WriteString("urls", "feed", std::string(4096, 'x'));
        return kWritten;
    } catch (const platform::EInOutError& error) {
        return error.Code() == EFBIG ? kRaisedFileTooLarge : kRaisedOtherwise;
    } catch (...) {
        return kFailedOtherwise;
    }
}

TEST(StartupSignals, AWritePastTheFileSizeLimitRaisesAndKeepsTheSettingsFileWhole)
{
    const std::string before = "[sito]\r\nurl=\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n";
    struct Case {
        const char* what;
        bool startUpSetting;
    };
    for (const Case& c :
        { Case { "after the start-up's setting", true }, Case { "with the default action", false } }) {
        SCOPED_TRACE(c.what);
        const testing_support::TempDir dir;
        const std::string path = dir.File("Quorva.ini");
        WriteBytes(path, before);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.startUpSetting)
                IgnoreFileSizeSignal();
            else
                std::signal(SIGXFSZ, SIG_DFL);
            ::_exit(WriteUnderLimit(path, before.size() + 16));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.startUpSetting) {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), kRaisedFileTooLarge);
            EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string> { "Quorva.ini" })
                << "no temporary file is left";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }
        EXPECT_EQ(ReadBytes(path), before);
    }
}

} // namespace
