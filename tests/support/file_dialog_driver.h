#pragma once
// Drives Qt's own modal dialogs from a test: a timer finds the modal widget and acts
// on it, as a user would, so that the code that opened it can go on.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

// Waits for a modal widget of type T and runs `action` on it once. Gives
// up after about five seconds, rejecting whatever modal dialog is open, so
// a failing test cannot hang.
template <typename T> class ModalDriver {
public:
    explicit ModalDriver(std::function<void(T&)> action)
        : action_(std::move(action))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    bool ran() const { return ran_; }

private:
    void poll()
    {
        if (auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            widget && widget->isVisible()) {
            timer_.stop();
            ran_ = true;
            action_(*widget);
            return;
        }
        if (++attempts_ > 500) {
            timer_.stop();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->reject();
            }
        }
    }

    std::function<void(T&)> action_;
    QTimer timer_;
    int attempts_ = 0;
    bool ran_ = false;
};

inline void typeName(QFileDialog& dialog, const QString& name)
{
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

// Presses the dialog's Open or Save button, as the user would.
inline void pressAccept(QFileDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton* button = box->button(
        dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
}

// Types `name` and accepts it; true when the dialog then closed.
inline bool chooseName(QFileDialog& dialog, const QString& name)
{
    typeName(dialog, name);
    pressAccept(dialog);
    return !dialog.isVisible();
}

} // namespace testing_support
