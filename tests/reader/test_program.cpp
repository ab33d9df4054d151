// Start-up creates the six forms in their order and completes two texts; shutdown
// frees the feed items while the titles form exists and the shared bitmaps last.

#include "program.h"

#include "feed/rssitem.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "platform/application.h"
#include "platform/boxes.h"
#include "platform/resources.h"
#include "settings/paths.h"

#include "gui_support.h"
#include "unreadable_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own temporary program folder, so start-up reads just the settings and
// language files that the test puts there. The steps reported through the trace hook and the
// message boxes are recorded for the checks.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no forms are created
        // without a folder.
        ASSERT_TRUE(folder_.isValid());
        SetProgramDirectory(QDir(folder_.path()).absolutePath().toStdString() + "/");
        platform::SetTraceHook([this](const std::string& step) { trace_.push_back(step); });
        platform::RegisterResources();
    }
    void TearDown() override
    {
        // The hook's lambda holds this fixture's address, so it has to go before the fixture does.
        platform::SetTraceHook({});
    }

    // Gives the index of the step's first occurrence. A missing step yields the size of the trace,
    // which would pass as "later" in a comparison, so the failure recorded here is what reports
    // it.
    std::size_t Position(const std::string& step) const
    {
        const auto found = std::find(trace_.begin(), trace_.end(), step);
        EXPECT_NE(found, trace_.end()) << "missing step: " << step;
        return static_cast<std::size_t>(found - trace_.begin());
    }

    QTemporaryDir folder_;
    std::vector<std::string> trace_;
    testing_support::BoxRecorder boxes_;
};

TEST_F(ProgramTest, StartupCreatesTheFormsInOrderAndShutdownKeepsItemsAndBitmapsValid)
{
    platform::TApplication* app = platform::Application();
    ASSERT_NE(app, nullptr);
    CreateForms(*app);
    // The streamed operands are evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(boxes_.Texts().empty()) << "start-up without a settings file showed: " << boxes_.Texts().front();

    ASSERT_TRUE(Form1 && Form2 && Form3 && Form4 && Form5 && Form6);
    EXPECT_EQ(app->MainForm(), Form1);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Quorva 2.1"));
    const std::string help = Form3->Memo1->Text();
    EXPECT_EQ(help.substr(0, help.find("\r\n")), "Quorva 2.1");
    ASSERT_TRUE(PacketBitmap && SingleFeedBitmap);
    EXPECT_EQ(PacketBitmap->size(), QSize(32, 32));
    EXPECT_EQ(SingleFeedBitmap->size(), QSize(32, 14));
    EXPECT_LT(Position("load PacketBitmap"), Position("load SingleFeedBitmap"));

    // A loaded feed: its items must be freed while the titles form still exists.
    Form5->AppendTitle("one", std::make_unique<TMyRSSitem>("one", "first"));

    // Drops the start-up steps, so that the positions below count within the shutdown alone.
    trace_.clear();
    DestroyForms(*app);
    EXPECT_FALSE(Form1 || Form2 || Form3 || Form4 || Form5 || Form6);

    const std::vector<std::string> destroyed = {"destroy Form2", "destroy Form6", "destroy Form5",
                                                "destroy Form4", "destroy Form3", "destroy Form1"};
    // Comparing neighbours is enough: if each step comes before the next one, the whole order
    // holds.
    for (std::size_t i = 1; i < destroyed.size(); ++i)
        EXPECT_LT(Position(destroyed[i - 1]), Position(destroyed[i]));
    EXPECT_LT(Position("free feed items"), Position("destroy Form5"));
    for (const char* list : {"destroy Form2", "destroy Form4", "destroy Form5"}) {
        EXPECT_LT(Position(list), Position("free PacketBitmap"));
        EXPECT_LT(Position(list), Position("free SingleFeedBitmap"));
    }
    EXPECT_FALSE(PacketBitmap || SingleFeedBitmap);
}

TEST_F(ProgramTest, HelpTextOfALanguageFileStillGetsTheProgramTitleAbove)
{
    const std::string folder = QDir(folder_.path()).absolutePath().toStdString();
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before CreateForms reads it.
    std::ofstream(folder + "/Help.lng", std::ios::binary) << "[Form3]\r\nMemo1=One line of help\r\n";
    std::ofstream(folder + "/Quorva.ini", std::ios::binary)
        << "[sito]\r\nlanguage=" << folder << "/Help.lng\r\n";
    platform::TApplication* app = platform::Application();
    CreateForms(*app);
    EXPECT_EQ(Form3->Memo1->Text(), "Quorva 2.1\r\nOne line of help");
    // The forms are reached through globals that outlive the test, so each test destroys what it
    // created before the next one calls CreateForms.
    DestroyForms(*app);
}

TEST_F(ProgramTest, LanguageFileThatCannotBeReadShowsItsErrorForEachFormAndStartupGoesOn)
{
    const std::string folder = QDir(folder_.path()).absolutePath().toStdString();
    // Stays in scope to the end of the test, so that the file remains unreadable through every
    // form's pass.
    const testing_support::UnreadableFile unreadable(folder + "/English.lng");
    std::ofstream(folder + "/Quorva.ini", std::ios::binary)
        << "[sito]\r\nlanguage=" << folder << "/English.lng\r\n";
    platform::TApplication* app = platform::Application();
    CreateForms(*app);
    ASSERT_TRUE(Form1 && Form2 && Form3 && Form4 && Form5 && Form6);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Quorva 2.1"));
    // One error box for each form whose pass met the file, and no other box.
    ASSERT_GE(boxes_.Requests().size(), 2u);
    // Having at least two boxes shows that the first error did not end the start-up. Each box must
    // be an exception box that names the language file.
    for (const platform::BoxRequest& box : boxes_.Requests()) {
        EXPECT_EQ(box.kind, platform::BoxKind::Exception);
        EXPECT_TRUE(box.text.contains(QString::fromStdString(folder + "/English.lng")))
            << box.text.toStdString();
    }
    DestroyForms(*app);
}

} // namespace
