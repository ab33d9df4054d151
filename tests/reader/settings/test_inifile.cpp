/*
 * Checks TIniFile against real files, comparing exact bytes rather than only the values read back.
 * The usual path is to put bytes into a file in a fresh temporary folder, build a TIniFile on it,
 * call it, and then look at the returned value, the file's bytes or the folder's names. Tables of
 * cases cover reading, accepted writes and refused writes; single tests cover longer sequences,
 * failures and the replacement of the file. Building the object reads the file, and an accepted
 * change reaches the disk before the call returns, so a second object on the same path must agree
 * with the first. A change that fails must leave both the file and the object as they were.
 */
#include "file_bytes.h"
#include "file_size_limit.h"
#include "temp_dir.h"

#include "platform/errors.h"
#include "settings/inifile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::DirectoryNames;
using testing_support::WriteBytes;

// ---------------------------------------------------------------------------------
// Reading: what ReadString gives for a file's bytes.

struct ReadCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only characters
    // that GoogleTest allows there.
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> { };

TEST_P(IniReadTest, ReadsValueFromFileBytes)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    WriteBytes(path, c.file);
    const TIniFile ini(path);
    // The default is a text that no case stores, so a missing key can be told from a key with an
    // empty value.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "DEFAULT"), c.expected);
}

