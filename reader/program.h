#pragma once
// The program body: start-up with its single-instance check, the creation of the six
// forms in their order, the loop, and the shutdown that keeps the feed items and the
// shared bitmaps valid for as long as anything can use them.

#include <QString>

namespace platform {
class TApplication;
}

// The title that the running instance's main form carries.
inline const QString kProgramTitle = QStringLiteral("Quorva 2.1");

// Start-up steps 4 to 7: creates the six forms and completes the help text and the
// main form's title.
void CreateForms(platform::TApplication& application);

// Shutdown steps 1 to 3: the feed-choice form first, then the others last created
// first, the main form last.
void DestroyForms(platform::TApplication& application);

// The first step of start-up, before anything is written: a write past the process's
// file-size limit fails with its error (EFBIG), as on a full disk, instead of ending
// the program with SIGXFSZ and leaving its temporary file behind.
void IgnoreFileSizeSignal();

// The whole program; its exit code.
int RunProgram(int argc, char** argv);
