// Where the file dialog and the controls a user needs lie on the screen once
// the dialog has been placed: the folder list, the files, the name field,
// the type list, and the Open or Save and the Cancel buttons.
#ifndef HALVEX_DIALOG_PLACEMENT_H
#define HALVEX_DIALOG_PLACEMENT_H

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QStackedWidget>
#include <QString>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

namespace halvex_test {

struct PlacedControl {
    std::string name;
    bool found = false;
    bool visible = false;
    QRect onScreen;  // in global coordinates
};

struct DialogPlacement {
    QRect available;  // the screen's available area
    QRect frame;      // the dialog with its window frame
    std::vector<PlacedControl> controls;
};

inline DialogPlacement placementOf(QFileDialog& dialog)
{
    // The dialog places itself again once it is shown; let that happen.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();

    DialogPlacement placement;
    placement.available = dialog.screen()->availableGeometry();
    placement.frame = dialog.frameGeometry();
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* files = dialog.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    const bool save = dialog.acceptMode() == QFileDialog::AcceptSave;
    const std::vector<std::pair<std::string, QWidget*>> wanted = {
        {save ? "Save button" : "Open button",
         box ? box->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open) : nullptr},
        {"Cancel button", box ? box->button(QDialogButtonBox::Cancel) : nullptr},
        {"file name field", dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))},
        {"file type list", dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))},
        {"folder list", dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"))},
        {"files", files ? files->currentWidget() : nullptr},
    };
    for (const auto& [name, widget] : wanted) {
        PlacedControl control;
        control.name = name;
        if (widget) {
            control.found = true;
            control.visible = widget->isVisible() && !widget->visibleRegion().isEmpty();
            control.onScreen = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        }
        placement.controls.push_back(control);
    }
    return placement;
}

}  // namespace halvex_test

#endif  // HALVEX_DIALOG_PLACEMENT_H
