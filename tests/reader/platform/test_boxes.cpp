// The boxes, the input box and the event guard: what the user sees and answers, and
// that no failure of a handler ever reaches the event loop.

#include "platform/application.h"
#include "platform/boxes.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::BoxAnswer;
using platform::BoxKind;
using platform::BoxRequest;

// Runs check on the modal box once it is up, looking again every 10 ms until then.
void PollForModal(const std::function<void(QWidget*)>& check)
{
    // The tested call blocks inside the box's own event loop, and this function runs from a timer
    // within that loop. The check therefore has to close the box, or the tested call does not
    // return.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        check(modal);
        return;
    }
    // The timer's lambda takes its own copy of check, because the reference passed in may no
    // longer be valid when the 10 ms are over.
    QTimer::singleShot(10, [check] { PollForModal(check); });
}

// Runs check on the modal box that the next call opens, once it is up.
void WhenModalAppears(std::function<void(QWidget*)> check)
{
    // A zero timer fires only when an event loop runs, which is the loop of the box opened next.
    // This call must therefore come before the one that opens the box.
    QTimer::singleShot(0, [check = std::move(check)] { PollForModal(check); });
}

QPushButton* ButtonOf(QMessageBox* box, QMessageBox::StandardButton which)
{
    // Null when the box has no such button. The callers click the result straight away, so they
    // ask only for buttons that the box is expected to show.
    return qobject_cast<QPushButton*>(box->button(which));
}

TEST(Boxes, HookSeesEveryKindAndGivesTheAnswers)
{
    std::vector<BoxRequest> seen;
    platform::SetBoxHook([&](const BoxRequest& request) {
        seen.push_back(request);
        BoxAnswer answer;
        // The same answer goes back for every request, so differences in the results below come
        // from the functions themselves and not from the hook.
        answer.button = platform::IDNO;
        // Only the title "cancelled" is turned down. "Kb cost" is accepted and yields "typed";
        // "cancelled" yields the default although the answer carries a text too.
        answer.accepted = request.title != QStringLiteral("cancelled");
        answer.text = QStringLiteral("typed");
        return answer;
    });
    platform::ShowMessage("errore");
    EXPECT_EQ(platform::MessageBoxW(nullptr, QStringLiteral("Vuoi?"), QStringLiteral("Confirm"), platform::MB_YESNO),
              platform::IDNO);
    // The hook still answers IDNO, yet the result is IDOK: a box of style MB_OK has one outcome,
    // whatever button the answer names.
    EXPECT_EQ(platform::MessageBoxW(nullptr, QStringLiteral("done 3 imported !"), QStringLiteral("xml import"),
                                    platform::MB_OK),
              platform::IDOK);
    platform::ShowErrorBox(QStringLiteral("connection refused"));
    EXPECT_EQ(platform::InputBox("Kb cost", "", ""), "typed");
    EXPECT_EQ(platform::InputBox("cancelled", "", "default"), "default");
    platform::SetBoxHook({});

    // One request for each call above, in call order: ShowMessage, two of MessageBoxW,
    // ShowErrorBox, two of InputBox. The indexes below rely on that order.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].kind, BoxKind::Message);
    EXPECT_EQ(seen[0].text, QStringLiteral("errore"));
    EXPECT_EQ(seen[1].kind, BoxKind::System);
    EXPECT_EQ(seen[1].title, QStringLiteral("Confirm"));
    EXPECT_EQ(seen[1].style, platform::MB_YESNO);
    EXPECT_EQ(seen[2].style, platform::MB_OK);
    EXPECT_EQ(seen[3].kind, BoxKind::Error);
    EXPECT_EQ(seen[4].kind, BoxKind::Input);
    EXPECT_EQ(seen[4].title, QStringLiteral("Kb cost"));
}

TEST(Boxes, ShowMessageIsAPlainBoxWithOneOkButton)
{
    QString text;
    int buttons = 0;
    // Text and button count are copied out while the box is up and are compared after ShowMessage
    // has returned.
    WhenModalAppears([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        buttons = static_cast<int>(box->buttons().size());
        ButtonOf(box, QMessageBox::Ok)->click();
    });
    platform::ShowMessage("error reading feeds RSS");
    EXPECT_EQ(text, QStringLiteral("error reading feeds RSS"));
    EXPECT_EQ(buttons, 1);
}

// A key pressed and released on the widget, as the keyboard sends it.
void PressKey(QWidget* widget, Qt::Key key, const QString& text)
{
    // Sent with no modifier, so the "n" case below shows that the bare letter is enough to press
    // No, without Alt.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

TEST(Boxes, YesNoBoxAnswersWithTheButtonPressedAndYesIsTheDefault)
{
    // Each case ends the box in its own way. Two of them expect IDYES, one by naming the Yes
    // button and one through defaultButton(), which pins Yes as the default.
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        int expected;
    };
    const std::vector<Case> cases = {
        {"No pressed", [](QMessageBox* box) { ButtonOf(box, QMessageBox::No)->click(); }, platform::IDNO},
        {"Yes pressed", [](QMessageBox* box) { ButtonOf(box, QMessageBox::Yes)->click(); }, platform::IDYES},
        {"default button", [](QMessageBox* box) { box->defaultButton()->click(); }, platform::IDYES},
        {"n key", [](QMessageBox* box) { PressKey(box, Qt::Key_N, QStringLiteral("n")); }, platform::IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString title;
        // The lambda refers to title and c, which is sound because MessageBoxW below does not
        // return until the box has been answered, within the same pass of the loop.
        WhenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            EXPECT_EQ(box->buttons().size(), 2);
            // Comes last, since it closes the box; the title and the number of buttons must be
            // read before it.
            c.answer(box);
        });
        const int result = platform::MessageBoxW(nullptr, QStringLiteral("E' già presente"),
                                                 QStringLiteral("Feed exists"), platform::MB_YESNO);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(title, QStringLiteral("Feed exists"));
    }
}

