/*
 * Owns the forms and the event loop around them: Run shows the main form and loops until quit, and
 * notify turns an exception that leaves an event's delivery into a message box. Forms are
 * destroyed one at a time through DestroyForm, also at destruction. Trace passes step names to one
 * process-wide hook.
 */
#include "platform/application.h"

#include <algorithm>

namespace platform {
namespace {
TraceHook& Hook()
{
    static TraceHook hook;
    return hook;
}
} // namespace

void SetTraceHook(TraceHook hook)
{
    Hook() = std::move(hook);
}

void Trace(const std::string& step)
{
    if (Hook())
        Hook()(step);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    // Must happen here, while the QApplication base that widgets depend on still exists.
    DestroyForms();
}

TApplication* Application()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::SetTitle(const QString& title)
{
    title_ = title;
    // The message boxes read their caption from this property, so the name must match there.
    setProperty("quorvaTitle", title);
}

int TApplication::Run()
{
    if (mainForm_)
        mainForm_->Show();
    return exec();
}

void TApplication::Terminate()
{
    quit();
}

void TApplication::DestroyForm(TForm* form)
{
    auto found = std::find_if(forms_.begin(), forms_.end(), [form](const auto& owned) { return owned.get() == form; });
    if (found == forms_.end())
        return;
    // Taken out of the list and of mainForm_ before its destructor runs, so code called from there
    // no longer finds this form.
    std::unique_ptr<TForm> doomed = std::move(*found);
    forms_.erase(found);
    if (mainForm_ == form)
        mainForm_ = nullptr;
    doomed.reset();
}

void TApplication::DestroyForms()
{
    while (!forms_.empty())
        DestroyForm(forms_.back().get());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ShowException(failure);
    } catch (...) {
        ShowException(std::runtime_error("Unknown failure"));
    }
    return false;
}

} // namespace platform
