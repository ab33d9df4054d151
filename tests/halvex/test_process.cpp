// Starting programs: WinExecCE and cmdWinexec. A helper script records the
// arguments it receives, so each test sees exactly what reached the program.
#include "halvex.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace halvex_test;

// True when the calling process has no child left, running or zombie.
bool noChildLeft()
{
    // With WNOHANG, waitpid returns 0 while a child still runs and the pid of a zombie, which it
    // also reaps. Both make this false; -1 with ECHILD is the answer that means there is no child.
    errno = 0;
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

struct CommandLineCase {
    const char* name;
    const char* commandLine;
    // What the script should record, in order and without the program's own name.
    std::vector<std::string> arguments;
};

void PrintTo(const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexWinExecArguments : public ::testing::TestWithParam<CommandLineCase> {};

// Each command line goes through WinExecCE to the record script, and the script's record is
// compared with the expected split. The environment variable is set before the start because the
// script inherits it from this process.
TEST_P(HalvexWinExecArguments, StartsTheProgramWithTheSplitArguments)
{
    TempDir dir;
    const fs::path record = dir.Path() / "record";
    ScopedEnv recordVariable("HALVEX_TEST_RECORD", record.string());

    const std::u16string application = toU16(HALVEX_RECORD_SCRIPT);
    const std::u16string commandLine = toU16(GetParam().commandLine);
    EXPECT_EQ(WinExecCE(application.c_str(), commandLine.c_str()), 0);
    // The started program must not remain a child of the caller, since nothing here would wait for
    // it and it would end as a zombie.
    EXPECT_TRUE(noChildLeft());

    // A return value of 0 does not mean the script has finished writing, so the record is waited
    // for.
    const auto received = waitForRecord(record);
    ASSERT_TRUE(received.has_value()) << "the program did not run";
    EXPECT_EQ(*received, GetParam().arguments);
}

// Quotes group blanks and are dropped, even in mid-word: x"y z"w arrives as the one argument xy
// zw. An empty pair of quotes still gives an empty argument, while an empty command line gives
// none. Shell characters such as ; $ ` | > arrive as ordinary text.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HalvexWinExecArguments,
    ::testing::Values(
        CommandLineCase{"Plain", "one two", {"one", "two"}},
        CommandLineCase{"RunsOfBlanksAndTabs", "  one \t two  ", {"one", "two"}},
        CommandLineCase{"QuotedBlanks", "\"a b\" c", {"a b", "c"}},
        CommandLineCase{"QuotesInsideAnArgument", "x\"y z\"w", {"xy zw"}},
        CommandLineCase{"EmptyQuotes", "\"\" end", {"", "end"}},
        CommandLineCase{"Empty", "", {}},
        CommandLineCase{"NonAscii", "citt\u00e0 \u20ac \U0001F600", {"citt\u00e0", "\u20ac", "\U0001F600"}},
        CommandLineCase{"NoShell", "a;b $HOME `id` | >out", {"a;b", "$HOME", "`id`", "|", ">out"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The script holds back its record until the gate file exists, and the gate is made after
// WinExecCE returns. A call that waited for the program's end would therefore not get past this
// point.
TEST(HalvexWinExecCE, ReturnsBeforeTheProgramEnds)
{
    TempDir dir;
    const fs::path record = dir.Path() / "record";
    const fs::path gate = dir.Path() / "gate";
    ScopedEnv recordVariable("HALVEX_TEST_RECORD", record.string());
    ScopedEnv gateVariable("HALVEX_TEST_GATE", gate.string());

    const std::u16string application = toU16(HALVEX_RECORD_SCRIPT);
    EXPECT_EQ(WinExecCE(application.c_str(), u"waited"), 0);
    EXPECT_TRUE(noChildLeft());
    EXPECT_FALSE(fs::exists(record)) << "the program should still wait for its gate";

    // The temporary stream closes at the end of this statement, so the gate exists before the wait
    // for the record begins.
    std::ofstream(gate).put('1');
    const auto received = waitForRecord(record);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, std::vector<std::string>{"waited"});
}

struct StartFailureCase {
    const char* name;
    const char* file;  // below the test's folder; nullptr: no application at all
    int expected;
};

void PrintTo(const StartFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexWinExecFailures : public ::testing::TestWithParam<StartFailureCase> {};

// A start that fails must be reported through the return value as an errno number, although the
// program would run outside the caller's own process. The failed attempt must leave no child
// behind either.
TEST_P(HalvexWinExecFailures, ReturnsTheSystemsErrorNumber)
{
    TempDir dir;
    // A file made by ofstream has no execute permission, which is what gives EACCES for plain.txt;
    // executing a folder gives the same error.
    std::ofstream(dir.Path() / "plain.txt") << "not a program\n";
    fs::create_directory(dir.Path() / "folder");

    const StartFailureCase& c = GetParam();
    if (c.file) {
        const std::u16string application = toU16((dir.Path() / c.file).string());
        EXPECT_EQ(WinExecCE(application.c_str(), u"arg"), c.expected);
    } else {
        EXPECT_EQ(WinExecCE(nullptr, nullptr), c.expected);
    }
    EXPECT_TRUE(noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, HalvexWinExecFailures,
    ::testing::Values(StartFailureCase{"MissingFile", "missing-program", ENOENT},
                      StartFailureCase{"MissingFolder", "no-folder/program", ENOENT},
                      StartFailureCase{"NotExecutable", "plain.txt", EACCES},
                      StartFailureCase{"Folder", "folder", EACCES},
                      StartFailureCase{"NoApplication", nullptr, ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

// A fake xdg-open, first on PATH, records what the desktop would be asked to
// open.
class HalvexCmdWinexec : public ::testing::TestWithParam<const char*> {
protected:
    HalvexCmdWinexec()
        : record_(dir_.Path() / "record"),
          recordVariable_("HALVEX_TEST_RECORD", record_.string()),
          path_("PATH", (dir_.Path() / "bin").string() + ":/usr/bin:/bin")
    {
        // The folder is created after PATH already names it, which is enough because the lookup
        // happens when a test calls cmdWinexec.
        fs::create_directory(dir_.Path() / "bin");
        fs::create_symlink(HALVEX_RECORD_SCRIPT, dir_.Path() / "bin" / "xdg-open");
    }

    // Members are initialised in this order, and record_ and path_ are built from dir_, so dir_
    // must stay first. It is also destroyed last, after both environment settings.
    TempDir dir_;
    fs::path record_;
    ScopedEnv recordVariable_;
    ScopedEnv path_;
};

// Unlike the command line of WinExecCE, the target is not split or unquoted: blanks and quotes
// reach xdg-open inside a single argument, and an empty target still arrives as one empty
// argument.
TEST_P(HalvexCmdWinexec, HandsTheTargetUnchangedAsOneArgument)
{
    const std::u16string target = toU16(GetParam());
    EXPECT_EQ(cmdWinexec(target.c_str()), 0);
    EXPECT_TRUE(noChildLeft());

    const auto received = waitForRecord(record_);
    ASSERT_TRUE(received.has_value()) << "xdg-open was not started";
    EXPECT_EQ(*received, std::vector<std::string>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(
    Targets, HalvexCmdWinexec,
    ::testing::Values("http://example.org/quorva/index.php?page=manager&x=1",
                      "/tmp/a folder/file name.txt",
                      "a \"quoted\" word; rm -rf $HOME | `id`",
                      "http://example.org/citt\u00e0/\u20ac",
                      ""));

// PATH names just an empty folder, so no xdg-open can be found. The result is still 0, so callers
// cannot tell from it whether anything was opened.
TEST(HalvexCmdWinexecWithoutOpener, ReturnsZero)
{
    TempDir dir;
    ScopedEnv path("PATH", dir.Path().string());
    EXPECT_EQ(cmdWinexec(u"http://example.org/"), 0);
    EXPECT_TRUE(noChildLeft());
}

}  // namespace
