// The full-text view: its layout on the work area, the pictures that scroll the text
// two lines at a time, and its closing by the picture and by losing activation, both
// of which end its modal display.

#include "forms/Unit6.h"
#include "platform/boxes.h"
#include "platform/workarea.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "gui_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::Tap;
using testing_support::WorkAreaFor;

class FullTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetWorkAreaOverride(WorkAreaFor(240, 210));
    }

    void TearDown() override
    {
        form_.reset();
        Form6 = nullptr;
        platform::SetWorkAreaOverride(std::nullopt);
        EXPECT_TRUE(boxes_.Texts().empty()) << boxes_.Texts().front();
    }

    TForm6& Create()
    {
        form_ = std::make_unique<TForm6>();
        Form6 = form_.get();
        form_->FormCreateEvent();
        return *form_;
    }

    // Shows the view modally; while it is up, act runs and should close it. Returns
    // whether the view was modal while act ran.
    bool RunModal(const std::function<void()>& act)
    {
        bool wasModal = false;
        QObject scope;
        QTimer::singleShot(0, &scope, [&] {
            wasModal = form_->IsModal() && form_->isVisible();
            act();
        });
        // Should act not close the view, the test fails instead of hanging.
        QTimer::singleShot(20000, &scope, [&] {
            if (form_->IsModal()) {
                ADD_FAILURE() << "the view stayed open";
                form_->Close();
            }
        });
        form_->ShowModal();
        return wasModal;
    }

    std::unique_ptr<TForm6> form_;
    testing_support::BoxRecorder boxes_;
};

struct LayoutCase {
    int width;
    int height;
    int image3Top;
    int image2Top;
    int memoHeight;
    int memoWidth;
};

TEST_F(FullTextTest, LaysItselfOutOnTheWorkArea)
{
    for (const LayoutCase& c : {
             LayoutCase { 240, 210, 77, 148, 192, 200 }, // as designed
             LayoutCase { 240, 211, 77, 149, 193, 200 }, // half of 1 is 0
             LayoutCase { 240, 200, 77, 148, 192, 200 }, // lower: nothing shrinks
             LayoutCase { 240, 300, 122, 238, 282, 200 },
             LayoutCase { 200, 210, 77, 148, 192, 160 }, // narrower: the text box too
         }) {
        platform::SetWorkAreaOverride(WorkAreaFor(c.width, c.height));
        const TForm6& form = Create();
        const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(form.Image1->geometry(), QRect(1, 4, 38, 38)) << where;
        EXPECT_EQ(form.Image3->geometry(), QRect(1, c.image3Top, 38, 38)) << where;
        EXPECT_EQ(form.Image2->geometry(), QRect(1, c.image2Top, 38, 38)) << where;
        EXPECT_EQ(form.Memo1->geometry(), QRect(40, 0, c.memoWidth, c.memoHeight)) << where;
    }
}

TEST_F(FullTextTest, PicturesScrollTwoLinesAndStopAtTheEnds)
{
    TForm6& form = Create();
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "riga " + std::to_string(i) + "\r\n";
    form.Memo1->SetText(text);
    form.Show();
    form.Memo1->SetSelStart(1);
    QScrollBar* bar = form.Memo1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 6);

    struct Step {
        platform::TImage* picture;
        int value;
    };
    for (const Step& step : { Step { form.Image2, 2 }, Step { form.Image2, 4 }, Step { form.Image1, 2 },
             Step { form.Image1, 0 }, Step { form.Image1, 0 } }) {
        Tap(step.picture);
        EXPECT_EQ(bar->value(), step.value);
    }
    // One line before the end, and at the end.
    bar->setValue(bar->maximum() - 1);
    for (int tap = 0; tap < 2; ++tap) {
        Tap(form.Image2);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    EXPECT_EQ(form.Memo1->SelStart(), 1) << "scrolling leaves the caret";
}

TEST_F(FullTextTest, ThePictureClosesTheViewAndEndsItsModalDisplay)
{
    TForm6& form = Create();
    EXPECT_TRUE(RunModal([&] { Tap(form.Image3); }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
}

TEST_F(FullTextTest, LosingActivationClosesTheView)
{
    TForm6& form = Create();
    QWidget other;
    other.setWindowTitle(QStringLiteral("other program"));
    EXPECT_TRUE(RunModal([&] {
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(form.isActiveWindow());
        other.show();
        QApplication::setActiveWindow(&other);
    }));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
}

} // namespace