// The cases fix the order of the reading steps. A line is split at its first equals sign, so
// "k=a=b" gives "a=b". The value is then trimmed and loses at most one pair of equal quotes:
// spaces around a quoted " a b " go, those inside stay. A lone quote is no pair and is kept. Names
// match without regard to case for ASCII letters only, and a repeated key gives its first value.
INSTANTIATE_TEST_SUITE_P(Format, IniReadTest,
    ::testing::Values(
        ReadCase { "TrimsKeyAndValue", "[sito]\r\n  url =  http://x/  \r\n", "sito", "url", "http://x/" },
        ReadCase { "TrimsControlCharacters", "[s]\r\n\tk\x01=\x02 v \t\x1f\r\n", "s", "k", "v" },
        ReadCase { "SectionAndKeyIgnoreCase", "[SiTo]\r\nURL=a\r\n", "sito", "url", "a" },
        ReadCase { "OnlyAsciiLettersIgnoreCase", "[urls]\r\ncaff\xc3\xa8=x\r\n", "URLS", "CAFF\xc3\x88",
            "DEFAULT" },
        ReadCase { "SectionNameTrimmed", "  [ s ]  \r\nk=v\r\n", "s", "k", "v" },
        ReadCase { "SplitAtFirstEquals", "[s]\r\nk=a=b\r\n", "s", "k", "a=b" },
        ReadCase { "EmptyValueIsNotDefault", "[s]\r\nk=\r\n", "s", "k", "" },
        ReadCase { "DoubleQuotesRemoved", "[s]\r\nk=  \" a b \"  \r\n", "s", "k", " a b " },
        ReadCase { "ApostrophesRemoved", "[s]\r\nk='x'\r\n", "s", "k", "x" },
        ReadCase { "OnlyOnePairRemoved", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\"" },
        ReadCase { "MixedQuotesKept", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'" },
        ReadCase { "LoneQuoteKept", "[s]\r\nk=\"\r\n", "s", "k", "\"" },
        ReadCase { "EmptyQuotedValue", "[s]\r\nk=''\r\n", "s", "k", "" },
        ReadCase { "LfLineEnds", "[a]\nx=1\n[s]\nk=v\n", "s", "k", "v" },
        ReadCase { "CrLineEnds", "[a]\rx=1\r[s]\rk=v", "s", "k", "v" },
        ReadCase { "UnterminatedLastLine", "[s]\r\nk=v", "s", "k", "v" },
        ReadCase { "RepeatedSectionContinues", "[a]\nx=1\n[b]\ny=2\n[A]\nz=3\n", "a", "z", "3" },
        ReadCase { "RepeatedKeyFirstWins", "[s]\nk=1\nK=2\n", "s", "k", "1" },
        ReadCase {
            "Utf8Unchanged", "[urls]\r\nCaff\xc3\xa8=http://c/\r\n", "urls", "Caff\xc3\xa8", "http://c/" },
        ReadCase { "KeyBeforeFirstSectionIgnored", "k=v\r\n[s]\r\n", "s", "k", "DEFAULT" },
        ReadCase { "EmptyKeyIgnored", "[s]\r\n=v\r\n", "s", "", "DEFAULT" },
        ReadCase { "MissingKey", "[s]\r\nk=v\r\n", "s", "other", "DEFAULT" },
        ReadCase { "MissingSection", "[s]\r\nk=v\r\n", "t", "k", "DEFAULT" },
        ReadCase { "BracketWithoutCloseIsNoSection", "[s]\r\n[t\r\nk=v\r\n", "s", "k", "v" }),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------
// Writing: the file's bytes after one change.

struct WriteCase {
    const char* name;
    std::optional<std::string> before; // empty: no file
    // A function rather than a key and value, so that one table can cover string writes, float
    // writes and deletions.
    std::function<void(TIniFile&)> change;
    std::string after;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> { };

TEST_P(IniWriteTest, WritesWholeFile)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    // Without a value no file is made at all, which is a different start from an empty file.
    if (c.before) {
        WriteBytes(path, *c.before);
    }
    TIniFile ini(path);
    c.change(ini);
    EXPECT_EQ(ReadBytes(path), c.after);
    // The folder must hold the settings file alone: no helper file may be left behind by the
    // write.
    EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string> { "Quorva.ini" });
}

// A write puts out the whole file in one form: CR LF line ends, no spaces around the equals sign,
// one blank line between sections, and no comments or stray lines. In the junk case "x = 1 "
// becomes "x=1", while "=2" has no key and is dropped, leaving "[b]" alone. A new value goes out
// exactly as given, even with outer spaces, and an untouched one keeps its quotes. Deleting a
// missing key writes nothing, which is why that case keeps its bare LF line ends.
INSTANTIATE_TEST_SUITE_P(Format, IniWriteTest,
    ::testing::Values(
        WriteCase { "FirstWriteCreatesFile", std::nullopt,
            [](TIniFile& f) { f.WriteString("sito", "url", "http://a/"); }, "[sito]\r\nurl=http://a/\r\n" },
        WriteCase { "NewSectionAtEnd", "[a]\r\nx=1\r\n", [](TIniFile& f) { f.WriteString("b", "y", "2"); },
            "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n" },
        WriteCase { "NewKeyAtEndOfItsSection", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n",
            [](TIniFile& f) { f.WriteString("A", "z", "3"); }, "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n" },
        WriteCase { "ChangedKeyKeepsPlaceAndSpelling", "[a]\r\nX=1\r\ny=2\r\n",
            [](TIniFile& f) { f.WriteString("a", "x", "9"); }, "[a]\r\nX=9\r\ny=2\r\n" },
        WriteCase { "NewKeyIsTrimmed", "[a]\r\n", [](TIniFile& f) { f.WriteString(" a ", "  k ", "v"); },
            "[a]\r\nk=v\r\n" },
        WriteCase { "ValueWrittenAsGiven", std::nullopt,
            [](TIniFile& f) { f.WriteString("a", "k", "  'q' "); }, "[a]\r\nk=  'q' \r\n" },
        WriteCase { "UntouchedQuotedValueKept", "[a]\nq=\"x\"\n",
            [](TIniFile& f) { f.WriteString("a", "k", "v"); }, "[a]\r\nq=\"x\"\r\nk=v\r\n" },
        WriteCase { "LineEndsAndJunkNormalised", "junk\n[a]\n;note\nx = 1 \n\n\n[b]\r=2\r",
            [](TIniFile& f) { f.WriteString("a", "y", "2"); }, "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\n" },
        WriteCase { "EmptySectionIsNameLineAlone", "[e]\n[a]\nx=1\n",
            [](TIniFile& f) { f.WriteString("a", "y", "2"); }, "[e]\r\n\r\n[a]\r\nx=1\r\ny=2\r\n" },
        WriteCase { "RepeatedSectionsMerged", "[a]\nx=1\n[b]\ny=2\n[A]\nz=3\n",
            [](TIniFile& f) { f.WriteString("b", "y", "5"); }, "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=5\r\n" },
        // A key beginning with "[" is an entry like any other when its line cannot read
        // as a section's name line.
        WriteCase { "KeyBeginningWithBracket", "[urls]\r\n",
            [](TIniFile& f) {
                // The line starts with a bracket but does not end with one, so it cannot be taken
                // for a section name.
                f.WriteString("urls", "[EN] BBC News", "http://feeds.bbci.co.uk/news/rss.xml");
                // The key's leading space is trimmed away, and the line "[x]=v" ends in "v".
                f.WriteString("urls", " [x]", "v");
                // With an empty value the line is "[y]=", whose last character is the equals sign
                // and not the bracket.
                f.WriteString("urls", "[y]", "");
                // The closing bracket comes from the value, but the "x" after it keeps "[z=] x" an
                // entry.
                f.WriteString("urls", "[z", "] x");
            },
            "[urls]\r\n[EN] BBC News=http://feeds.bbci.co.uk/news/rss.xml\r\n[x]=v\r\n[y]=\r\n[z=] x\r\n" },
        WriteCase { "FloatInDeviceFormat", "[sito]\r\nurl=u\r\n",
            [](TIniFile& f) { f.WriteFloat("sito", "costo", 0.25); }, "[sito]\r\nurl=u\r\ncosto=0.25\r\n" },
        WriteCase { "DeleteKeyInPlace", "[a]\r\nx=1\r\ny=2\r\nz=3\r\n",
            [](TIniFile& f) { f.DeleteKey("a", "Y"); }, "[a]\r\nx=1\r\nz=3\r\n" },
        WriteCase { "DeleteLastKeyRemovesSection", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n\r\n[c]\r\nw=0\r\n",
            [](TIniFile& f) { f.DeleteKey("B", "y"); }, "[a]\r\nx=1\r\n\r\n[c]\r\nw=0\r\n" },
        WriteCase { "DeleteOnlyKeyEmptiesFile", "[urls]\r\nfeed=http://f/\r\n",
            [](TIniFile& f) { f.DeleteKey("urls", "feed"); }, "" },
        WriteCase { "DeleteRepeatedKeyRemovesAll", "[a]\r\nk=1\r\nx=2\r\nK=3\r\n",
            [](TIniFile& f) { f.DeleteKey("a", "k"); }, "[a]\r\nx=2\r\n" },
        WriteCase { "DeleteMissingKeyChangesNothing", "[a]\nx=1\n",
            [](TIniFile& f) { f.DeleteKey("a", "nope"); }, "[a]\nx=1\n" }),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------

TEST(IniFile, MissingFileReadsAsEmptyAndIsNotCreated)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    const TIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    EXPECT_EQ(ini.ReadString("sito", "language", "ITA"), "ITA");
    // A missing file is no error: every query gives its default, false or an empty list.
    EXPECT_EQ(ini.ReadFloat("sito", "costo", 0.0), 0.0);
    EXPECT_FALSE(ini.SectionExists("urls"));
    EXPECT_FALSE(ini.ValueExists("sito", "url"));
    EXPECT_TRUE(ini.ReadSection("urls").empty());
    // Checked after the queries, so neither building the object nor reading through it may create
    // the file.
    EXPECT_FALSE(fs::exists(path));
}

TEST(IniFile, SectionQueriesIgnoreCaseAndKeepFileOrder)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    // Holds a key repeated in another case and a section without keys, for the checks on
    // duplicates and on existence.
    WriteBytes(path, "[urls]\r\nZeta=z\r\nalpha=a\r\nZETA=again\r\n[empty]\r\n");
    const TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("URLS"));
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.ValueExists("Urls", "ALPHA"));
    EXPECT_FALSE(ini.ValueExists("urls", "beta"));
    // The order is that of the file, not alphabetical, and the repeated "ZETA" is left out in
    // favour of the first spelling.
    EXPECT_EQ(ini.ReadSection("urls"), (std::vector<std::string> { "Zeta", "alpha" }));
    EXPECT_TRUE(ini.ReadSection("empty").empty());
    EXPECT_TRUE(ini.ReadSection("missing").empty());
}

