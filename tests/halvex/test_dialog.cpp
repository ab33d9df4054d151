// myOpenSaveDialog, driven through Qt's own file dialog on the offscreen
// platform: a timer finds the modal dialog and types, accepts or cancels.
#include "dialog_placement.h"
#include "file_dialog_driver.h"
#include "halvex.h"
#include "support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace halvex_test;

// The length is given because the text holds NULs, at the first of which a plain literal
// conversion would stop. Here 22 + 1 + 5 + 1 characters are written out, and the 30th is the
// literal's own closing NUL, so the list ends in two NULs.
const std::u16string languageFilter(u"language files (*.lng)\0*.lng\0", 30);
const std::u16string opmlFilter(u"opml files (*.opml)\0*.opml\0", 28);

using testing_support::chooseName;
using testing_support::ModalDriver;
using testing_support::pressAccept;
using testing_support::typeName;

QString qstr(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Keeps a null return apart from an empty text, which toUtf8 alone would both turn into "".
std::string result(const char16_t* text)
{
    return text ? toUtf8(text) : std::string("(null)");
}

// --- The two dialogs and their settings ---------------------------------

struct ModeCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    std::int32_t mode;
    bool withInitialDirectory;
    QFileDialog::AcceptMode acceptMode;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the type;
// otherwise a failure would print the raw bytes of the case.
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexDialogModes : public ::testing::TestWithParam<ModeCase> {};

// The driver is set up before the blocking call. Its callback records the dialog's settings and
// then chooses a name, which lets the call return; the checks run only after that.
TEST_P(HalvexDialogModes, ShowsTheDialogOfTheModeAndReturnsTheTypedPath)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    const std::u16string initial = c.withInitialDirectory ? toU16(dir.Path().string()) : u"";
    const fs::path expected = dir.Path() / "chosen.lng";
    // Without an initial folder the dialog starts where Qt's dialog starts
    // by default (the folder last visited, at first the current one).
    const QString defaultDirectory = QFileDialog().directory().absolutePath();

    // A copy of the settings, taken while the dialog is open, so that the checks do not depend on
    // the dialog outliving the call.
    struct Seen {
        QFileDialog::AcceptMode acceptMode;
        QFileDialog::FileMode fileMode;
        bool native;
        bool confirmsOverwrite;
        bool hasOwner;
        QString directory;
        QStringList filters;
        QString suffix;
        bool closed;
    };
    // Stays empty when the callback never ran, which the first assertion below catches before
    // anything is dereferenced.
    std::optional<Seen> seen;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // Everything is read before the name is typed, since choosing it may close the dialog. Two
        // of Qt's options are worded as "do not", so they are negated here: confirmsOverwrite is
        // true when DontConfirmOverwrite is off.
        seen = Seen{dialog.acceptMode(),
                    dialog.fileMode(),
                    !dialog.testOption(QFileDialog::DontUseNativeDialog),
                    !dialog.testOption(QFileDialog::DontConfirmOverwrite),
                    dialog.parentWidget() != nullptr,
                    dialog.directory().absolutePath(),
                    dialog.nameFilters(),
                    dialog.defaultSuffix(),
                    false};
        seen->closed = chooseName(dialog, qstr(expected));
    });

    const char16_t* path = myOpenSaveDialog(c.mode, initial.c_str(), languageFilter.c_str(), u"");

    ASSERT_TRUE(seen.has_value()) << "no dialog was shown";
    EXPECT_EQ(seen->acceptMode, c.acceptMode);
    // AnyFile is expected for opening too, as it lets the user name a file that does not exist;
    // OpenMissingFile below relies on this.
    EXPECT_EQ(seen->fileMode, QFileDialog::AnyFile);
    EXPECT_FALSE(seen->native);
    EXPECT_TRUE(seen->confirmsOverwrite);
    EXPECT_FALSE(seen->hasOwner);
    EXPECT_EQ(seen->directory, c.withInitialDirectory ? qstr(dir.Path()) : defaultDirectory);
    EXPECT_EQ(seen->filters, QStringList{QStringLiteral("language files (*.lng)")});
    // The call passed an empty default extension, so no suffix may be set.
    EXPECT_TRUE(seen->suffix.isEmpty());
    EXPECT_TRUE(seen->closed);
    EXPECT_EQ(result(path), expected.string());
}

