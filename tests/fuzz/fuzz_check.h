#pragma once
// What the fuzz targets share: a check that stops the run with the failed condition,
// and a scratch folder of the process for the files a target writes and reads back.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Stops the process (so that libFuzzer keeps the input) when the condition is false.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace fuzz_support {

// A folder of this process's own, on a memory file system when the machine has one
// (so that the many writes of a run cost no disk), removed when the process ends.
const std::string& ScratchFolder();

// Writes the bytes as the whole file at path; stops the run when that fails.
void WriteFile(const std::string& path, const void* data, std::size_t size);

// The whole file at path; stops the run when it cannot be read.
std::string ReadFile(const std::string& path);

// The number of entries in folder.
std::size_t FilesIn(const std::string& folder);

// A settings value as the settings file's reading rules give it back: trimmed, one
// pair of enclosing quotation marks removed.
std::string ValueAsRead(std::string_view value);

// Whether a settings-file line reads as a section's name line: trimmed, it begins
// with "[" and ends with "]".
bool ReadsAsSection(std::string_view line);

// Keeps libxml2 from printing the failures that it reports whatever the parse
// options ask (a wrong encoding, say); the run's log has no use for them.
void QuietXmlErrors();

} // namespace fuzz_support
