#pragma once
// The message boxes of the class library and the system, the input box, and the guard
// that every event handler runs behind.
//
// Tests install a BoxHook: every box then goes to the hook, which records it and gives
// the answer, and no window is shown.

#include <QString>
#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace platform {

// System message-box styles and answers.
inline constexpr unsigned MB_OK = 0;
inline constexpr unsigned MB_YESNO = 4;
inline constexpr int IDOK = 1;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

enum class BoxKind {
    Message,   // ShowMessage: the class library's box, one OK button
    System,    // MessageBoxW: owner form, own title, Yes/No or OK
    Error,     // the class library's error box, one OK button
    Exception, // the application's default exception box
    Input,     // InputBox
};

struct BoxRequest {
    BoxKind kind;
    QString title;
    QString text;        // the message, or the input box's prompt
    unsigned style = 0;  // System boxes: MB_OK or MB_YESNO
    QString defaultText; // Input boxes
};

struct BoxAnswer {
    int button = IDOK;       // System boxes: IDOK, IDYES or IDNO
    bool accepted = true;    // Input boxes: OK (true) or Cancel (false)
    QString text;            // Input boxes: the typed text on OK
};

using BoxHook = std::function<BoxAnswer(const BoxRequest&)>;

// Installs the hook (an empty function removes it). Returns the previous one.
BoxHook SetBoxHook(BoxHook hook);

// The class library's box with one OK button; text is UTF-8.
void ShowMessage(const std::string& text);
// The system's box owned by a form, with a title: MB_OK or MB_YESNO. Returns the button.
// A Yes/No box answers only by its buttons: Escape and closing its window do nothing.
int MessageBoxW(QWidget* owner, const QString& text, const QString& title, unsigned style);
// The class library's error box (error icon, one OK button).
void ShowErrorBox(const QString& text);
// The application's default exception box: the failure's message, one OK button.
void ShowException(const std::exception& failure);
// Title, prompt and default: OK returns the typed text, Cancel the default. UTF-8.
std::string InputBox(const std::string& title, const std::string& prompt, const std::string& defaultText);

// Runs a handler at the event boundary: whatever it raises goes to the default
// exception box and never reaches the event loop.
void Guarded(const std::function<void()>& handler) noexcept;

} // namespace platform
