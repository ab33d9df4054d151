// The main menu's OPML import, through the real file dialog: what each choice shows,
// and the feed lists of the feed choice and of the editor afterwards.

#include "feed_list_forms.h"
#include "file_bytes.h"
#include "file_dialog_driver.h"
#include "gui_support.h"
#include "temp_dir.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "platform/boxes.h"
#include "platform/resources.h"
#include "settings/inifile.h"
#include "settings/paths.h"

#include <QFileDialog>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::Entries;
using testing_support::ModalDriver;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Names = std::vector<std::string>;

const std::string kFixtures = QUORVA_SETTINGS_FIXTURES;
// ExpectUntouched compares the settings file with these bytes exactly, CRLF line ends included, so
// even a rewrite with the same entries but another layout would be noticed.
const std::string kStored = "[urls]\r\nstored=http://stored.example/rss\r\n";
// A number that no import here reports (the reports say 3 or 0), so finding it afterwards means
// that the command never assigned ImportedCount.
constexpr int32_t kUntouched = 12345;

class ImportCommandTest : public ::testing::Test, protected testing_support::FeedListForms {
protected:
    // The settings file is written before the forms are set up, and the two lists are overwritten
    // last. From then on they hold "before", which is not in the settings file, so a list that was
    // refilled can be told from one that was left alone.
    void SetUp() override
    {
        WriteBytes(Settings(), kStored);
        form1->FormCreateEvent();
        CreateEditor("");
        form2->editurl->SetItems({ "before" });
        form4->ListBox1->SetItems({ "before" });
        ImportedCount = kUntouched;
    }

    // A copy of a fixture under another name in the test's folder.
    std::string Place(const std::string& fixture, const std::string& name) const
    {
        // copy_file throws when the target already exists, so a test that places two fixtures
        // under one name has to remove the first copy itself.
        fs::copy_file(kFixtures + "/" + fixture, dir.File(name));
        return dir.File(name);
    }

    // Runs the menu command; the dialog gets the typed path, or is cancelled.
    std::vector<platform::BoxRequest> RunCommand(const std::optional<std::string>& typed)
    {
        testing_support::BoxRecorder boxes;
        // The driver has to exist before the command is triggered, because the dialog is modal and
        // trigger() does not return until it is closed. The callback then works on the open dialog
        // from inside that call.
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            if (typed)
                testing_support::chooseName(dialog, QString::fromStdString(*typed));
            else
                dialog.reject();
        });
        form1->MenuItem3->trigger();
        // An EXPECT rather than an ASSERT, since ASSERT returns without a value and cannot be used
        // in a function that returns the boxes.
        EXPECT_TRUE(driver.ran()) << "the file dialog was shown";
        return boxes.Requests();
    }

    // A refill without an import would put "stored" in the lists, so "before" in both shows that
    // the command stopped ahead of the refill as well as of the import.
    void ExpectUntouched()
    {
        EXPECT_EQ(ReadBytes(Settings()), kStored);
        EXPECT_EQ(ImportedCount, kUntouched);
        EXPECT_EQ(Entries(form2->editurl), Names { "before" });
        EXPECT_EQ(Entries(form4->ListBox1), Names { "before" });
    }
};

TEST_F(ImportCommandTest, CancellingShowsNothing)
{
    EXPECT_TRUE(RunCommand(std::nullopt).empty());
    ExpectUntouched();
}

TEST_F(ImportCommandTest, OnlyTheLowerCaseOpmlExtensionIsRead)
{
    // Every name gets the same readable OPML content, so the refusal can come only from the name:
    // one differs in case, one has a further extension behind .opml, one has another extension.
    for (const std::string name : { "feeds.OPML", "feeds.opml.bak", "feeds.xml" }) {
        SCOPED_TRACE(name);
        const std::vector<platform::BoxRequest> boxes = RunCommand(Place("categories.opml", name));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::System);
        EXPECT_EQ(boxes[0].title, "xml import");
        EXPECT_EQ(boxes[0].text.toStdString(), "Il file non è un xml");
        EXPECT_EQ(boxes[0].style, platform::MB_OK);
        ExpectUntouched();
    }
}

TEST_F(ImportCommandTest, ATypedNameOfNoFileGivesErrore)
{
    // The name has the accepted extension but no file is made for it, so the command gets past the
    // extension check and fails on the missing file, with a plain message box and not the titled
    // one.
    const std::vector<platform::BoxRequest> boxes = RunCommand(dir.File("missing.opml"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Message);
    EXPECT_EQ(boxes[0].text, "errore");
    ExpectUntouched();
}

TEST_F(ImportCommandTest, AnImportReportsItsCountAndRefillsBothLists)
{
    struct Case {
        const char* fixture;
        const char* report;
        Names names;
    };
    // The cases build on one another through the same settings file. The first adds Alpha, Beta
    // and Gamma behind "stored" and reports 3; the second reads the same feeds again, finds all
    // three present and reports 0; the third has no feed to add. The order must therefore stay as
    // it is.
    for (const Case& c : {
             Case { "categories.opml", "done 3 imported !", { "stored", "Alpha", "Beta", "Gamma" } },
             Case { "categories.opml", "done 0 imported !", { "stored", "Alpha", "Beta", "Gamma" } },
             Case { "none.opml", "done 0 imported !", { "stored", "Alpha", "Beta", "Gamma" } },
         }) {
        SCOPED_TRACE(c.report);
        // Reset for each case, so that the two imports that add nothing still have to refill the
        // lists to pass.
        form2->editurl->SetItems({ "before" });
        form4->ListBox1->SetItems({ "before" });
        std::error_code ignored;
        // Clears the copy left by the case before, which Place would refuse to overwrite. The
        // first case has nothing to remove, and the error code keeps a failure from throwing.
        fs::remove(dir.File("feeds.opml"), ignored);
        const std::vector<platform::BoxRequest> boxes = RunCommand(Place(c.fixture, "feeds.opml"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::System);
        EXPECT_EQ(boxes[0].title, "xml import");
        EXPECT_EQ(boxes[0].text.toStdString(), c.report);
        EXPECT_EQ(TIniFile(Settings()).ReadSection("urls"), c.names);
        EXPECT_EQ(Entries(form2->editurl), c.names);
        EXPECT_EQ(Entries(form4->ListBox1), c.names);
        // After the refill no entry is selected in either list.
        EXPECT_EQ(form2->editurl->ItemIndex(), -1);
        EXPECT_EQ(form4->ListBox1->ItemIndex(), -1);
    }
}

TEST_F(ImportCommandTest, BrokenXmlReachesTheExceptionBoxWithTheReadersMessage)
{
    for (const std::string fixture : { "broken.opml", "external_entity.opml" }) {
        SCOPED_TRACE(fixture);
        const std::vector<platform::BoxRequest> boxes = RunCommand(Place(fixture, fixture));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, platform::BoxKind::Exception);
        // Only the file name is looked for, so the rest of the reader's wording can change without
        // breaking the test.
        EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(fixture))) << boxes[0].text.toStdString();
        ExpectUntouched();
    }
}

} // namespace
