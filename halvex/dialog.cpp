// The file dialog: myOpenSaveDialog.
#include "halvex.h"
#include "halvex_internal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMetaObject>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <string_view>

namespace {

using halvex::detail::kPathBufferUnits;
using halvex::detail::storeText;
using halvex::detail::textArgument;

// The one path buffer of the process; zero-initialised, so empty at load.
char16_t pathBuffer[kPathBufferUnits];

constexpr char16_t cancelText[] = u"CANCEL";

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// One name filter of the dialog from a description and its patterns
// ("*.txt;*.log"): "description (*.txt *.log)". A description that already
// ends with its patterns in parentheses, as "language files (*.lng)" does,
// does not get them a second time.
QString nameFilter(QString description, const QString& pattern)
{
    const QString shown = u'(' + pattern + u')';
    if (description.endsWith(shown)) {
        description.chop(shown.size());
        while (description.endsWith(u' ')) {
            description.chop(1);
        }
    }
    const QString patterns = pattern.split(u';', Qt::SkipEmptyParts).join(u' ');
    if (description.isEmpty()) {
        return u'(' + patterns + u')';
    }
    return description + QStringLiteral(" (") + patterns + u')';
}

// The list of description and pattern pairs (each closed by a NUL, the list
// by one more NUL) as the dialog's name filters. An empty description ends
// the list, and so does a description without a pattern.
QStringList nameFilters(const char16_t* filter)
{
    QStringList filters;
    if (!filter) {
        return filters;
    }
    const char16_t* next = filter;
    while (*next != u'\0') {
        const std::u16string_view description(next);
        next += description.size() + 1;
        if (*next == u'\0') {
            break;
        }
        const std::u16string_view pattern(next);
        next += pattern.size() + 1;
        filters << nameFilter(toQString(description), toQString(pattern));
    }
    return filters;
}

// Qt's own file dialog, which also refuses a name whose folder does not
// exist: the dialog stays open, as with a name it cannot accept itself.
// It fits the available area of its screen: where Qt's own arrangement is
// too wide, it fills the area with a narrow arrangement of its own, as the
// device's dialog fills the device's screen.
class PathDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo info(files.first());
            if (!info.isDir() && !info.absoluteDir().exists()) {
                return;
            }
        }
        QFileDialog::accept();
    }

    // Chooses the arrangement for the screen the dialog opens on and
    // places it there.
    void fitToScreen()
    {
        if (const QWidget* active = QApplication::activeWindow()) {
            setScreen(active->screen());
        }
        if (sizeHint().width() > screen()->availableGeometry().width()) {
            arrangeNarrow();
        }
        place();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        // The window's frame is known once it is shown: place it again.
        QTimer::singleShot(0, this, [this] { place(); });
    }

private:
    // One column: the folder list, the folder buttons, the files, the name
    // and the type, each with its label, and the two buttons side by side.
    void arrangeNarrow()
    {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        auto* lookIn = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!grid || !lookIn || !buttons) {
            return;
        }
        narrow_ = true;
        // Everything out of the grid; the widgets stay children of the dialog,
        // the row of folder buttons stays a layout of its own.
        QLayout* folderButtons = nullptr;
        while (QLayoutItem* item = grid->takeAt(0)) {
            if (QLayout* inner = item->layout()) {
                folderButtons = inner;
            } else {
                delete item;
            }
        }
        if (folderButtons) {
            folderButtons->removeWidget(lookIn);
        }
        const auto child = [this](const char* name) {
            return findChild<QWidget*>(QLatin1String(name));
        };
        if (QWidget* label = child("lookInLabel")) {
            label->hide();
        }
        if (QWidget* sidebar = child("sidebar")) {
            sidebar->hide();
        }
        lookIn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        lookIn->setMinimumContentsLength(8);
        buttons->setOrientation(Qt::Horizontal);

        grid->addWidget(lookIn, 0, 0, 1, 2);
        if (folderButtons) {
            grid->addLayout(folderButtons, 1, 0, 1, 2);
        }
        grid->addWidget(child("splitter"), 2, 0, 1, 2);
        grid->addWidget(child("fileNameLabel"), 3, 0);
        grid->addWidget(child("fileNameEdit"), 3, 1);
        grid->addWidget(child("fileTypeLabel"), 4, 0);
        grid->addWidget(child("fileTypeCombo"), 4, 1);
        grid->addWidget(buttons, 5, 0, 1, 2);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(1, 1);
    }

    // The narrow arrangement fills the available area; Qt's own keeps its
    // size where it fits, and is centred in the area.
    void place()
    {
        const QRect area = screen()->availableGeometry();
        const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize();
        const QSize room = area.size() - frame;
        const QSize wanted = narrow_ ? room : sizeHint().boundedTo(room);
        resize(wanted);
        move(area.x() + (room.width() - wanted.width()) / 2,
             area.y() + (room.height() - wanted.height()) / 2);
    }

    bool narrow_ = false;
};

struct DialogRequest {
    bool save = false;
    QString initialDirectory;
    QStringList filters;
    QString defaultExtension;
};

// Shows the dialog modally and stores the chosen path in the path buffer.
const char16_t* runDialog(const DialogRequest& request)
{
    PathDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.initialDirectory.isEmpty()) {
        dialog.setDirectory(request.initialDirectory);
    }
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
    }
    dialog.setDefaultSuffix(request.defaultExtension);
    dialog.fitToScreen();

    if (dialog.exec() != QDialog::Accepted) {
        return cancelText;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return cancelText;
    }
    const QString path = QDir::toNativeSeparators(files.first());
    const std::u16string_view units(reinterpret_cast<const char16_t*>(path.utf16()),
                                    static_cast<std::size_t>(path.size()));
    if (path.isEmpty() || !storeText(units, pathBuffer)) {
        return cancelText;
    }
    return pathBuffer;
}

}  // namespace

extern "C" const char16_t* myOpenSaveDialog(int32_t mode, const char16_t* initialDirectory,
                                            const char16_t* filter,
                                            const char16_t* defaultExtension)
{
    pathBuffer[0] = u'\0';
    if (mode > 1) {
        return cancelText;
    }
    try {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) {
            return cancelText;
        }
        const DialogRequest request{
            mode == 1,
            toQString(textArgument(initialDirectory)),
            nameFilters(filter),
            toQString(textArgument(defaultExtension)),
        };
        if (QThread::currentThread() == app->thread()) {
            return runDialog(request);
        }
        // Widgets live on the GUI thread only: show the dialog there and wait.
        const char16_t* result = cancelText;
        QMetaObject::invokeMethod(
            app, [&result, &request] { result = runDialog(request); },
            Qt::BlockingQueuedConnection);
        return result;
    } catch (...) {
        pathBuffer[0] = u'\0';
        return cancelText;
    }
}
