// Window-system calls without a display, the work area and the metrics, and the forms'
// display over the work area, modal and deactivated.

#include "platform/form.h"
#include "platform/window.h"
#include "platform/workarea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>

namespace {

// Covers both an unset DISPLAY and one naming a server that is not expected to run. The search
// must answer 0, and the two calls that take a handle must return normally when given that 0.
TEST(Window, WithoutAnX11DisplayTheSearchFindsNothing)
{
    const QByteArray saved = qgetenv("DISPLAY");
    for (const char* display : {"", ":4242"}) {
        SCOPED_TRACE(display);
        // The empty entry stands for removing the variable, not for setting it to an empty text.
        if (*display)
            qputenv("DISPLAY", display);
        else
            qunsetenv("DISPLAY");
        EXPECT_EQ(platform::FindWindowW(QStringLiteral("Quorva 2.1")), 0u);
        platform::ShowWindow(platform::WindowHandle{0}, platform::SW_RESTORE);
        platform::SetForegroundWindow(platform::WindowHandle{0});
    }
    // An unset and an empty DISPLAY look alike in saved, so both are restored as unset.
    if (saved.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", saved);
}

TEST(WorkArea, MetricsAndTheOverride)
{
    EXPECT_EQ(platform::GetSystemMetrics(platform::SM_CXBORDER), 1);
    EXPECT_EQ(platform::GetSystemMetrics(platform::SM_CYMENU), 26);
    EXPECT_EQ(platform::GetSystemMetrics(0), 0);
    platform::SetWorkAreaOverride(QRect(0, 26, 240, 294));
    EXPECT_EQ(platform::WorkAreaRect(), QRect(0, 26, 240, 294));
    // The override outlives the call that set it, so it is cleared before other tests run. Without
    // it the rectangle must still not be empty.
    platform::SetWorkAreaOverride(std::nullopt);
    EXPECT_FALSE(platform::WorkAreaRect().isEmpty());
}

TEST(Form, IsShownOverTheWorkAreaUnlessItsBoundsWereSet)
{
    platform::SetWorkAreaOverride(QRect(0, 0, 240, 320));
    platform::TForm placed;
    // A plain resize does not count as setting the bounds: Show still spreads the form over the
    // whole 240 by 320 area.
    placed.resize(100, 100);
    placed.Show();
    EXPECT_EQ(placed.frameGeometry(), QRect(0, 0, 240, 320));

    platform::TForm bounded;
    bounded.SetBounds(3, 4, 120, 130);
    bounded.Show();
    EXPECT_EQ(bounded.frameGeometry(), QRect(3, 4, 120, 130));
    EXPECT_EQ(bounded.Left(), 3);
    EXPECT_EQ(bounded.Width(), 120);
    platform::SetWorkAreaOverride(std::nullopt);
}

TEST(Form, ShowModalWaitsUntilTheFormClosesAndGivesItsResult)
{
    platform::TForm form;
    // Queued beforehand because ShowModal does not return until the form closes. The lambda runs
    // from the event loop inside that call, while the form is modal and visible.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(form.IsModal());
        EXPECT_TRUE(form.isVisible());
        form.SetModalResult(platform::mrOK);
        form.Close();
    });
    EXPECT_EQ(form.ShowModal(), platform::mrOK);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());
}

TEST(Form, LosingTheActivationIsReported)
{
    platform::TForm form;
    platform::TForm other;
    int deactivated = 0;
    QObject::connect(&form, &platform::TForm::Deactivated, [&] { ++deactivated; });
    form.Show();
    QApplication::setActiveWindow(&form);
    // Without this activation there would be none to lose, and the count below would prove
    // nothing.
    ASSERT_TRUE(form.isActiveWindow());
    other.Show();
    QApplication::setActiveWindow(&other);
    EXPECT_GE(deactivated, 1);
}

} // namespace