TEST(IniFile, ObjectSeesItsOwnWritesAsANewObjectWould)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    TIniFile ini(path);
    // The value has outer spaces and apostrophes that are written as given but removed on reading.
    // The writing object must return the same stripped text as one that parsed the file, not the
    // raw text it was handed.
    ini.WriteString("urls", "Feed", "  'http://f/'  ");
    EXPECT_EQ(ini.ReadString("urls", "feed", ""), "http://f/");
    EXPECT_EQ(TIniFile(path).ReadString("urls", "feed", ""), "http://f/");

    // This was the section's only key, so the section goes too, both in the object and on disk.
    ini.DeleteKey("urls", "FEED");
    EXPECT_FALSE(ini.SectionExists("urls"));
    EXPECT_FALSE(TIniFile(path).SectionExists("urls"));
}

TEST(IniFile, KeysBeginningWithBracketReadBackAsWritten)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    const struct {
        const char* key;
        const char* value;
    } entries[] = { { "[EN] BBC News", "http://feeds.bbci.co.uk/news/rss.xml" }, { "[x]", "http://x/" },
        { "[", "v" }, { "[z", "] x" } };
    // Each write uses a new object, which must first parse the lines written before it. If one of
    // those lines read as a section name, the keys after it would land in the wrong section.
    for (const auto& e : entries) {
        TIniFile(path).WriteString("urls", e.key, e.value);
    }
    const TIniFile ini(path);
    // All four keys must be in one section and in the order written. The key "[" gives the line
    // "[=v", which has no closing bracket.
    EXPECT_EQ(ini.ReadSection("urls"), (std::vector<std::string> { "[EN] BBC News", "[x]", "[", "[z" }));
    for (const auto& e : entries) {
        EXPECT_EQ(ini.ReadString("urls", e.key, "DEFAULT"), e.value) << e.key;
    }
    // The text between the brackets of "[EN] BBC News" must not have become a section of its own.
    EXPECT_EQ(ini.ReadSection("EN").size(), 0u);
}

