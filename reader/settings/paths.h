#pragma once
// The program directory and the paths of the reader's files, the trailing-slash rule of
// the service's base URL, the safe file name of a feed and the date text of a file.

#include <string>

// The folder of the running program's file, ending with "/". Tests may point it
// elsewhere with SetProgramDirectory.
const std::string& ProgramDirectory();
void SetProgramDirectory(std::string directory);

std::string SettingsFilePath();     // program directory + "Quorva.ini"
std::string OfflineStoreFolder();   // program directory + "oldRSS"
std::string TransferFilePath();     // program directory + "tmpinfile"

// The text unchanged when it ends with "/", else the text followed by "/".
std::string EnsureTrailingSlash(const std::string& text);

// The feed's name with each character that a file name cannot hold replaced by "_":
// "\" "/" ":" "*" "?" '"' "<" ">" "|" and every character below code 32.
std::string SafeFeedFileName(const std::string& name);

// program directory + "oldRSS/" + SafeFeedFileName(name) + ".xml": the one path of
// a feed's offline copy. The file name keeps the name's characters as UTF-8, those
// outside the device's ANSI code page included; a malformed byte becomes "?". A file
// name longer than 255 bytes is cut at a character boundary and ends in "~", 16 hex
// digits of a hash of the whole name and ".xml", at most 255 bytes in all.
std::string OfflineCopyPath(const std::string& name);

// The file's last-write time, local, to the even second below, as DateTimeToStr
// writes it. Raises when the file cannot be opened.
std::string FileDateString(const std::string& path);

// Work-area sizes as the forms use them: the work area less twice the border metric,
// and for the height also the menu height.
int ComputeWorkAreaHeight(int top, int bottom, int border, int menu);
int ComputeWorkAreaWidth(int left, int right, int border);

// True for an existing file that is not a directory.
bool FileExists(const std::string& path);

// The file name's extension: from its last "." on, the dot included; empty without one.
std::string ExtractFileExt(const std::string& path);
