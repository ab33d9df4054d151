/*
 * Shows the program's modal boxes and gives back the user's answer. Each box function first looks
 * at one shared hook: when it is set, the request goes there and its answer is used, otherwise a
 * Qt box runs its own event loop until it is closed. Message, system, error and exception boxes
 * share RunBox, while InputBox has its own dialog. Guarded runs a handler and sends what it throws
 * to ShowException.
 */
#include "platform/boxes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace platform {
namespace {

BoxHook& Hook()
{
    static BoxHook hook;
    return hook;
}

QString AppTitle()
{
    // Without an application object, or before a title was set, the variant is invalid and the
    // fixed name is used.
    const QVariant title = qApp ? qApp->property("quorvaTitle") : QVariant();
    return title.isValid() ? title.toString() : QStringLiteral("Quorva");
}

// The device's Yes/No box has no way out but its two buttons: Escape and the window's
// close control leave it open.
class YesNoBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    // QDialog turns Escape into reject(), so the empty body keeps the box open; the two buttons do
    // not close it this way.
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
    }
};

// Shows a box and returns the role of the button pressed.
int RunBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text, unsigned style)
{
    if (style == MB_YESNO) {
        YesNoBox box(icon, title, text, QMessageBox::NoButton, owner);
        // Qt would otherwise guess the format, and a text that looks like HTML would be shown as
        // markup.
        box.setTextFormat(Qt::PlainText);
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.exec();
        // If exec ends without a click, as when the application quits, clickedButton() is not yes
        // and the answer is IDNO.
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    QMessageBox box(icon, title, text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    box.addButton(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

} // namespace

BoxHook SetBoxHook(BoxHook hook)
{
    // Hands the old hook back, so a caller can put it in place again afterwards.
    return std::exchange(Hook(), std::move(hook));
}

void ShowMessage(const std::string& text)
{
    const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (Hook()) {
        Hook()({BoxKind::Message, AppTitle(), message, MB_OK, {}});
        return;
    }
    RunBox(QApplication::activeWindow(), QMessageBox::NoIcon, AppTitle(), message, MB_OK);
}

int MessageBoxW(QWidget* owner, const QString& text, const QString& title, unsigned style)
{
    if (Hook()) {
        // For a Yes/No box every answer but IDYES counts as No: a hook that returns a default
        // BoxAnswer has button IDOK, which becomes IDNO here.
        const BoxAnswer answer = Hook()({BoxKind::System, title, text, style, {}});
        if (style == MB_YESNO)
            return answer.button == IDYES ? IDYES : IDNO;
        return IDOK;
    }
    return RunBox(owner, QMessageBox::NoIcon, title, text, style);
}

void ShowErrorBox(const QString& text)
{
    if (Hook()) {
        Hook()({BoxKind::Error, AppTitle(), text, MB_OK, {}});
        return;
    }
    RunBox(QApplication::activeWindow(), QMessageBox::Critical, AppTitle(), text, MB_OK);
}

void ShowException(const std::exception& failure)
{
    const QString text = QString::fromUtf8(failure.what());
    if (Hook()) {
        Hook()({BoxKind::Exception, AppTitle(), text, MB_OK, {}});
        return;
    }
    RunBox(QApplication::activeWindow(), QMessageBox::Critical, AppTitle(), text, MB_OK);
}

std::string InputBox(const std::string& title, const std::string& prompt, const std::string& defaultText)
{
    const QString qtitle = QString::fromStdString(title);
    const QString qprompt = QString::fromStdString(prompt);
    const QString qdefault = QString::fromStdString(defaultText);
    if (Hook()) {
        const BoxAnswer answer = Hook()({BoxKind::Input, qtitle, qprompt, MB_OK, qdefault});
        // An accepted answer with no text gives an empty string, not defaultText; the default is
        // returned on Cancel.
        return answer.accepted ? answer.text.toStdString() : defaultText;
    }
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(qtitle);
    dialog.setLabelText(qprompt);
    dialog.setTextValue(qdefault);
    if (dialog.exec() != QDialog::Accepted)
        return defaultText;
    return dialog.textValue().toStdString();
}

void Guarded(const std::function<void()>& handler) noexcept
{
    // The function is noexcept, so an exception leaving it would end the program. The inner try
    // reports the handler's failure; the outer one catches what ShowException itself throws, from
    // a hook for example.
    try {
        try {
            handler();
        } catch (const std::exception& failure) {
            ShowException(failure);
        } catch (...) {
            ShowException(std::runtime_error("Unknown failure"));
        }
    } catch (...) {
        // The box itself failed (no display left, out of memory): nothing more can be
        // reported, and the loop must go on.
    }
}

} // namespace platform