// The settings file that the build and the install put beside the program.
const std::string kStartingSettings = QUORVA_STARTING_SETTINGS;

TEST(IniFile, TheStartingSettingsFileHoldsTheDefaultsAndAnEmptyFeedList)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    const std::string start = ReadBytes(kStartingSettings);
    // Works on a copy, so the rewrites below do not touch the file that is shipped.
    WriteBytes(path, start);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadSection("sito"), (std::vector<std::string> { "url", "costo", "language" }));
    EXPECT_EQ(ini.ReadString("sito", "url", "DEFAULT"), "");
    // The default of -1 tells a stored zero from a missing or unreadable number.
    EXPECT_EQ(ini.ReadFloat("sito", "costo", -1), 0.0);
    EXPECT_EQ(ini.ReadString("sito", "language", "DEFAULT"), "ITA");
    EXPECT_TRUE(ini.SectionExists("urls"));
    EXPECT_TRUE(ini.ReadSection("urls").empty());

    // It is written as the settings object writes: a rewrite gives the same bytes.
    ini.WriteString("sito", "url", "http://svc/");
    // Setting the value and then emptying it again makes the object write out the whole file while
    // the content ends where it began. Any difference in spacing, order or line ends would then
    // show up in the byte comparison.
    ini.WriteString("sito", "url", "");
    ini.WriteFloat("sito", "costo", 0);
    EXPECT_EQ(ReadBytes(path), start);
}

// An empty section, as the starting settings file holds "urls", exists and stays in
// the file through every rewrite until a last key written into it is deleted.
TEST(IniFile, EmptySectionFromTheFileLivesUntilItsLastKeyIsDeleted)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    WriteBytes(path, "[sito]\r\nurl=\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("urls"));
    EXPECT_TRUE(ini.ReadSection("urls").empty());

    // The steps run in order on one object, and each expected text builds on the step before it,
    // so they cannot be reordered or tried singly. The fourth step, which deletes a key that is
    // not there, must not be mistaken for emptying the section.
    const struct {
        const char* what;
        std::function<void(TIniFile&)> change;
        std::string after;
    } steps[] = {
        { "a write to another section", [](TIniFile& f) { f.WriteString("sito", "url", "http://svc/"); },
            "[sito]\r\nurl=http://svc/\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n" },
        { "a new section after it", [](TIniFile& f) { f.WriteString("extra", "k", "v"); },
            "[sito]\r\nurl=http://svc/\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n\r\n[extra]\r\nk=v\r\n" },
        { "the last key of another section deleted", [](TIniFile& f) { f.DeleteKey("extra", "k"); },
            "[sito]\r\nurl=http://svc/\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n" },
        { "a missing key of it deleted", [](TIniFile& f) { f.DeleteKey("urls", "nothing"); },
            "[sito]\r\nurl=http://svc/\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n" },
        { "a feed written into it", [](TIniFile& f) { f.WriteString("urls", "Feed", "http://f/"); },
            "[sito]\r\nurl=http://svc/\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\nFeed=http://f/\r\n" },
        { "its last key deleted", [](TIniFile& f) { f.DeleteKey("urls", "feed"); },
            "[sito]\r\nurl=http://svc/\r\ncosto=0\r\nlanguage=ITA\r\n" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(ini);
        EXPECT_EQ(ReadBytes(path), step.after);
        // A fresh object knows only what is on disk, so this catches an object whose own view has
        // drifted from the file.
        EXPECT_EQ(TIniFile(path).SectionExists("urls"), ini.SectionExists("urls"));
    }
    // After the last step the section is gone, although it was allowed to be empty before: only
    // deleting its last key removes it.
    EXPECT_FALSE(ini.SectionExists("urls"));
}

TEST(IniFile, ReadFloatInDeviceFormatOrDefault)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    // Quotes and outer spaces are removed before the number is read, and an exponent is accepted,
    // so "-1E-2" gives -0.01. A decimal comma, trailing letters and an empty value each make the
    // whole text unusable: "12kB" gives the default and not 12.
    WriteBytes(path, "[sito]\r\na=0.25\r\nb= 2 \r\nc='3.5'\r\nd=1,5\r\ne=12kB\r\nf=\r\ng=-1E-2\r\n");
    const TIniFile ini(path);
    const struct {
        const char* key;
        double expected;
    } cases[] = { { "a", 0.25 }, { "b", 2.0 }, { "c", 3.5 }, { "d", -7.0 }, { "e", -7.0 }, { "f", -7.0 },
        { "g", -0.01 }, { "missing", -7.0 } };
    for (const auto& c : cases) {
        // The default -7 is no stored value, so a fallback cannot pass for a number that was read.
        EXPECT_DOUBLE_EQ(ini.ReadFloat("sito", c.key, -7.0), c.expected) << c.key;
    }
}

