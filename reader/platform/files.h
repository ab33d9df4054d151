#pragma once
// Whole-file reading and writing on the system's file calls, every failure raised as
// EInOutError with the system's error number and the path in its message.

#include <string>
#include <string_view>

namespace platform {

// Raises EInOutError "<what> \"<path>\": <the system's text for error>".
[[noreturn]] void FailFile(const std::string& what, const std::string& path, int error);

enum class MissingFile { Fails, ReadsEmpty };

// The bytes of a regular file. A folder, a pipe or a device, and a file that cannot be
// opened or read raise; a missing file raises too, or reads as empty when asked.
std::string ReadWholeFile(const std::string& path, MissingFile missing = MissingFile::Fails);

// Writes all of data to the open descriptor; path names it in a failure.
void WriteAll(int fd, std::string_view data, const std::string& path);

// Creates the file, or truncates the one that exists, and writes data in one go.
// The close is checked: a write that the disk could not take raises.
void WriteWholeFile(const std::string& path, std::string_view data);

// Opens a new regular file of our own at path for writing and returns its descriptor,
// which the caller closes. Whatever stood at the name is removed first and never
// followed: a symbolic link goes, its target stays as it was. A folder at the name,
// or a file that cannot be created, raises.
[[nodiscard]] int CreateNewFile(const std::string& path);

// WriteWholeFile into a file that CreateNewFile made.
void WriteNewFile(const std::string& path, std::string_view data);

// The folder part of a path with its closing "/" ("./" for a bare name), and the
// name after its last "/".
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

// Flushes the folder of path, so that a rename or deletion in it survives a crash.
// A folder that cannot be opened is passed over.
void SyncDirectoryOf(const std::string& path);

// Puts the file from in place of the file to in one step: readers see either the
// old file whole or the new one whole, also after a crash. The new file's data is
// flushed first. Raises when the replacement cannot be made; to is then unchanged.
void ReplaceFile(const std::string& from, const std::string& to);

} // namespace platform
