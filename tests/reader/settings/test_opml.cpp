// The OPML import: which outlines become feeds, in which order, what the count says,
// and what a file that is missing, broken or hostile leaves behind.

#include "file_bytes.h"
#include "temp_dir.h"

#include "platform/errors.h"
#include "platform/xmldoc.h"
#include "settings/inifile.h"
#include "settings/opml.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Names = std::vector<std::string>;

const std::string kFixtures = QUORVA_SETTINGS_FIXTURES;
constexpr int32_t kUntouched = 12345;

// One import, with what it reported and what the lists were given.
struct ImportRun {
    std::string result;
    int32_t count = kUntouched;
    std::optional<Names> refilled;
};

ImportRun Import(const std::string& opml, const std::string& settings)
{
    ImportRun run;
    run.result = ImportOpmlFeeds(opml, settings, run.count, [&](const Names& names) {
        EXPECT_FALSE(run.refilled.has_value()) << "the lists are refilled once";
        run.refilled = names;
    });
    return run;
}

struct Feed {
    std::string name;
    std::string url;
};

struct ImportCase {
    const char* fixture;
    std::string settingsBefore; // empty: no settings file
    int32_t count;
    std::vector<Feed> feeds; // section "urls" afterwards, in file order
};

void PrintTo(const ImportCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class OpmlImport : public ::testing::TestWithParam<ImportCase> { };

TEST_P(OpmlImport, AddsTheNewFeedOutlinesInDocumentOrder)
{
    const ImportCase& c = GetParam();
    TempDir dir;
    const std::string settings = dir.File("Quorva.ini");
    if (!c.settingsBefore.empty())
        WriteBytes(settings, c.settingsBefore);

    const ImportRun run = Import(kFixtures + "/" + c.fixture, settings);

    EXPECT_EQ(run.result, "");
    EXPECT_EQ(run.count, c.count);
    const TIniFile after(settings);
    Names names;
    for (const Feed& feed : c.feeds) {
        names.push_back(feed.name);
        EXPECT_EQ(after.ReadString("urls", feed.name, "<missing>"), feed.url) << feed.name;
    }
    EXPECT_EQ(after.ReadSection("urls"), names);
    ASSERT_TRUE(run.refilled.has_value());
    EXPECT_EQ(*run.refilled, names);
    EXPECT_EQ(after.ReadString("sito", "url", "<none>"), c.settingsBefore.empty() ? "<none>" : "http://svc/")
        << "other sections stay";
}

const std::string kStored = "[sito]\r\nurl=http://svc/\r\n\r\n[urls]\r\nstored=http://stored.example/rss\r\n";

const ImportCase kImports[] = {
    // Category outlines are walked into; feeds nested in a feed outline count too.
    { "categories.opml", "", 3,
        { { "Alpha", "http://alpha.example/rss" }, { "Beta", "http://beta.example/rss" },
            { "Gamma", "http://gamma.example/rss" } } },
    // Only type "rss" exactly, with a text and an xmlUrl, names and case as written.
    { "types.opml", "", 1, { { "Kept", "http://kept.example/rss" } } },
    // The first of two names wins (ASCII case ignored), a stored name keeps its URL,
    // and one URL may serve two names.
    { "same_name.opml", kStored, 3,
        { { "stored", "http://stored.example/rss" }, { "Twice", "http://first.example/rss" },
            { "SHARED A", "http://same.example/rss" }, { "Shared B", "http://same.example/rss" } } },
    // Nothing acceptable: the count is 0 and the lists are still refilled.
    { "none.opml", kStored, 0, { { "stored", "http://stored.example/rss" } } },
    // Names and URLs are stored as UTF-8, entities and references decoded.
    { "names.opml", "", 5,
        { { "Caf\u00e9 & Societ\u00e0", "http://caffe.example/rss?a=1&b=2" },
            { "\u041d\u043e\u0432\u043e\u0441\u0442\u0438", "http://novosti.example/rss" },
            { "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u03bd\u03ad\u03b1",
                "http://nea.example/rss" },
            { "\u30cb\u30e5\u30fc\u30b9", "http://nyusu.example/rss" },
            { "\U0001F4F0 Daily", "http://daily.example/rss" } } },
    // A document in the device's code page gives UTF-8 names.
    { "cp1252.opml", "", 1, { { "Citt\u00e0 \u20ac", "http://citta.example/rss" } } },
    // Names the settings file cannot hold, and line breaks, are skipped one by one.
    { "unstorable.opml", "", 2,
        { { "Padded", "http://padded.example/rss" }, { "After", "http://after.example/rss" } } },
    // A name may begin with "[" unless its line would read back as a section's name
    // line: "[a" with "b]" would be section "a=b".
    { "brackets.opml", "", 3,
        { { "[EN] BBC News", "http://feeds.bbci.co.uk/news/rss.xml" },
            { "[section]", "http://section.example/rss" }, { "[IT] Notizie", "http://notizie.example/rss" } } },
    // The root is never taken, even named outline; names are compared as written.
    { "root_outline.opml", "", 1, { { "Child", "http://child.example/rss" } } },
};

INSTANTIATE_TEST_SUITE_P(Fixtures, OpmlImport, ::testing::ValuesIn(kImports),
    [](const ::testing::TestParamInfo<ImportCase>& info) {
        std::string name = info.param.fixture;
        name = name.substr(0, name.find('.'));
        return name;
    });

TEST(OpmlImportOutcome, EachFeedIsWrittenByItself)
{
    // A write replaces the whole file; the import ends with the file that its last
    // write left, in the settings file's own layout.
    TempDir dir;
    const std::string settings = dir.File("Quorva.ini");
    WriteBytes(settings, "[sito]\r\nurl=http://svc/\r\n");
    const ImportRun run = Import(kFixtures + "/categories.opml", settings);
    EXPECT_EQ(run.count, 3);
    EXPECT_EQ(ReadBytes(settings),
        "[sito]\r\nurl=http://svc/\r\n\r\n[urls]\r\nAlpha=http://alpha.example/rss\r\n"
        "Beta=http://beta.example/rss\r\nGamma=http://gamma.example/rss\r\n");
    EXPECT_EQ(fs::directory_iterator(dir.Path())->path().filename(), "Quorva.ini") << "no file left behind";
}

struct FailureCase {
    const char* fixture;
    const char* message; // a part of the raised message
};

TEST(OpmlImportOutcome, ADocumentThatCannotBeReadRaisesAndWritesNothing)
{
    for (const FailureCase& c : {
             FailureCase { "broken.opml", "broken.opml(5," },
             FailureCase { "empty.opml", "empty.opml(" },
             FailureCase { "external_entity.opml", "declares an entity" },
             FailureCase { "billion_laughs.opml", "declares an entity" },
         }) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const std::string settings = dir.File("Quorva.ini");
        WriteBytes(settings, kStored);
        int32_t count = kUntouched;
        bool refilled = false;
        try {
            ImportOpmlFeeds(
                kFixtures + "/" + c.fixture, settings, count, [&](const Names&) { refilled = true; });
            ADD_FAILURE() << "no error raised";
        } catch (const platform::EXMLReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(count, kUntouched);
        EXPECT_FALSE(refilled);
        EXPECT_EQ(ReadBytes(settings), kStored);
    }
}

TEST(OpmlImportOutcome, APipeWithoutWriterIsAnEmptyDocument)
{
    TempDir dir;
    const std::string pipe = dir.File("feeds.opml");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    int32_t count = kUntouched;
    EXPECT_THROW(
        ImportOpmlFeeds(pipe, dir.File("Quorva.ini"), count, [](const Names&) {}), platform::EXMLReadError);
    EXPECT_EQ(count, kUntouched);
}

TEST(OpmlImportOutcome, AMissingFileChangesNothing)
{
    TempDir dir;
    const std::string settings = dir.File("Quorva.ini");
    WriteBytes(settings, kStored);
    fs::create_directory(dir.File("folder.opml"));
    for (const std::string& missing : { dir.File("missing.opml"), dir.File("folder.opml") }) {
        const ImportRun run = Import(missing, settings);
        EXPECT_EQ(run.result, kOpmlFileNotFound) << missing;
        EXPECT_EQ(run.count, kUntouched);
        EXPECT_FALSE(run.refilled.has_value());
    }
    EXPECT_EQ(ReadBytes(settings), kStored);
}

TEST(OpmlImportOutcome, WritesThatFailAreSkippedOneByOne)
{
    // The settings file's folder does not exist: it reads as empty, and every write
    // fails. The import goes through all outlines and counts none.
    TempDir dir;
    const ImportRun run = Import(kFixtures + "/categories.opml", dir.File("gone/Quorva.ini"));
    EXPECT_EQ(run.result, "");
    EXPECT_EQ(run.count, 0);
    ASSERT_TRUE(run.refilled.has_value());
    EXPECT_TRUE(run.refilled->empty());
}

TEST(OpmlImportOutcome, ASettingsFileThatCannotBeReadRaises)
{
    TempDir dir;
    fs::create_directory(dir.File("Quorva.ini"));
    int32_t count = kUntouched;
    EXPECT_THROW(
        ImportOpmlFeeds(kFixtures + "/categories.opml", dir.File("Quorva.ini"), count, [](const Names&) {}),
        platform::EInOutError);
    EXPECT_EQ(count, kUntouched);
}

} // namespace
