// The language pass: when a language file applies, what it replaces, the defaults of
// missing keys, the walk over the components, and a file that cannot be read; and the
// completeness of the language file we ship.

#include "file_bytes.h"
#include "temp_dir.h"
#include "unreadable_file.h"

#include "platform/errors.h"
#include "settings/inifile.h"
#include "settings/language.h"
#include "settings/paths.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::TempDir;

// What a pass can change, and the order in which it looked at the captions.
struct FormState {
    // A text starts with a value that no case expects, so one the pass never assigns shows up as
    // "stale" and cannot be taken for a built-in text or a default.
    std::string restart = "stale";
    std::string prompt = "stale";
    std::string plain = "stale";
    // Captions as the form stores them before the pass. The two empty ones have keys in kFullFile,
    // and the cases expect them to stay empty all the same.
    std::map<std::string, std::string> captions = {
        { "Label1", "Leggi RSS" },
        { "Label4", "" }, // an empty label
        { "MenuItem2", "Leggi RSS" },
        { "MenuItem13", "" },
    };
    // Filled by the getters that Captioned makes, one entry for each call, so it shows repeated
    // reads as well as the order.
    std::vector<std::string> lookedAt;
};

// Both functions hold a reference to the state, which therefore has to outlive the component; the
// name is copied into them. Lookups go through at(), so a name that the captions lack throws
// instead of adding an entry.
LanguageComponent Captioned(FormState& state, const std::string& name, LanguageComponent::Kind kind)
{
    return LanguageComponent { name, kind,
        [&state, name] {
            state.lookedAt.push_back(name);
            return state.captions.at(name);
        },
        [&state, name](const std::string& caption) { state.captions.at(name) = caption; } };
}

// The member points into the state, so the state must stay in place until the pass is over. Each
// text row ends with the built-in text, set when no language file applies, and the default, set
// when the file lacks the key: "R" against "R ". Image1 has neither getter nor setter although
// kFullFile holds a key for it, so the pass must leave it alone.
LanguageMember MemberOver(FormState& state, bool menuItems)
{
    using Kind = LanguageComponent::Kind;
    return LanguageMember {
        "Form1",
        {
            { &state.restart, "CL_riavvio", "R", "R " },
            { &state.plain, "CLnoXml", "N", "N" },
            { &state.prompt, "CL_newserverurl", "P", " P" },
        },
        {
            LanguageComponent { "Image1", Kind::Control, {}, {} },
            Captioned(state, "Label1", Kind::Control),
            Captioned(state, "Label4", Kind::Control),
            Captioned(state, "MenuItem2", Kind::MenuItem),
            Captioned(state, "MenuItem13", Kind::MenuItem),
        },
        menuItems,
    };
}

using testing_support::ReadBytes;
using testing_support::WriteBytes;

// A file with every key the member looks up.
const char* const kFullFile
    = "[generico]\r\nCL_riavvio=Restart\r\nCLnoXml=No xml\r\nCL_newserverurl=new url\r\n"
      "\r\n[Form1]\r\nLabel1=Read\r\nLabel4=Empty\r\nMenuItem2=Read feeds\r\n"
      "MenuItem13=Thirteen\r\nImage1=Picture\r\n";

// One row: the language value, the file made for it, the switch for menu items, and then the three
// texts and four captions expected after the pass.
struct PassCase {
    const char* name;
    const char* value; // the language value; "$DIR/" stands for the test's folder
    const char* fileName; // a file made in the folder, or nullptr
    const char* content;
    bool menuItems;
    const char* restart;
    const char* plain;
    const char* prompt;
    const char* label1;
    const char* label4;
    const char* menuItem2;
    const char* menuItem13;
};