TEST(IniFile, FloatRoundTrips)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    // 0.1 has no exact binary form, so the byte check makes sure the file gets the short text and
    // not a long run of digits.
    TIniFile(path).WriteFloat("sito", "costo", 0.1);
    EXPECT_EQ(ReadBytes(path), "[sito]\r\ncosto=0.1\r\n");
    EXPECT_DOUBLE_EQ(TIniFile(path).ReadFloat("sito", "costo", 0), 0.1);
}

TEST(IniFile, DirectoryAtPathFailsToOpen)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    // Something exists at the path but cannot be read as a file. Unlike a missing file, this must
    // raise, and already in the constructor.
    fs::create_directory(path);
    EXPECT_THROW(TIniFile { path }, platform::EInOutError);
}

TEST(IniFile, UnreadableFileFailsToOpen)
{
    // Root can read the file whatever its permission bits say, so the expected failure would not
    // come.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root from reading";
    }
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    WriteBytes(path, "[s]\r\nk=v\r\n");
    // Removing the file later needs rights on its folder, not on the file, so this does not stand
    // in the way of cleaning up.
    fs::permissions(path, fs::perms::none);
    EXPECT_THROW(TIniFile { path }, platform::EInOutError);
}

// ---------------------------------------------------------------------------------
// Refused writes: nothing may change, neither the file nor the object.

struct RefusedCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
};

class IniRefusedWriteTest : public ::testing::TestWithParam<RefusedCase> { };