// Mode -1 is expected to act like 0. Together with the modes 2, 3 and INT_MAX further down, this
// covers both sides of the two values that matter, 0 for open and 1 for save.
INSTANTIATE_TEST_SUITE_P(
    Modes, HalvexDialogModes,
    ::testing::Values(ModeCase{"NegativeIsOpen", -1, true, QFileDialog::AcceptOpen},
                      ModeCase{"ZeroIsOpen", 0, true, QFileDialog::AcceptOpen},
                      ModeCase{"OpenInDefaultDirectory", 0, false, QFileDialog::AcceptOpen},
                      ModeCase{"OneIsSave", 1, true, QFileDialog::AcceptSave}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    std::u16string filter;  // with its NULs; the closing NUL comes from c_str()
    QStringList expected;
};

void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexDialogFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(HalvexDialogFilters, PairsBecomeNameFilters)
{
    QStringList filters;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // Copied before the dialog is rejected. The call's return value does not matter in this
        // test.
        filters = dialog.nameFilters();
        dialog.reject();
    });
    myOpenSaveDialog(0, u"", GetParam().filter.c_str(), u"");
    // Tells a dialog with an empty filter list from no dialog at all.
    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(filters, GetParam().expected);
}

// "Feeds" names no pattern, so the second half of its pair is added in brackets, while "language
// files (*.lng)" already shows its pattern and must not get it twice. Semicolons between patterns
// become the spaces that Qt's name filters use.
INSTANTIATE_TEST_SUITE_P(
    Filters, HalvexDialogFilters,
    ::testing::Values(
        FilterCase{"Language", languageFilter, {"language files (*.lng)"}},
        FilterCase{"Opml", opmlFilter, {"opml files (*.opml)"}},
        FilterCase{"PatternAdded", std::u16string(u"Feeds\0*.xml\0", 12), {"Feeds (*.xml)"}},
        FilterCase{"SeveralPatterns",
                   std::u16string(u"Texts (*.txt;*.log)\0*.txt;*.log\0", 32),
                   {"Texts (*.txt *.log)"}},
        FilterCase{"TwoPairs", std::u16string(u"language files (*.lng)\0*.lng\0All\0*\0", 35),
                   {"language files (*.lng)", "All (*)"}},
        // No pair leaves the dialog's own filter for all files.
        FilterCase{"NoPairs", u"", {"All Files (*)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Typed names, the default extension and the overwrite question -------

enum class Overwrite { NotAsked, Yes, No };

struct TypedCase {
    const char* name;
    std::int32_t mode;
    // Given without a dot: "opml" turns a typed "export" into "export.opml".
    const char16_t* defaultExtension;
    const char* typed;     // relative to the initial folder
    Overwrite overwrite;   // the answer to the overwrite question
    // With nullptr the dialog must also refuse to close on the typed name, so the test rejects it
    // itself.
    const char* expected;  // relative to the initial folder; nullptr: "CANCEL"
};

void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexDialogTypedNames : public ::testing::TestWithParam<TypedCase> {};

TEST_P(HalvexDialogTypedNames, ReturnsWhatTheDialogAccepts)
{
    const TypedCase& c = GetParam();
    TempDir dir;
    // The unnamed stream is closed at the end of this statement, so old.opml is on disk before the
    // dialog opens. It is the one existing file that the cases can hit.
    std::ofstream(dir.Path() / "old.opml") << "<opml/>\n";
    const std::u16string initial = toU16(dir.Path().string());

    bool closed = false;
    bool asked = false;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // Declared outside the if so that it lives until the callback ends. It has to be ready
        // before chooseName, because the question comes up while the name is being accepted.
        std::optional<ModalDriver<QMessageBox>> question;
        if (c.overwrite != Overwrite::NotAsked) {
            question.emplace([&](QMessageBox& box) {
                asked = true;
                box.button(c.overwrite == Overwrite::Yes ? QMessageBox::Yes : QMessageBox::No)
                    ->click();
            });
        }
        closed = chooseName(dialog, QString::fromUtf8(c.typed));
        // A refused name leaves the dialog open, and myOpenSaveDialog would go on waiting.
        // Rejecting it ends the call with "CANCEL".
        if (!closed) {
            dialog.reject();
        }
    });

    const char16_t* path = myOpenSaveDialog(c.mode, initial.c_str(), opmlFilter.c_str(),
                                            c.defaultExtension);

    ASSERT_TRUE(driver.ran());
    EXPECT_EQ(asked, c.overwrite != Overwrite::NotAsked);
    EXPECT_EQ(closed, c.expected != nullptr);
    EXPECT_EQ(result(path), c.expected ? (dir.Path() / c.expected).string() : "CANCEL");
}

// SaveOverwriteConfirmed types "old" and expects the question, so the extension must be added
// before the check for an existing file: "old" itself does not exist, "old.opml" does. When the
// answer is No, the dialog stays open, closed is false and the result is "CANCEL".
INSTANTIATE_TEST_SUITE_P(
    Names, HalvexDialogTypedNames,
    ::testing::Values(
        TypedCase{"OpenExistingFile", 0, u"opml", "old.opml", Overwrite::NotAsked, "old.opml"},
        TypedCase{"OpenMissingFile", 0, u"", "new.opml", Overwrite::NotAsked, "new.opml"},
        TypedCase{"OpenAddsDefaultExtension", 0, u"opml", "feeds", Overwrite::NotAsked,
                  "feeds.opml"},
        TypedCase{"OpenKeepsTypedExtension", 0, u"opml", "feeds.xml", Overwrite::NotAsked,
                  "feeds.xml"},
        TypedCase{"OpenRefusesMissingFolder", 0, u"", "no-folder/new.opml", Overwrite::NotAsked,
                  nullptr},
        TypedCase{"SaveAddsDefaultExtension", 1, u"opml", "export", Overwrite::NotAsked,
                  "export.opml"},
        TypedCase{"SaveWithoutDefaultExtension", 1, u"", "export", Overwrite::NotAsked, "export"},
        TypedCase{"SaveOverwriteConfirmed", 1, u"opml", "old", Overwrite::Yes, "old.opml"},
        TypedCase{"SaveOverwriteDeclined", 1, u"opml", "old.opml", Overwrite::No, nullptr},
        TypedCase{"SaveRefusesMissingFolder", 1, u"opml", "no-folder/export",
                  Overwrite::NotAsked, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The dialog on a desktop screen ---------------------------------------

// On a screen of desktop size (the offscreen platform's 800 x 600) the
// dialog keeps Qt's own arrangement and a sensible size, inside the screen.
// The device's screen has a test of its own (test_dialog_screen.cpp).
TEST(HalvexDialogDesktop, KeepsItsOwnArrangementAndFitsTheScreen)
{
    std::optional<DialogPlacement> placed;
    bool sidebar = false;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        // This runs an event loop for 300 ms inside the callback, so the dialog can settle; it
        // must come before reject().
        placed = placementOf(dialog);
        const QWidget* bar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
        sidebar = bar && bar->isVisible();
        dialog.reject();
    });
    myOpenSaveDialog(0, u"", languageFilter.c_str(), u"");

    ASSERT_TRUE(placed.has_value()) << "no dialog was shown";
    const QRect& screen = placed->available;
    // Checks the test's surroundings, not the dialog: on a narrower screen the size limits below
    // would mean nothing.
    ASSERT_GE(screen.width(), 640) << "not a desktop screen";
    EXPECT_TRUE(screen.contains(placed->frame));
    EXPECT_GE(placed->frame.width(), 480);
    EXPECT_GE(placed->frame.height(), 300);
    EXPECT_LT(placed->frame.width(), screen.width()) << "a desktop dialog need not fill the screen";
    EXPECT_TRUE(sidebar);
    for (const PlacedControl& control : placed->controls) {
        SCOPED_TRACE(control.name);
        // Ends the test here, since a control that was not found has only default values and the
        // next checks would add misleading failures.
        ASSERT_TRUE(control.found);
        EXPECT_TRUE(control.visible);
        EXPECT_TRUE(screen.contains(control.onScreen));
    }
}

// --- Cancel, modes without a dialog, the shared buffer -------------------

TEST(HalvexDialogCancel, CancelledDialogGivesTheTextCancel)
{
    for (std::int32_t mode : {0, 1}) {
        // Made anew in each round, so that every call has a driver of its own waiting for its
        // dialog.
        ModalDriver<QFileDialog> driver([](QFileDialog& dialog) { dialog.reject(); });
        const char16_t* path = myOpenSaveDialog(mode, u"", languageFilter.c_str(), u"");
        ASSERT_TRUE(driver.ran());
        // Has to be an assertion that stops the test, as building a u16string from null is
        // undefined.
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::u16string(path), u"CANCEL") << "mode " << mode;
    }
}

class HalvexDialogNoDialogModes : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(HalvexDialogNoDialogModes, GiveCancelWithoutADialog)
{
    // No dialog is expected, but if one did appear, this closes it, so the test fails on the next
    // check instead of hanging.
    ModalDriver<QFileDialog> driver([](QFileDialog& dialog) { dialog.reject(); });
    const char16_t* path = myOpenSaveDialog(GetParam(), u"", languageFilter.c_str(), u"");
    EXPECT_FALSE(driver.ran()) << "a dialog was shown";
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), u"CANCEL");
}

