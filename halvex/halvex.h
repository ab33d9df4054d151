// Halvex: the device services library of Quorva.
//
// Four plain functions with C linkage give a program the services of the
// device: start a program, open a file or URL with the desktop's "open"
// action, show the system's open or save file dialog, and bring up the
// Internet connection. Every text is a NUL-terminated UTF-16 string; the
// caller owns what it passes, the library reads it only during the call and
// writes nothing into it. Integers are 32 bits wide.
//
// The library exports exactly these four names and nothing else. Its linker
// version script lists them in their fixed order (1 ConnectToNetwork,
// 2 WinExecCE, 3 cmdWinexec, 4 myOpenSaveDialog); ELF has no ordinals, so
// callers bind by name. Loading and unloading the library do nothing.
//
// The library takes no locks. myOpenSaveDialog shares one path buffer
// between all its calls in a process: call it from one thread at a time and
// copy its result before the next call.
#ifndef HALVEX_H
#define HALVEX_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(HALVEX_BUILDING)
#define HALVEX_API __attribute__((visibility("default")))
#else
#define HALVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Returns once the connection attempt has ended: asks NetworkManager on the
// system bus for its state and, while it reports that it is connecting,
// waits until it reports another state or the wait limit has passed. Every
// other state ends the call at once: connected to the Internet (global
// connectivity) gives 1; asleep, disconnected, disconnecting, local or site
// connectivity only, and an unknown state give 0. The limit in milliseconds
// is seconds x 1000 computed as a 32-bit product, so it wraps like one:
// 2147483 seconds is the largest limit that stays positive, 2147484 wraps to
// a negative limit. A limit of 0 or a negative one checks the state once and
// does not wait.
// Only blocking D-Bus calls are used, no event loop runs meanwhile.
// Returns 1 when connected, else 0; 0 at once when there is no system bus,
// no NetworkManager on it, or no answer from it.
HALVEX_API int32_t ConnectToNetwork(int32_t seconds);

// Starts the program at `application` without a shell and without waiting
// for it. `commandLine` holds the arguments only (not the program name); it
// is split into arguments at runs of blanks and tabs, and a double quote
// starts or ends a quoted stretch in which blanks belong to the argument (the
// quotes themselves are removed, so "" gives an empty argument). The program
// receives `application` as its argv[0]. A relative path is resolved against
// the current directory; PATH is not searched.
// Returns 0 when the program was started, else the system's error number
// (ENOENT for a missing file, EACCES for one that may not be executed).
// The program runs on by itself; no zombie process is left behind.
HALVEX_API int32_t WinExecCE(const char16_t* application,
                             const char16_t* commandLine);

// Hands `file` (a path or a URL) unchanged, as one argument, to the
// desktop's "open" action, `xdg-open` found on PATH, without a shell and
// without waiting. Returns 0 always, also when nothing could be started.
HALVEX_API int32_t cmdWinexec(const char16_t* file);

// Shows the system's file dialog and returns the chosen full path, or the
// text "CANCEL" when no file was chosen, the dialog could not be shown or
// the mode is above 1. Never returns NULL or an empty text.
//   mode <= 0: the open dialog; it also hands back a typed name of a file
//              that does not exist, when the file's folder exists.
//   mode == 1: the save dialog; it asks before overwriting a file.
//   mode >= 2: "CANCEL" at once, no dialog.
// `initialDirectory`: folder the dialog starts in; empty for its default.
// `filter`: pairs of description and pattern, each closed by a NUL, the
//           list closed by one more NUL, e.g. u"Texts (*.txt)\0*.txt\0\0";
//           several patterns of one pair are separated by ";".
// `defaultExtension`: without its dot; appended to a typed name that has no
//           extension; empty for none.
// A NULL text argument counts as an empty one. The dialog runs on the GUI
// thread of the calling Qt application (a QApplication must exist).
// The returned path lives in a buffer of 4960 UTF-16 code units owned by the
// library: at most 4959 characters; a longer path gives "CANCEL". Every call
// empties the buffer first, so a path stays valid only until the next call.
// The caller never frees the result.
HALVEX_API const char16_t* myOpenSaveDialog(int32_t mode,
                                            const char16_t* initialDirectory,
                                            const char16_t* filter,
                                            const char16_t* defaultExtension);

#ifdef __cplusplus
}
#endif

#endif  // HALVEX_H