TEST_P(IniRefusedWriteTest, FailsAndChangesNothing)
{
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    // The bare LF line ends are deliberate: a rewrite, even with the same content, would turn them
    // into CR LF and fail the comparison of bytes below.
    const std::string before = "[urls]\nold=http://o/\n";
    WriteBytes(path, before);
    TIniFile ini(path);

    try {
        ini.WriteString(c.section, c.key, c.value);
        FAIL() << "the write was not refused";
    } catch (const platform::EInOutError& e) {
        // The message must name the settings file, so that a user can tell which file the error is
        // about.
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string> { "Quorva.ini" });
    // The object's own content is checked as well as the file, since a refused entry kept in
    // memory would go out with the next accepted write.
    EXPECT_EQ(ini.ReadSection("urls"), std::vector<std::string> { "old" });
    EXPECT_EQ(ini.ReadSection("new").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Format, IniRefusedWriteTest,
    ::testing::Values(RefusedCase { "LfInValue", "urls", "k", "http://a/\n[evil]" },
        RefusedCase { "CrInValue", "urls", "k", "a\rb" },
        RefusedCase { "CrLfInValue", "new", "k", "a\r\nb=c" },
        RefusedCase { "LineBreakInKey", "urls", "a\nb", "v" },
        RefusedCase { "EqualsInKey", "urls", "a=b", "v" },
        // "key=value" read back as a section's name line: "[a=b]" is section "a=b".
        RefusedCase { "LineReadsAsSection", "urls", "[a", "b]" },
        RefusedCase { "BracketedKeyAndValueEndingInBracket", "new", "  [x]", "http://x/]" },
        RefusedCase { "LineReadsAsSectionAfterTrim", "urls", "[x", "v] \t" },
        RefusedCase { "BracketKeyWithEmptyBracketValue", "urls", "[", "]" },
        RefusedCase { "EmptyKey", "urls", "", "v" }, RefusedCase { "BlankKey", "urls", " \t ", "v" },
        RefusedCase { "LineBreakInSection", "new\n[urls]", "k", "v" }),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------
// The replacement of the file.

TEST(IniFile, FailedWriteLeavesOldFileWhole)
{
    // A new key, a changed key and a new section: a write that fails undoes each.
    struct Case {
        const char* section;
        const char* key;
    };
    // "OLD" differs from the stored key only in case, so it is the changed key of the three.
    for (const Case& c : { Case { "urls", "new" }, Case { "urls", "OLD" }, Case { "sito", "url" } }) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        TempDir dir;
        const std::string path = dir.File("Quorva.ini");
        const std::string before = "[urls]\r\nold=http://o/\r\n";
        WriteBytes(path, before);
        TIniFile ini(path);

        // A file-size limit makes the write fail like a full disk would.
        bool failed = false;
        {
            // The limit object lives only for this block, so it covers the failing write and not
            // the later one. The 200-character value alone is well past 64.
            const testing_support::FileSizeLimit limit(64);
            try {
                ini.WriteString(c.section, c.key, std::string(200, 'x'));
            } catch (const platform::EInOutError&) {
                // Only noted here and checked after the block, once the limit object is gone.
                failed = true;
            }
        }

        EXPECT_TRUE(failed);
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string> { "Quorva.ini" });
        // These three checks run for every case, so together they show that no added key, added
        // section or changed value stayed in the object.
        EXPECT_FALSE(ini.ValueExists("urls", "new"));
        EXPECT_FALSE(ini.SectionExists("sito"));
        EXPECT_EQ(ini.ReadString("urls", "old", ""), "http://o/");

        // The object is still usable and writes from its unchanged content.
        ini.WriteString("urls", "next", "http://n/");
        // Holds the old entry and the new one, with nothing of the failed write in between.
        EXPECT_EQ(ReadBytes(path), "[urls]\r\nold=http://o/\r\nnext=http://n/\r\n");
    }
}

TEST(IniFile, WriteIntoMissingFolderFails)
{
    TempDir dir;
    const std::string path = dir.File("missing/Quorva.ini");
    TIniFile ini(path);
    // Building the object succeeded, since a file that is not there reads as empty. Only the write
    // fails, because it does not create the folder.
    EXPECT_THROW(ini.WriteString("s", "k", "v"), platform::EInOutError);
    EXPECT_FALSE(ini.SectionExists("s"));
}

TEST(IniFile, ReplacementKeepsPermissionsAndReplacesTheFile)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    WriteBytes(path, "[s]\r\nk=1\r\n");
    ::chmod(path.c_str(), 0600);
    struct stat beforeStat { };
    ASSERT_EQ(::stat(path.c_str(), &beforeStat), 0);

    // A reader holding the old file keeps seeing the old text whole.
    std::ifstream oldReader(path, std::ios::binary);
    TIniFile(path).WriteString("s", "k", "2");

    struct stat afterStat { };
    ASSERT_EQ(::stat(path.c_str(), &afterStat), 0);
    // The mask drops the file-type bits, leaving the permission bits. 0600 differs from the 0644
    // of a newly created file, so the old mode must have been carried over.
    EXPECT_EQ(afterStat.st_mode & 07777, 0600u);
    // Another inode number means that a new file took the old one's place instead of being
    // overwritten. The comparison is reliable because the open reader keeps the old inode in use,
    // so its number cannot be given out again.
    EXPECT_NE(afterStat.st_ino, beforeStat.st_ino);
    // The stream was opened before the write and still refers to the old file, so it must give the
    // complete old text and not a mixture.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(oldReader), {}), "[s]\r\nk=1\r\n");
    EXPECT_EQ(ReadBytes(path), "[s]\r\nk=2\r\n");
}

TEST(IniFile, NewFileIsReadableByAll)
{
    TempDir dir;
    const std::string path = dir.File("Quorva.ini");
    TIniFile(path).WriteString("s", "k", "v");
    struct stat status { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The exact comparison demands read access for everyone and also rules out write access for
    // group and others.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

} // namespace
