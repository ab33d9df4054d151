// Without a QApplication in the process there is no dialog to show.
#include "halvex.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

namespace {

TEST(HalvexDialogWithoutApplication, GivesCancel)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    for (std::int32_t mode : {-1, 0, 1}) {
        const char16_t* path = myOpenSaveDialog(mode, u"", u"language files (*.lng)\0*.lng\0", u"");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::u16string(path), u"CANCEL") << "mode " << mode;
    }
}

}  // namespace
