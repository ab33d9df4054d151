// The main form: the work-area sizes, its layout on the work-area width, the shared
// bitmaps and the pressed and released pictures of its buttons.

#include "forms/Unit1.h"
#include "platform/application.h"
#include "platform/resources.h"
#include "platform/workarea.h"

#include <QMouseEvent>

#include <gtest/gtest.h>
#include <memory>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override { platform::RegisterResources(); }
    void TearDown() override { platform::SetWorkAreaOverride(std::nullopt); }
};

TEST_F(MainFormTest, WorkAreaSizesSubtractTheBordersAndTheMenu)
{
    platform::SetWorkAreaOverride(QRect(0, 26, 240, 294));
    EXPECT_EQ(TForm1::WorkAreaHeight(), 266);
    EXPECT_EQ(TForm1::WorkAreaWidth(), 238);
}

TEST_F(MainFormTest, PicturesAreLaidOutOnTheWorkAreaWidth)
{
    struct Case {
        int width; // WorkAreaWidth
        int image4, image1, image3, image2, label2, label1, label3;
    };
    const Case cases[] = {
        { 238, 19, 8, 172, 90, 9, 75, 172 },
        { 480, 140, 8, 414, 211, 9, 196, 414 },
        { 239, 19, 8, 173, 90, 9, 75, 173 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        platform::SetWorkAreaOverride(QRect(0, 0, c.width + 2, 320));
        TForm1 form;
        form.FormCreate();
        EXPECT_EQ(form.Image4->x(), c.image4);
        EXPECT_EQ(form.Image1->x(), c.image1);
        EXPECT_EQ(form.Image3->x(), c.image3);
        EXPECT_EQ(form.Image2->x(), c.image2);
        EXPECT_EQ(form.Label2->x(), c.label2);
        EXPECT_EQ(form.Label1->x(), c.label1);
        EXPECT_EQ(form.Label3->x(), c.label3);
        EXPECT_EQ(form.Image4->y(), 78) << "tops stay as stored";
        EXPECT_EQ(form.Label1->width(), 88);
    }
}

TEST_F(MainFormTest, CreationLoadsTheSharedBitmapsAndDestructionFreesThem)
{
    {
        TForm1 form;
        form.FormCreate();
        ASSERT_TRUE(PacketBitmap && SingleFeedBitmap);
        EXPECT_EQ(PacketBitmap->size(), QSize(32, 32));
        EXPECT_EQ(SingleFeedBitmap->size(), QSize(32, 14));
    }
    EXPECT_FALSE(PacketBitmap || SingleFeedBitmap);
}

TEST_F(MainFormTest, ButtonsShowThePressedPictureFromMouseDownToMouseUp)
{
    TForm1 form;
    form.FormCreate();
    struct Case {
        platform::TImage* image;
        const char* released;
        const char* pressed;
    };
    for (const Case& c : { Case { form.Image1, "closeup", "close" }, Case { form.Image2, "RSS_up", "RSS" },
             Case { form.Image3, "question_up", "question" } }) {
        SCOPED_TRACE(c.pressed);
        const QImage released = platform::LoadBitmapResource(c.released);
        const QImage pressed = platform::LoadBitmapResource(c.pressed);
        ASSERT_NE(released, pressed);
        EXPECT_EQ(c.image->Picture(), released);
        // Any position and any button: the events' details are not looked at.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(50, 3), QPointF(50, 3), Qt::RightButton,
            Qt::RightButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(c.image, &down);
        EXPECT_EQ(c.image->Picture(), pressed);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(500, 500), QPointF(500, 500), Qt::RightButton,
            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(c.image, &up);
        EXPECT_EQ(c.image->Picture(), released);
    }
}

} // namespace
