// myOpenSaveDialog on the device's screen: a 240 x 320 X display (Xvfb).
// Qt's own arrangement of the dialog is wider than the screen; the dialog
// must fit the screen's available area with every control a user needs
// visible and on the screen, and a choice must still be made through it.
#include "dialog_placement.h"
#include "file_dialog_driver.h"
#include "halvex.h"
#include "support.h"
#include "x11_session.h"

#include <QApplication>
#include <QFileDialog>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace halvex_test;
using testing_support::chooseName;
using testing_support::ModalDriver;

const std::u16string languageFilter(u"language files (*.lng)\0*.lng\0", 30);

TEST(HalvexDialogScreen, TheDialogFitsTheScreenAndEveryControlIsOnIt)
{
    for (const std::int32_t mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        TempDir dir;
        const fs::path expected = dir.Path() / "chosen.lng";
        std::optional<DialogPlacement> placed;
        bool closed = false;
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            placed = placementOf(dialog);
            closed = chooseName(dialog, QString::fromStdString(expected.string()));
        });
        const std::u16string initial = toU16(dir.Path().string());
        const char16_t* path = myOpenSaveDialog(mode, initial.c_str(), languageFilter.c_str(), u"");

        ASSERT_TRUE(placed.has_value()) << "no dialog was shown";
        const QRect& screen = placed->available;
        ASSERT_LE(screen.width(), 240) << "not the device's screen";
        EXPECT_TRUE(screen.contains(placed->frame)) << "the dialog lies off the screen";
        // As the device's own dialog, it fills the screen.
        EXPECT_EQ(placed->frame, screen);
        for (const PlacedControl& control : placed->controls) {
            SCOPED_TRACE(control.name);
            ASSERT_TRUE(control.found);
            EXPECT_TRUE(control.visible);
            EXPECT_FALSE(control.onScreen.isEmpty());
            EXPECT_TRUE(screen.contains(control.onScreen)) << "at " << control.onScreen.x() << ","
                                                           << control.onScreen.y() << " size "
                                                           << control.onScreen.width() << "x"
                                                           << control.onScreen.height();
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(toUtf8(path), expected.string());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no display
    }
    // The test display, shown through X as the reader's windows are.
    setenv("DISPLAY", TestDisplay().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
