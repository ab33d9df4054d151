// The settings file against what can stand at its path: a byte-order mark, symbolic
// links, a pipe, temporary files left by an interrupted write, and files far larger or
// stranger than any the reader writes.

#include "file_bytes.h"
#include "temp_dir.h"

#include "platform/errors.h"
#include "settings/inifile.h"
#include "settings/language.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testing_support::TempDir;

const std::string kBom = "\xEF\xBB\xBF";

using testing_support::DirectoryNames;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// ---------------------------------------------------------------------------------
// A byte-order mark, as some editors write one.

TEST(IniByteOrderMark, FirstSectionIsReadAndTheMarkStaysAtTheNextWrite)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    WriteBytes(path, kBom + "[sito]\r\nurl=http://q/\r\n\r\n[urls]\r\nA=http://a/\r\n");

    TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("sito"));
    EXPECT_EQ(ini.ReadString("sito", "url", ""), "http://q/");
    ini.WriteString("urls", "B", "http://b/");
    EXPECT_EQ(
        ReadBytes(path), kBom + "[sito]\r\nurl=http://q/\r\n\r\n[urls]\r\nA=http://a/\r\nB=http://b/\r\n");
}

TEST(IniByteOrderMark, OnlyAMarkAtTheStartIsSkipped)
{
    TempDir dir;
    const std::string path = dir.File("x.ini");
    struct Case {
        std::string file;
        bool sectionFound;
    };
    for (const Case& c : { Case { kBom + "  [s]\r\nk=v\r\n", true }, Case { "\xEF\xBB[s]\r\nk=v\r\n", false },
             Case { kBom + kBom + "[s]\r\nk=v\r\n", false },
             Case { "\r\n" + kBom + "[s]\r\nk=v\r\n", false } }) {
        WriteBytes(path, c.file);
        EXPECT_EQ(TIniFile(path).SectionExists("s"), c.sectionFound) << c.file;
    }
    // A file of the mark alone reads as empty and writes without gaining one.
    WriteBytes(path, kBom);
    TIniFile ini(path);
    ini.WriteString("s", "k", "v");
    EXPECT_EQ(ReadBytes(path), kBom + "[s]\r\nk=v\r\n");
}

TEST(IniByteOrderMark, LanguageFileWithAMarkTranslates)
{
    TempDir dir;
    const std::string path = dir.File("english.lng");
    WriteBytes(path, kBom + "[generico]\r\nCL_riavvio=Restart\r\n[Form1]\r\nLabel1=Read\r\n");
    std::string restart;
    std::string caption = "Leggi RSS";
    LanguageMember member { "Form1", { { &restart, "CL_riavvio", "Riavviare", "Riavviare " } },
        { { "Label1", LanguageComponent::Kind::Control, [&] { return caption; },
            [&](const std::string& text) { caption = text; } } } };
    LanguagePass(path, member);
    EXPECT_EQ(restart, "Restart");
    EXPECT_EQ(caption, "Read");
}

// ---------------------------------------------------------------------------------
// A settings file that is a symbolic link stays one file: the link's target is
// replaced, atomically, with its permission bits.

TEST(IniSymbolicLink, WriteReplacesTheTargetAndKeepsTheLink)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "shared");
    const std::string target = dir.File("shared/real.ini");
    WriteBytes(target, "[s]\r\nk=1\r\n");
    ::chmod(target.c_str(), 0640);
    struct Case {
        const char* name;
        std::string linkText; // what the link holds
    };
    std::string previous = "1";
    for (const Case& c : { Case { "absolute", target }, Case { "relative", "shared/real.ini" } }) {
        SCOPED_TRACE(c.name);
        const std::string link = dir.File("Quorva.ini");
        fs::remove(link);
        fs::create_symlink(c.linkText, link);

        TIniFile ini(link);
        EXPECT_EQ(ini.ReadString("s", "k", ""), previous);
        ini.WriteString("s", "k", c.name);
        previous = c.name;

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), c.linkText);
        EXPECT_EQ(ReadBytes(target), std::string("[s]\r\nk=") + c.name + "\r\n");
        struct stat status { };
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(DirectoryNames(dir.Path() / "shared"), std::vector<std::string> { "real.ini" });
        EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string> { "Quorva.ini", "shared" }));
    }
}

