#include "program.h"

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "platform/application.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <csignal>

namespace {
template <class Form>
void Destroy(platform::TApplication& application, Form*& form)
{
    application.DestroyForm(form);
    form = nullptr;
}
} // namespace

void CreateForms(platform::TApplication& application)
{
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.CreateForm(Form3);
    application.CreateForm(Form4);
    Form3->Memo1->SetText(kProgramTitle.toStdString() + "\r\n" + Form3->Memo1->Text());
    Form1->setWindowTitle(kProgramTitle);
    application.CreateForm(Form5);
    application.CreateForm(Form6);
}

void DestroyForms(platform::TApplication& application)
{
    Destroy(application, Form2);
    Destroy(application, Form6);
    Destroy(application, Form5);
    Destroy(application, Form4);
    Destroy(application, Form3);
    Destroy(application, Form1);
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int RunProgram(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    platform::RegisterResources();

    // Only one instance runs: a second start brings the first to the front and ends.
    if (const platform::WindowHandle running = platform::FindWindowW(kProgramTitle)) {
        platform::ShowWindow(running, platform::SW_RESTORE);
        platform::SetForegroundWindow(running);
        return 0;
    }

    // The reader reads nothing from its command line, and neither does the class
    // library: Qt is handed the program's name alone, so options such as -platform,
    // -display or -style cannot change it. Its environment (DISPLAY, QT_QPA_PLATFORM)
    // still applies.
    static char fallbackName[] = "Quorva";
    int qtArgc = 1;
    char* qtArgv[] = { argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr };
    platform::TApplication application(qtArgc, qtArgv);
    application.Initialize();
    application.SetTitle(kProgramTitle);
    CreateForms(application);
    application.Run();
    DestroyForms(application);
    return 0;
}