// Without a name generator these cases are numbered 0, 1 and 2 in the test names.
INSTANTIATE_TEST_SUITE_P(Modes, HalvexDialogNoDialogModes, ::testing::Values(2, 3, INT_MAX));

enum class Second { OtherPath, Cancelled, NoDialogMode };

struct SecondCallCase {
    const char* name;
    Second second;
    // What the pointer from the first call reads once the second call has returned.
    const char* firstPathReadsAfterwards;  // relative to the folder; "" for empty
};

void PrintTo(const SecondCallCase& c, std::ostream* os)
{
    *os << c.name;
}

class HalvexDialogTwoCalls : public ::testing::TestWithParam<SecondCallCase> {};

// Keeps the pointer from the first call and reads it again after a second one. The returned text
// therefore has to be copied by a caller who needs it for longer.
TEST_P(HalvexDialogTwoCalls, TheSecondCallOverwritesTheFirstPath)
{
    TempDir dir;
    const std::u16string initial = toU16(dir.Path().string());
    // Returns the driver as a temporary, which C++17 builds directly in the caller's variable
    // without a copy or move. The name is held as a pointer, which is fine for the literals used
    // here.
    const auto choose = [&](const char* name) {
        return ModalDriver<QFileDialog>([name](QFileDialog& dialog) {
            if (!chooseName(dialog, QString::fromUtf8(name))) {
                dialog.reject();
            }
        });
    };

    const char16_t* first = nullptr;
    {
        // The block ends the first driver before a second one is set up.
        auto driver = choose("first.lng");
        first = myOpenSaveDialog(0, initial.c_str(), languageFilter.c_str(), u"");
    }
    // Must be checked now, because the second call changes what this pointer reads.
    ASSERT_EQ(result(first), (dir.Path() / "first.lng").string());

    const char16_t* second = nullptr;
    switch (GetParam().second) {
    case Second::OtherPath: {
        auto driver = choose("second.lng");
        second = myOpenSaveDialog(0, initial.c_str(), languageFilter.c_str(), u"");
        // Compares the two addresses, not the texts.
        EXPECT_EQ(second, first) << "both paths live in the one buffer";
        break;
    }
    // The second result reads "CANCEL" while the first pointer must read empty, so the buffer is
    // cleared and the word is not written at its start.
    case Second::Cancelled: {
        ModalDriver<QFileDialog> driver([](QFileDialog& dialog) { dialog.reject(); });
        second = myOpenSaveDialog(0, initial.c_str(), languageFilter.c_str(), u"");
        EXPECT_EQ(result(second), "CANCEL");
        break;
    }
    // Mode 2 shows no dialog, so no driver is needed.
    case Second::NoDialogMode:
        second = myOpenSaveDialog(2, initial.c_str(), languageFilter.c_str(), u"");
        EXPECT_EQ(result(second), "CANCEL");
        break;
    }

    // An empty name is handled apart, because appending "" to a path would give the folder with a
    // trailing slash instead of an empty text.
    const std::string expected = *GetParam().firstPathReadsAfterwards
        ? (dir.Path() / GetParam().firstPathReadsAfterwards).string()
        : std::string();
    EXPECT_EQ(toUtf8(first), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, HalvexDialogTwoCalls,
    ::testing::Values(SecondCallCase{"OtherPath", Second::OtherPath, "second.lng"},
                      SecondCallCase{"Cancelled", Second::Cancelled, ""},
                      SecondCallCase{"NoDialogMode", Second::NoDialogMode, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The worker's call needs the GUI thread to process events, so this thread runs a loop while it
// waits. Joining the worker straight away would block the thread that has to show the dialog.
TEST(HalvexDialogThreads, ACallFromAnotherThreadShowsTheDialogOnTheGuiThread)
{
    TempDir dir;
    const std::u16string initial = toU16(dir.Path().string());
    const fs::path expected = dir.Path() / "worker.lng";

    bool onGuiThread = false;
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        onGuiThread = dialog.thread() == QApplication::instance()->thread();
        // Without this, a refused name would keep the worker inside its call and the loop below
        // would never end.
        if (!chooseName(dialog, qstr(expected))) {
            dialog.reject();
        }
    });

    std::atomic<bool> done = false;
    std::string path;
    std::thread worker([&] {
        // The text is copied into path before done is set, and path is read only after join(), so
        // the plain string needs no lock.
        path = result(myOpenSaveDialog(0, initial.c_str(), languageFilter.c_str(), u""));
        done = true;
    });
    QEventLoop loop;
    // Polls on the GUI thread every 10 ms. If the worker finishes before exec() starts, the first
    // tick still ends the loop, whereas a single early quit() would be lost.
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done) {
            loop.quit();
        }
    });
    check.start(10);
    loop.exec();
    worker.join();

    EXPECT_TRUE(driver.ran());
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(path, expected.string());
}

}  // namespace