TEST(IniSymbolicLink, ChainOfLinksAndALinkToNoFileYet)
{
    TempDir dir;
    fs::create_symlink("middle.ini", dir.Path() / "Quorva.ini");
    fs::create_symlink("end.ini", dir.Path() / "middle.ini");

    // The chain ends at no file: it reads as empty, and the first write creates the end.
    TIniFile ini(dir.File("Quorva.ini"));
    EXPECT_FALSE(ini.SectionExists("s"));
    ini.WriteString("s", "k", "v");
    EXPECT_EQ(ReadBytes(dir.File("end.ini")), "[s]\r\nk=v\r\n");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "Quorva.ini"));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "middle.ini"));
}

// A settings file named without a folder, through a link that names its target
// without one either: both are taken from the working folder.
TEST(IniSymbolicLink, BareNamesAreTakenFromTheWorkingFolder)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_symlink("real.ini", "Quorva.ini");
    TIniFile("Quorva.ini").WriteString("s", "k", "v");
    fs::current_path(before);
    EXPECT_EQ(ReadBytes(dir.Path() / "real.ini"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string> { "Quorva.ini", "real.ini" }));
}

TEST(IniSymbolicLink, LinkLoopFailsToOpenAndToWrite)
{
    TempDir dir;
    TIniFile ini(dir.File("a.ini")); // missing when read
    fs::create_symlink("b.ini", dir.Path() / "a.ini");
    fs::create_symlink("a.ini", dir.Path() / "b.ini");
    EXPECT_THROW(TIniFile(dir.File("a.ini")), platform::EInOutError);
    EXPECT_THROW(ini.WriteString("s", "k", "v"), platform::EInOutError);
    EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string> { "a.ini", "b.ini" }));
}

// ---------------------------------------------------------------------------------
// What is not a regular file at the path.

TEST(IniNotARegularFile, PipeFailsToOpenWithoutWaiting)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // A writer that never writes: reading must not wait for its data either.
    const int writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_THROW(TIniFile { path }, platform::EInOutError);
    ::close(writer);
    EXPECT_THROW(TIniFile { path }, platform::EInOutError);

    // A language value naming the pipe fails the same way, after the built-in texts.
    std::string text = "stale";
    const LanguageMember member { "Form1", { { &text, "CL_riavvio", "built-in", "default" } }, {} };
    EXPECT_THROW(LanguagePass(path, member), platform::EInOutError);
    EXPECT_EQ(text, "built-in");
}

TEST(IniNotARegularFile, WriteDoesNotReplaceWhatIsNoRegularFile)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    TIniFile ini(path); // the file is missing now
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_THROW(ini.WriteString("s", "k", "v"), platform::EInOutError);
    struct stat status { };
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string> { "Quorva.ini" });
}

// ---------------------------------------------------------------------------------
// Temporary files that an interrupted write left.