// A missing key and an empty one differ: "CL_riavvio=" empties the text, while the absent
// CL_newserverurl gives the default " P". Blanks around a value go first and then one pair of
// quotes, so "  ' Read '  " becomes " Read " with its inner blanks, and a quote without its
// partner stays, as in "\"Read".
const PassCase kPassCases[] = {
    // No language file: built-in texts and stored captions.
    { "ITA, even with a file of that name", "ITA", "ITA", kFullFile, true, "R", "N", "P", "Leggi RSS", "",
        "Leggi RSS", "" },
    { "itA names a file", "itA", "itA", kFullFile, true, "Restart", "No xml", "new url", "Read", "",
        "Read feeds", "" },
    { "itA names no file", "itA", nullptr, "", true, "R", "N", "P", "Leggi RSS", "", "Leggi RSS", "" },
    { "empty", "", nullptr, "", true, "R", "N", "P", "Leggi RSS", "", "Leggi RSS", "" },
    { "missing file", "$DIR/English.lng", nullptr, "", true, "R", "N", "P", "Leggi RSS", "", "Leggi RSS",
        "" },
    { "a folder", "$DIR/", nullptr, "", true, "R", "N", "P", "Leggi RSS", "", "Leggi RSS", "" },
    // A language file.
    { "every key", "$DIR/English.lng", "English.lng", kFullFile, true, "Restart", "No xml", "new url", "Read",
        "", "Read feeds", "" },
    { "menu items not translated", "$DIR/English.lng", "English.lng", kFullFile, false, "Restart", "No xml",
        "new url", "Read", "", "Leggi RSS", "" },
    { "only generico", "$DIR/English.lng", "English.lng",
        "[generico]\nCL_riavvio=Restart\nCLnoXml=No xml\n"
        "CL_newserverurl=new url\n",
        true, "Restart", "No xml", "new url", "Leggi RSS", "", "Leggi RSS", "" },
    { "missing keys give the defaults, two with a blank", "$DIR/English.lng", "English.lng", "[Form1]\n",
        true, "R ", "N", " P", "Leggi RSS", "", "Leggi RSS", "" },
    { "empty values empty the texts", "$DIR/English.lng", "English.lng",
        "[generico]\nCL_riavvio=\nCLnoXml=\n[Form1]\nLabel1=\nMenuItem2=\"\"\n", true, "", "", " P", "", "",
        "", "" },
    { "names in another letter case, first one counts", "$DIR/English.lng", "English.lng",
        "[GENERICO]\ncl_RIAVVIO=first\nCL_riavvio=second\n[form1]\nlabel1=first\nLABEL1=second\n", true,
        "first", "N", " P", "first", "", "Leggi RSS", "" },
    { "another form's section", "$DIR/English.lng", "English.lng", "[Form2]\nLabel1=Other\n", true, "R ", "N",
        " P", "Leggi RSS", "", "Leggi RSS", "" },
    { "values trimmed and unquoted", "$DIR/English.lng", "English.lng",
        "[Form1]\n  Label1 =  ' Read '  \nMenuItem2=\"Read\n", true, "R ", "N", " P", " Read ", "", "\"Read",
        "" },
};

class LanguagePassTest : public ::testing::TestWithParam<PassCase> { };

// Runs one row on a fresh state, with the test's folder as working folder during the pass.
TEST_P(LanguagePassTest, SetsTextsAndCaptions)
{
    const PassCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // A value such as "itA" names no folder, so its file is found only when the working folder is
    // the one that holds it.
    std::filesystem::current_path(dir.Path());
    if (c.fileName)
        WriteBytes(dir.File(c.fileName), c.content);
    std::string value = c.value;
    // The five characters of "$DIR/" give way to the real folder and a slash: "$DIR/English.lng"
    // becomes the file's full path, and "$DIR/" alone the folder itself.
    if (value.starts_with("$DIR/"))
        value = dir.Path().string() + "/" + value.substr(5);

    FormState state;
    LanguagePass(value, MemberOver(state, c.menuItems));
    // The working folder belongs to the whole process, so it is put back before the checks.
    std::filesystem::current_path(before);

    EXPECT_EQ(state.restart, c.restart);
    EXPECT_EQ(state.plain, c.plain);
    EXPECT_EQ(state.prompt, c.prompt);
    EXPECT_EQ(state.captions.at("Label1"), c.label1);
    EXPECT_EQ(state.captions.at("Label4"), c.label4);
    EXPECT_EQ(state.captions.at("MenuItem2"), c.menuItem2);
    EXPECT_EQ(state.captions.at("MenuItem13"), c.menuItem13);
}

