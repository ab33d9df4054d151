#include "platform/errors.h"
#include "platform/filedescriptor.h"
#include "settings/paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testing_support::TempDir;

// Kept first: it needs the program directory before any test points it elsewhere.
TEST(ProgramPaths, DefaultIsFolderOfTheRunningProgram)
{
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(ProgramDirectory(), exe.parent_path().string() + "/");
}

TEST(ProgramPaths, FilesBesideTheProgram)
{
    SetProgramDirectory("/opt/quorva");
    EXPECT_EQ(ProgramDirectory(), "/opt/quorva/");
    SetProgramDirectory("/opt/quorva/");
    EXPECT_EQ(ProgramDirectory(), "/opt/quorva/");
    EXPECT_EQ(SettingsFilePath(), "/opt/quorva/Quorva.ini");
    EXPECT_EQ(OfflineStoreFolder(), "/opt/quorva/oldRSS");
    EXPECT_EQ(TransferFilePath(), "/opt/quorva/tmpinfile");
}

TEST(ProgramPaths, EnsureTrailingSlash)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        { "", "/" },
        { "http://host/quorva/", "http://host/quorva/" },
        { "http://host/quorva", "http://host/quorva/" },
        { "http://host\\", "http://host\\/" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnsureTrailingSlash(c.text), c.expected) << c.text;
    }
}

TEST(ProgramPaths, SafeFeedFileName)
{
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        { "News/Tech: Daily", "News_Tech_ Daily" },
        { "\\/:*?\"<>|", "_________" },
        { std::string("a\x01\t\x1f") + '\0' + "b", "a____b" },
        { "Plain name. (v2) & more", "Plain name. (v2) & more" },
        { "Caff\xc3\xa8 \xe6\x97\xa5", "Caff\xc3\xa8 \xe6\x97\xa5" }, // UTF-8 bytes are kept
        { "..", ".." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFeedFileName(c.name), c.expected) << c.name;
    }
}

TEST(ProgramPaths, OfflineCopyPath)
{
    SetProgramDirectory("/opt/quorva");
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        { "Il Post", "/opt/quorva/oldRSS/Il Post.xml" }, { "a/b:c", "/opt/quorva/oldRSS/a_b_c.xml" },
        { "..", "/opt/quorva/oldRSS/...xml" },
        { "Caff\xc3\xa8", "/opt/quorva/oldRSS/Caff\xc3\xa8.xml" }, // in the ANSI code page
        { "\xce\xa9mega", "/opt/quorva/oldRSS/\xce\xa9mega.xml" }, // not in it: kept as it is
        { "raw\xff", "/opt/quorva/oldRSS/raw?.xml" }, // no UTF-8 at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OfflineCopyPath(c.name), c.expected) << c.name;
        EXPECT_EQ(OfflineCopyPath(c.name), OfflineCopyPath(c.name));
    }
}

// Feeds whose names differ only in characters the code page cannot hold keep one
// offline copy each.
TEST(ProgramPaths, NamesOutsideTheCodePageDoNotShareAnOfflineCopy)
{
    SetProgramDirectory("/opt/quorva");
    const char* names[] = {
        "\xd7\x94\xd7\x90\xd7\xa8\xd7\xa5", // Hebrew
        "\xd7\x93\xd7\x91\xd7\xa8\xd7\x99", // Hebrew, as many letters
        "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", // Greek
        "\xce\x9b\xce\xb1\xce\xbc\xce\xaf\xce\xb1", // Greek, as many letters
        "\xd0\x9c\xd0\xb8\xd1\x80", // Cyrillic
        "\xd0\x94\xd0\xbe\xd0\xbc", // Cyrillic, as many letters
    };
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(OfflineCopyPath(names[i]), "/opt/quorva/oldRSS/" + std::string(names[i]) + ".xml");
        for (std::size_t j = i + 1; j < std::size(names); ++j)
            EXPECT_NE(OfflineCopyPath(names[i]), OfflineCopyPath(names[j])) << i << " " << j;
    }
}

// A feed name whose file name would pass the file system's 255 bytes is shortened:
// its start, cut before a character, "~", 16 hex digits of the whole name and ".xml".
TEST(ProgramPaths, LongFeedNamesAreShortenedWithinTheFileNameLimit)
{
    SetProgramDirectory("/opt/quorva");
    const std::string folder = "/opt/quorva/oldRSS/";
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xe2\x82\xac"; // 100 "€", 300 bytes
    const struct {
        std::string name;
        std::size_t kept; // bytes of the name kept before "~"; 0: the name is unchanged
    } cases[] = {
        { std::string(251, 'a'), 0 }, // 255 bytes with ".xml": fits
        { std::string(249, 'a') + "\xc3\xa8", 0 },
        { std::string(252, 'a'), 234 },
        { std::string(300, 'b'), 234 },
        { euros, 234 }, // the cut falls between two characters
        { "a" + euros, 232 }, // it would fall after two bytes of a "€"
        { "ab" + euros, 233 }, // ... after one byte
        { "abc" + euros.substr(0, 231) + "\xf0\x9f\x93\xb0" + euros, 234 },
        { "abc" + euros.substr(0, 228) + "\xf0\x9f\x93\xb0" + euros, 231 }, // inside a 4-byte one
        { std::string(240, 'c') + "/:" + std::string(20, 'd'), 234 }, // made safe first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string path = OfflineCopyPath(c.name);
        ASSERT_EQ(path.substr(0, folder.size()), folder);
        const std::string file = path.substr(folder.size());
        EXPECT_LE(file.size(), 255u);
        EXPECT_EQ(OfflineCopyPath(c.name), path);
        if (c.kept == 0) {
            EXPECT_EQ(file, c.name + ".xml");
            continue;
        }
        ASSERT_EQ(file.size(), c.kept + 1 + 16 + 4);
        EXPECT_EQ(file.substr(0, c.kept), SafeFeedFileName(c.name).substr(0, c.kept));
        EXPECT_EQ(file[c.kept], '~');
        EXPECT_EQ(file.find_first_not_of("0123456789abcdef", c.kept + 1), c.kept + 17);
        EXPECT_EQ(file.substr(c.kept + 17), ".xml");
    }
}

