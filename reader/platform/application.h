#pragma once
// The application object: owns the forms, runs the loop, and shows every failure that
// escapes an event handler in the default exception box.

#include "platform/boxes.h"
#include "platform/form.h"

#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize() {}
    void SetTitle(const QString& title);
    QString Title() const { return title_; }

    // Creates a form owned by the application, sets the variable, then runs its creation
    // handler; a failure there goes to the default exception box and start-up goes on.
    // The first form created is the main form.
    template <class Form>
    void CreateForm(Form*& variable)
    {
        auto form = std::make_unique<Form>();
        variable = form.get();
        TForm* created = form.get();
        forms_.push_back(std::move(form));
        if (!mainForm_)
            mainForm_ = created;
        Guarded([created] { created->FormCreateEvent(); });
    }

    TForm* MainForm() const { return mainForm_; }
    // Shows the main form and runs the loop until Terminate.
    int Run();
    void Terminate();

    // Destroys one form now, or all that are left, last created first.
    void DestroyForm(TForm* form);
    void DestroyForms();

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
    TForm* mainForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
};

TApplication* Application();

// Start-up and shutdown steps report themselves here; tests install a hook to check
// their order. Without a hook nothing happens.
using TraceHook = std::function<void(const std::string&)>;
void SetTraceHook(TraceHook hook);
void Trace(const std::string& step);

} // namespace platform