// GoogleTest takes only ASCII letters, digits and underscores in these names, and each must be
// unique. "a folder" becomes "a_folder"; two rows that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Cases, LanguagePassTest, ::testing::ValuesIn(kPassCases),
    [](const ::testing::TestParamInfo<PassCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// The getters record the order. Image1 has none and so does not appear, while the empty captions
// do: they are read before they are left alone.
TEST(LanguagePass, WalksTheComponentsFromTheLastToTheFirst)
{
    TempDir dir;
    WriteBytes(dir.File("English.lng"), kFullFile);
    FormState state;
    LanguagePass(dir.File("English.lng"), MemberOver(state, true));
    const std::vector<std::string> expected = { "MenuItem13", "MenuItem2", "Label4", "Label1" };
    EXPECT_EQ(state.lookedAt, expected);

    // Without a language file no caption is looked at.
    FormState builtIn;
    LanguagePass("ITA", MemberOver(builtIn, true));
    EXPECT_TRUE(builtIn.lookedAt.empty());
}

// The error comes after the texts are set and before any caption is read. "R" and "P" without
// their blanks show that these are the built-in texts, not the defaults; CLnoXml has "N" for both
// and cannot tell.
TEST(LanguagePass, FileThatCannotBeReadRaisesAfterTheBuiltInTexts)
{
    TempDir dir;
    const testing_support::UnreadableFile unreadable(dir.File("English.lng"));
    FormState state;
    EXPECT_THROW(LanguagePass(dir.File("English.lng"), MemberOver(state, true)), platform::EInOutError);
    EXPECT_EQ(state.restart, "R");
    EXPECT_EQ(state.plain, "N");
    EXPECT_EQ(state.prompt, "P");
    EXPECT_EQ(state.captions.at("Label1"), "Leggi RSS");
    EXPECT_TRUE(state.lookedAt.empty());
}

// The English file we ship: every message key and every caption key of the four
// forms, and none of the editor's fields that only later passes look up.
TEST(ShippedLanguageFile, EnglishHoldsEveryKeyInEnglish)
{
    const std::string path = std::string(QUORVA_LANGUAGES_DIR) + "/English.lng";
    // A missing settings file reads as empty, so without this stop every key below would be
    // reported instead of the real cause.
    ASSERT_TRUE(FileExists(path));
    const TIniFile english(path);
    // The names stand in the order of the file, which is why MenuItem3 follows MenuItem9. A key
    // added to or moved in one of these sections has to change here too.
    const std::map<std::string, std::vector<std::string>> keys = {
        { "generico",
            { "CL_riavvio", "CLnoXml", "CL_newserverurl", "CL_feedpresente", "CL_rieseguiDownl", "CL_exists",
                "CL_changename", "CL_vuoti", "CL_inserito", "CLnoSection", "CL_confirmdel" } },
        { "Form1",
            { "Label1", "Label2", "Label3", "MenuItem1", "MenuItem2", "MenuItem4", "MenuItem5", "MenuItem6",
                "MenuItem7", "MenuItem8", "MenuItem9", "MenuItem3", "MenuItem10", "MenuItem11",
                "MenuItem12" } },
        { "Form2", { "Button1", "Button3" } },
        { "Form3", { "Memo1" } },
        { "Form4", { "Label1", "Label2", "Button1", "Button2" } },
    };
    for (const auto& [section, names] : keys) {
        EXPECT_EQ(english.ReadSection(section), names) << section;
        // The comparison above sees only names. An empty value would blank the text or caption it
        // belongs to, so each value is checked as well.
        for (const std::string& name : names)
            EXPECT_NE(english.ReadString(section, name, ""), "") << section << "." << name;
    }
    EXPECT_EQ(english.ReadString("Form1", "Label2", ""), "Exit");
    EXPECT_EQ(english.ReadString("generico", "CL_rieseguiDownl", "").substr(0, 2), ". ")
        << "the second part of the question follows the date directly";

    // Checked on the raw bytes because TIniFile skips a mark at the start and would not show it.
    // This also fixes "generico" as the first section.
    EXPECT_TRUE(ReadBytes(path).starts_with("[generico]")) << "no byte-order mark before the first section";
}

} // namespace