// As the device's Yes/No box: Escape, the window's close control and a rejection leave
// it open, and only a button answers.
TEST(Boxes, YesNoBoxStaysOpenOnEscapeAndOnClosing)
{
    // The name is both the label and the value noted in leftOpen, so a failing comparison shows
    // which way of closing got through.
    struct Attempt {
        const char* name;
        std::function<void(QMessageBox*)> act;
    };
    const std::vector<Attempt> attempts = {
        {"Escape", [](QMessageBox* box) { PressKey(box, Qt::Key_Escape, QString(QChar(27))); }},
        {"close event", [](QMessageBox* box) {
             // sendEvent delivers at once and does not take ownership, so an event on the stack
             // will do.
             QCloseEvent close;
             QApplication::sendEvent(box, &close);
         }},
        {"close()", [](QMessageBox* box) { box->close(); }},
        {"reject()", [](QMessageBox* box) { box->reject(); }},
    };
    // Both answers are tried, so a box that gave a fixed result after the refused attempts would
    // fail in one of the two rounds.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        std::vector<std::string> leftOpen;
        WhenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            for (const Attempt& attempt : attempts) {
                attempt.act(box);
                // Lets any closing that was only queued by the attempt take effect before the box
                // is looked at.
                QApplication::processEvents();
                // Visible alone is not enough: the box must also still be the active modal widget,
                // that is, still hold back the rest of the program.
                if (box->isVisible() && QApplication::activeModalWidget() == box)
                    leftOpen.push_back(attempt.name);
            }
            // After the four attempts a real button ends the box, and its value becomes the result
            // of MessageBoxW.
            ButtonOf(box, answer)->click();
        });
        const int result = platform::MessageBoxW(nullptr, QStringLiteral("E' già presente"),
                                                 QStringLiteral("Feed exists"), platform::MB_YESNO);
        EXPECT_EQ(result, answer == QMessageBox::Yes ? platform::IDYES : platform::IDNO);
        EXPECT_EQ(leftOpen, (std::vector<std::string>{"Escape", "close event", "close()", "reject()"}));
    }
}

TEST(Boxes, InputBoxGivesTheTypedTextOnOkAndTheDefaultOnCancel)
{
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        WhenModalAppears([&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("nuovo url del server"));
            // The text is set in both rounds, so Cancel has to drop a text already typed and give
            // back "before". The blanks at both ends show that OK returns the text untrimmed.
            dialog->setTextValue(QStringLiteral(" http://example.invalid/q "));
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        const std::string result = platform::InputBox("nuovo url del server", "", "before");
        EXPECT_EQ(result, ok ? " http://example.invalid/q " : "before");
    }
}

TEST(Guard, AFailureOfAHandlerGoesToTheDefaultExceptionBox)
{
    std::vector<BoxRequest> seen;
    platform::SetBoxHook([&](const BoxRequest& request) {
        seen.push_back(request);
        return BoxAnswer{};
    });
    bool after = false;
    // Three handlers in turn: one fails with a platform exception, one throws a plain int, which
    // has no message and is no std::exception, and one succeeds. Two boxes and after being true
    // show that Guarded catches any type and stays usable.
    platform::Guarded([] { throw platform::EConvertError("\"abc\" is an invalid float"); });
    platform::Guarded([] { throw 42; });
    platform::Guarded([&] { after = true; });
    platform::SetBoxHook({});

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, BoxKind::Exception);
    EXPECT_EQ(seen[0].text, QStringLiteral("\"abc\" is an invalid float"));
    // Only the kind is checked here, as an int brings no text of its own that could be expected.
    EXPECT_EQ(seen[1].kind, BoxKind::Exception);
    EXPECT_TRUE(after);
}

// An object whose event handler fails, as a drawing or timer handler might.
class FailingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        // Only the posted user event fails; other events take the normal QObject path, so exactly
        // one box is expected.
        if (event->type() == QEvent::User)
            throw platform::EInOutError("Disk full");
        return QObject::event(event);
    }
};

TEST(Guard, AFailureInsideTheLoopIsShownAndTheLoopGoesOn)
{
    std::vector<BoxRequest> seen;
    platform::SetBoxHook([&](const BoxRequest& request) {
        seen.push_back(request);
        return BoxAnswer{};
    });
    FailingObject failing;
    // postEvent takes ownership of the event, hence new without delete. Nothing is delivered yet:
    // the handler fails only once exec() below is running.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    bool loopWentOn = false;
    // Fires 20 ms into the loop, after the posted event has been handled. It both proves that the
    // loop survived the failure and ends it, with 0 as the result of exec().
    QTimer::singleShot(20, [&] {
        loopWentOn = true;
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    platform::SetBoxHook({});

    EXPECT_TRUE(loopWentOn);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, QStringLiteral("Disk full"));
}

} // namespace
