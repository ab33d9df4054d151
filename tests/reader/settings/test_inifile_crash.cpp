// Crash safety of the settings file: a child process writes the file over and over
// with growing values while the test kills it at random moments. After every kill the
// file reads whole as one of the states written, a temporary file the kill left is
// ignored by reading, and the next write removes it.

#include "file_bytes.h"
#include "temp_dir.h"

#include "settings/inifile.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::DirectoryNames;
using testing_support::ReadBytes;

constexpr int kWrites = 1000;

// The value of the write numbered n: its number and a tail that grows with it.
std::string Value(int n)
{
    return std::to_string(n) + ":" + std::string(static_cast<std::size_t>(n) * 4, 'x');
}

// The whole file after write n.
std::string State(int n)
{
    return "[sito]\r\nurl=http://quorva.example.org/\r\n\r\n[urls]\r\nfeed=" + Value(n) + "\r\n";
}

// The number of the state the file holds, or -1 when it holds none of them.
int StateOf(const std::string& bytes)
{
    const std::size_t start = bytes.find("feed=");
    if (start == std::string::npos)
        return -1;
    const int n = std::atoi(bytes.c_str() + start + 5);
    return n >= 0 && n <= kWrites && bytes == State(n) ? n : -1;
}

TEST(IniCrashSafety, KilledWritesLeaveOneWholeStateAndTheNextWriteCleansUp)
{
    const testing_support::TempDir dir = testing_support::MemoryTempDir();
    const std::string path = dir.File("Quorva.ini");
    {
        TIniFile ini(path);
        ini.WriteString("sito", "url", "http://quorva.example.org/");
        ini.WriteString("urls", "feed", Value(0));
    }

    std::mt19937 random(20240611);
    constexpr int kRounds = 40;
    int killedWithTemporary = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each write as the reader makes one: a new object on the file.
            try {
                for (int n = 1; n <= kWrites; ++n)
                    TIniFile(path).WriteString("urls", "feed", Value(n));
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random));
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the writer failed on its own";

        const int state = StateOf(ReadBytes(path));
        ASSERT_GE(state, 0) << "the file holds no state that was written";
        EXPECT_EQ(TIniFile(path).ReadString("urls", "feed", ""), Value(state));
        const std::size_t files = DirectoryNames(dir.Path()).size();
        if (files > 1)
            ++killedWithTemporary;

        // The next write removes what the kill left, and adds no file of its own.
        TIniFile(path).WriteString("urls", "feed", Value(0));
        EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string> { "Quorva.ini" });
        EXPECT_EQ(ReadBytes(path), State(0));
    }
    RecordProperty("killedWithTemporary", killedWithTemporary);
}

} // namespace
