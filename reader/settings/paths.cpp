#include "settings/paths.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/filedescriptor.h"
#include "platform/locale.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string>& ProgramDirectoryStore()
{
    static std::optional<std::string> directory;
    return directory;
}

std::string WithTrailingSeparator(std::string directory)
{
    if (directory.empty() || directory.back() != '/') {
        directory += '/';
    }
    return directory;
}

// The folder of /proc/self/exe; the current folder when the link cannot be read.
std::string ExecutableDirectory()
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) {
            return "./";
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) {
        return "./";
    }
    return target.substr(0, slash + 1);
}

using platform::FileDescriptor;

// The longest file name, in bytes, that the file systems of the offline store take
// (NAME_MAX of ext4, XFS, Btrfs, tmpfs and the others).
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr std::string_view kOfflineCopyExtension = ".xml";

// 64-bit FNV-1a of the bytes.
uint64_t NameHash(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The offline copy's file name for a feed name whose safe form is stem (valid UTF-8).
// A name that fits is stem + ".xml"; a longer one keeps the stem's start, cut before a
// character, then "~" and 16 hex digits of the whole feed name, so that two long
// names that share their start still get two files.
std::string OfflineCopyFileName(std::string stem, std::string_view name)
{
    if (stem.size() + kOfflineCopyExtension.size() <= kMaxFileNameBytes) {
        stem += kOfflineCopyExtension;
        return stem;
    }
    char tag[1 + 16 + 1];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(NameHash(name)));
    std::size_t keep = kMaxFileNameBytes - kOfflineCopyExtension.size() - (sizeof tag - 1);
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
        --keep;
    stem.resize(keep);
    stem += tag;
    stem += kOfflineCopyExtension;
    return stem;
}

} // namespace

const std::string& ProgramDirectory()
{
    auto& directory = ProgramDirectoryStore();
    if (!directory) {
        directory = ExecutableDirectory();
    }
    return *directory;
}

void SetProgramDirectory(std::string directory)
{
    ProgramDirectoryStore() = WithTrailingSeparator(std::move(directory));
}

std::string SettingsFilePath()
{
    return ProgramDirectory() + "Quorva.ini";
}

std::string OfflineStoreFolder()
{
    return ProgramDirectory() + "oldRSS";
}

std::string TransferFilePath()
{
    return ProgramDirectory() + "tmpinfile";
}

std::string EnsureTrailingSlash(const std::string& text)
{
    if (!text.empty() && text.back() == '/') {
        return text;
    }
    return text + "/";
}

std::string SafeFeedFileName(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe) {
        if (static_cast<unsigned char>(c) < 32 || std::strchr("\\/:*?\"<>|", c) != nullptr) {
            c = '_';
        }
    }
    return safe;
}

std::string OfflineCopyPath(const std::string& name)
{
    // The program folder is the real folder on disk and is taken as it is. The file
    // name keeps every character of the feed's name, also those the device's code
    // page cannot hold: two names that differ only in such characters (Greek, Hebrew,
    // Cyrillic) must not share one offline copy. Names the code page can hold give
    // the same file names as they would through it. A name longer than a file name
    // may be is shortened (see OfflineCopyFileName): the device stores such a feed.
    const std::string stem = platform::ValidUtf8(SafeFeedFileName(name));
    return OfflineStoreFolder() + "/" + OfflineCopyFileName(stem, name);
}

std::string FileDateString(const std::string& path)
{
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        throw platform::EConvertError("Cannot read the date of \"" + path + "\": " + std::strerror(error));
    }
    struct stat status { };
    if (::fstat(file.get(), &status) != 0) {
        const int error = errno;
        throw platform::EConvertError("Cannot read the date of \"" + path + "\": " + std::strerror(error));
    }
    const std::time_t written = status.st_mtim.tv_sec;
    std::tm local {};
    if (::localtime_r(&written, &local) == nullptr) {
        throw platform::EConvertError("Cannot read the date of \"" + path + "\": the time is out of range");
    }
    // File dates keep seconds only to the even second below.
    local.tm_sec -= local.tm_sec % 2;
    return platform::DateTimeToStr(local);
}

int ComputeWorkAreaHeight(int top, int bottom, int border, int menu)
{
    return (bottom - top) - 2 * border - menu;
}

int ComputeWorkAreaWidth(int left, int right, int border)
{
    return (right - left) - 2 * border;
}

bool FileExists(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string ExtractFileExt(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}