TEST(IniLeftTemporaryFiles, NextWriteRemovesOnlyItsOwnLeftFiles)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    WriteBytes(path, "[s]\r\nk=1\r\n");
    const std::vector<std::string> left = { "Quorva.ini.tmp-a1B2c3", "Quorva.ini.tmp-ZZZZZZ" };
    for (const std::string& name : left)
        WriteBytes(dir.File(name), "[s]\r\nk=half");
    // Names that are not ours, or not plain files, or a temporary file that a running
    // write still holds.
    const std::vector<std::string> kept = { "Quorva.ini.tmp-abc", "Quorva.ini.tmp-abcdefg",
        "Quorva.ini.tmp-ab.cde", "Quorva.ini.bak", "Other.ini.tmp-abcdef", "quorva.ini.tmp-abcdef",
        "Quorva.ini.tmp-linked", "Quorva.ini.tmp-folder", "Quorva.ini.tmp-inWrit" };
    for (const std::string& name : kept)
        if (name != "Quorva.ini.tmp-linked" && name != "Quorva.ini.tmp-folder")
            WriteBytes(dir.File(name), "not ours");
    fs::create_symlink("Quorva.ini.bak", dir.Path() / "Quorva.ini.tmp-linked");
    fs::create_directory(dir.Path() / "Quorva.ini.tmp-folder");
    const int running = ::open(dir.File("Quorva.ini.tmp-inWrit").c_str(), O_RDONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    // Reading ignores them all.
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
    ini.WriteString("s", "k", "2");
    ::close(running);

    std::vector<std::string> expected = kept;
    expected.push_back("Quorva.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryNames(dir.Path()), expected);
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=2\r\n");
    EXPECT_EQ(ReadBytes(dir.File("Quorva.ini.bak")), "not ours");
}

// ---------------------------------------------------------------------------------
// Files far larger or stranger than the reader writes: each opens with what can be
// read, in time linear in its size.

class IniLargeFiles : public ::testing::Test {
protected:
    TempDir dir_ = testing_support::MemoryTempDir();
};

TEST_F(IniLargeFiles, HundredMegabytesInLinesOfOneMegabyte)
{
    const std::string path = dir_.File("Quorva.ini");
    const std::string line(1 << 20, 'x');
    {
        std::ofstream out(path, std::ios::binary);
        out << "[sito]\r\nurl=" << line << "\r\n" << line << "\r\n[urls]\r\n";
        for (int i = 0; i < 98; ++i)
            out << "feed" << i << "=" << line << "\r\n";
        out << "[" << line << "]\r\nk=v\r\n[generico]\r\nCL_riavvio=Restart\r\n";
    }
    ASSERT_GT(fs::file_size(path), 100u << 20);

    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("sito", "url", ""), line);
    EXPECT_EQ(ini.ReadSection("urls").size(), 98u);
    EXPECT_EQ(ini.ReadString(line, "k", ""), "v");

    // The same file as a language file.
    std::string restart;
    LanguagePass(path, LanguageMember { "Form1", { { &restart, "CL_riavvio", "built-in", "default" } }, {} });
    EXPECT_EQ(restart, "Restart");
}

TEST_F(IniLargeFiles, ManySectionsAndKeysReadInLinearTime)
{
    const std::string path = dir_.File("Quorva.ini");
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 200000; ++i)
            out << "[s" << i << "]\r\nk=" << i << "\r\n";
        out << "[urls]\r\n";
        for (int i = 0; i < 200000; ++i)
            out << "feed" << i << "=http://" << i << "/\r\n";
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S199999", "k", ""), "199999");
    const std::vector<std::string> keys = ini.ReadSection("urls");
    ASSERT_EQ(keys.size(), 200000u);
    EXPECT_EQ(keys.back(), "feed199999");
}

TEST_F(IniLargeFiles, NulBytesAndInvalidUtf8AreKeptAsTheyStand)
{
    const std::string path = dir_.File("Quorva.ini");
    const std::string strange = std::string("a\0b", 3) + "\xFF\xFE\xC3\x28\xED\xA0\x80\xF8";
    WriteBytes(path, std::string("\0\0\0\r\n[s", 7) + strange + "]\r\nk" + strange + "=" + strange + "\r\n");

    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("s" + strange, "k" + strange, ""), strange);
    ini.WriteString("s" + strange, "new", strange);
    EXPECT_EQ(
        ReadBytes(path), "[s" + strange + "]\r\nk" + strange + "=" + strange + "\r\nnew=" + strange + "\r\n");
}

} // namespace