TEST(ProgramPaths, LongFeedNamesThatShareTheirStartKeepOneCopyEach)
{
    TempDir dir;
    SetProgramDirectory(dir.Path().string());
    ASSERT_TRUE(fs::create_directory(OfflineStoreFolder()));
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xe2\x82\xac";
    const std::string names[] = { euros, euros + "1", euros + "2", euros.substr(3) + "x", std::string(400, 'n'),
        std::string(399, 'n') + "m" };
    for (std::size_t i = 0; i < std::size(names); ++i) {
        for (std::size_t j = i + 1; j < std::size(names); ++j)
            EXPECT_NE(OfflineCopyPath(names[i]), OfflineCopyPath(names[j])) << i << " " << j;
    }
    // Each is a name the file system takes.
    for (const std::string& name : names) {
        std::ofstream copy(OfflineCopyPath(name));
        copy << "x";
        EXPECT_TRUE(copy.good()) << name.size();
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(OfflineStoreFolder()))
        ++files;
    EXPECT_EQ(files, std::size(names));
}

// Only the feed's part of the path is made safe: a program folder whose name is no
// UTF-8 at all is the folder the copy lives in, the same one that holds the offline
// store.
TEST(ProgramPaths, OfflineCopyStaysInTheProgramFolder)
{
    for (const char* folder : { "/opt/\xce\xa9mega quorva", "/opt/\xe6\x97\xa5/q", "/opt/raw\xff\xfe" }) {
        SetProgramDirectory(folder);
        EXPECT_EQ(OfflineCopyPath("a/b"), std::string(folder) + "/oldRSS/a_b.xml") << folder;
        EXPECT_EQ(OfflineCopyPath("raw\xff"), OfflineStoreFolder() + "/raw?.xml") << folder;
    }
}

TEST(ProgramPaths, WorkArea)
{
    EXPECT_EQ(ComputeWorkAreaHeight(0, 294, 1, 26), 266);
    EXPECT_EQ(ComputeWorkAreaWidth(0, 240, 1), 238);
    // A work area that does not start at the screen's corner.
    EXPECT_EQ(ComputeWorkAreaHeight(26, 320, 2, 26), 264);
    EXPECT_EQ(ComputeWorkAreaWidth(10, 250, 2), 236);
}

TEST(ProgramPaths, FileExists)
{
    TempDir dir;
    const std::string file = dir.File("f");
    std::ofstream(file) << "x";
    fs::create_directory(dir.File("d"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.File("d")));
    EXPECT_FALSE(FileExists(dir.File("missing")));
}

// File dates under the "C" locale: short date %m/%d/%y, long time %H:%M:%S.
TEST(FileDate, RoundsToEvenSecondAndOmitsMidnight)
{
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    TempDir dir;
    const std::string path = dir.File("feed.xml");
    std::ofstream(path) << "<Quorva/>";

    const struct {
        int hour, minute, second;
        const char* expected;
    } cases[] = {
        { 9, 41, 37, "03/05/24 09:41:36" }, { 9, 41, 36, "03/05/24 09:41:36" },
        { 23, 59, 59, "03/05/24 23:59:58" }, { 0, 0, 0, "03/05/24" },
        { 0, 0, 1, "03/05/24" }, // rounds down to midnight
    };
    for (const auto& c : cases) {
        std::tm local {};
        local.tm_year = 2024 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 5;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        const struct timespec times[2] = { { when, 0 }, { when, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        EXPECT_EQ(FileDateString(path), c.expected);
    }
}

TEST(FileDate, UnopenableFileRaises)
{
    TempDir dir;
    // A socket exists as a file, yet cannot be opened for reading (also not by root).
    const std::string socketPath = dir.File("held.xml");
    const platform::FileDescriptor socketFd(::socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_GE(socketFd.get(), 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(FileExists(socketPath));

    for (const char* name : { "missing.xml", "held.xml" }) {
        try {
            FileDateString(dir.File(name));
            ADD_FAILURE() << "no failure raised for " << name;
        } catch (const platform::EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

} // namespace
