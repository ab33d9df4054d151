#include "settings/inifile.h"

#include "platform/errors.h"
#include "platform/filedescriptor.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

using platform::FileDescriptor;

// Removes the temporary file of a write unless the write was committed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path)
        : path_(std::move(path))
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    const std::string& path() const { return path_; }
    void Commit() { committed_ = true; }

private:
    std::string path_;
    bool committed_ = false;
};

std::string Trim(std::string_view text)
{
    return std::string(platform::Trim(text));
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), platform::AsciiLower);
    return lower;
}

// A value as the reader sees it: trimmed, and without one pair of enclosing quotes.
std::string ReadableValue(std::string_view stored)
{
    std::string value = Trim(stored);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The reading rule of a section's name line: trimmed, it begins with "[" and ends
// with "]".
bool IsSectionLine(std::string_view line)
{
    const std::string_view trimmed = platform::Trim(line);
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw platform::EInOutError("Cannot write to \"" + path + "\": " + reason, EINVAL);
}

// The file that a write replaces: the path itself, or the file its chain of symbolic
// links ends at (which need not exist yet), so that a linked settings file stays one
// file.
std::string LinkTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status { };
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return current;
            }
            platform::FailFile("Cannot write", path, errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            return current;
        }
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 256) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) {
            platform::FailFile("Cannot write", path, errno);
        }
        if (static_cast<std::size_t>(length) >= target.size()) {
            continue; // the link changed meanwhile: read it again
        }
        target.resize(static_cast<std::size_t>(length));
        current = (!target.empty() && target.front() == '/') ? target : platform::FolderOf(current) + target;
    }
    platform::FailFile("Cannot write", path, ELOOP);
}

// Temporary files of a write are named after the file they replace, with this
// infix and six characters of mkostemp's: "Quorva.ini.tmp-a1B2c3".
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kTemporarySuffixLength = 6;

bool IsTemporaryName(std::string_view name, std::string_view target)
{
    if (name.size() != target.size() + kTemporaryInfix.size() + kTemporarySuffixLength
        || name.substr(0, target.size()) != target
        || name.substr(target.size(), kTemporaryInfix.size()) != kTemporaryInfix) {
        return false;
    }
    return std::all_of(name.end() - kTemporarySuffixLength, name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Finds the next CR or LF of a text. The next of each is remembered, so that every
// byte is searched once however long the lines, at memchr's speed.
class LineEnds {
public:
    explicit LineEnds(std::string_view text)
        : text_(text)
        , nextCr_(Find('\r', 0))
        , nextLf_(Find('\n', 0))
    {
    }
    // The position of the first CR or LF at or after from; the text's size when none.
    std::size_t Next(std::size_t from)
    {
        if (nextCr_ < from) {
            nextCr_ = Find('\r', from);
        }
        if (nextLf_ < from) {
            nextLf_ = Find('\n', from);
        }
        return std::min(nextCr_, nextLf_);
    }

private:
    std::size_t Find(char c, std::size_t from) const
    {
        const void* found = std::memchr(text_.data() + from, c, text_.size() - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                     : text_.size();
    }

    std::string_view text_;
    std::size_t nextCr_;
    std::size_t nextLf_;
};

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Removes the temporary files that writes ended by a crash or a kill left beside the
// target. A write holds a lock on its temporary file until it has renamed it, so a
// file whose lock can be taken belongs to no running write. Only regular files of
// this user with exactly the temporary name are touched; nothing here can fail the
// write.
void RemoveLeftTemporaries(const std::string& target)
{
    const std::string name = platform::FileNameOf(target);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(platform::FolderOf(target).c_str()));
    if (!dir) {
        return;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsTemporaryName(entry->d_name, name)) {
            continue;
        }
        const FileDescriptor file(
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened { };
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)
            || opened.st_uid != ::geteuid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        struct stat named { };
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

} // namespace

TIniFile::TIniFile(std::string path)
    : path_(std::move(path))
{
    const std::string content = platform::ReadWholeFile(path_, platform::MissingFile::ReadsEmpty);

    // A UTF-8 byte-order mark, as some editors write one, is no part of the first line;
    // it is written back with the file.
    std::size_t start = 0;
    if (content.starts_with(kByteOrderMark)) {
        byteOrderMark_ = true;
        start = kByteOrderMark.size();
    }

    // Sections by their name in lower case, so that a file of many sections reads in
    // linear time.
    std::unordered_map<std::string, std::size_t> sectionIndex;
    Section* current = nullptr;
    LineEnds lineEnds(content);
    while (start < content.size()) {
        const std::size_t end = lineEnds.Next(start);
        const std::string_view line(content.data() + start, end - start);
        start = end;
        if (start < content.size()) {
            // CR LF counts as one line end; a lone CR or LF as one as well.
            start += (content[start] == '\r' && start + 1 < content.size() && content[start + 1] == '\n') ? 2
                                                                                                          : 1;
        }

        if (IsSectionLine(line)) {
            const std::string_view trimmed = platform::Trim(line);
            const std::string name = Trim(trimmed.substr(1, trimmed.size() - 2));
            const auto [found, added] = sectionIndex.try_emplace(LowerAscii(name), sections_.size());
            if (added) {
                sections_.push_back(Section { name, {} });
            }
            current = &sections_[found->second];
            continue;
        }
        if (current == nullptr) {
            continue; // text before the first section
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string key = Trim(line.substr(0, equals));
        if (key.empty()) {
            continue;
        }
        current->entries.push_back(Entry { std::move(key), Trim(line.substr(equals + 1)) });
    }
}

TIniFile::Section* TIniFile::FindSection(std::vector<Section>& sections, const std::string& name)
{
    const auto it = std::find_if(sections.begin(), sections.end(),
        [&](const Section& s) { return platform::SameTextNoCase(s.name, name); });
    return it == sections.end() ? nullptr : &*it;
}

const TIniFile::Section* TIniFile::FindSection(const std::vector<Section>& sections, const std::string& name)
{
    const auto it = std::find_if(sections.begin(), sections.end(),
        [&](const Section& s) { return platform::SameTextNoCase(s.name, name); });
    return it == sections.end() ? nullptr : &*it;
}

const TIniFile::Entry* TIniFile::FindEntry(const Section& section, const std::string& key)
{
    const auto it = std::find_if(section.entries.begin(), section.entries.end(),
        [&](const Entry& e) { return platform::SameTextNoCase(e.key, key); });
    return it == section.entries.end() ? nullptr : &*it;
}

std::string TIniFile::ReadString(
    const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    const Section* found = FindSection(sections_, Trim(section));
    if (found == nullptr) {
        return defaultValue;
    }
    const Entry* entry = FindEntry(*found, Trim(key));
    return entry == nullptr ? defaultValue : ReadableValue(entry->value);
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double defaultValue) const
{
    if (!ValueExists(section, key)) {
        return defaultValue;
    }
    return platform::TryStrToFloat(ReadString(section, key, {})).value_or(defaultValue);
}

std::string TIniFile::KeyRefusal(const std::string& key, const std::string& value)
{
    const std::string keyName = Trim(key);
    if (platform::HasLineBreak(key)) {
        return "the key \"" + key + "\" holds a line break";
    }
    if (keyName.empty()) {
        return "the key is empty";
    }
    if (keyName.find('=') != std::string::npos) {
        return "the key \"" + keyName + "\" holds \"=\"";
    }
    // The entry is written as "key=value": a key beginning with "[" is an entry like
    // any other unless that line would read back as a section's name line.
    if (IsSectionLine(keyName + "=" + value)) {
        return "the line \"" + keyName + "=" + value + "\" would read back as a section";
    }
    return {};
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    if (platform::HasLineBreak(section)) {
        Refuse(path_, "the section name \"" + section + "\" holds a line break");
    }
    if (const std::string refusal = KeyRefusal(key, value); !refusal.empty()) {
        Refuse(path_, refusal);
    }
    if (platform::HasLineBreak(value)) {
        Refuse(path_, "the value of key \"" + keyName + "\" holds a line break");
    }

    // The change is made in place and undone should the file not be written: copying
    // the whole content for each write would make a long run of writes (an import of
    // many feeds) quadratic in allocations.
    Section* target = FindSection(sections_, sectionName);
    const bool newSection = target == nullptr;
    if (newSection) {
        sections_.push_back(Section { sectionName, {} });
        target = &sections_.back();
    }
    const auto entry = std::find_if(target->entries.begin(), target->entries.end(),
        [&](const Entry& e) { return platform::SameTextNoCase(e.key, keyName); });
    const bool newEntry = entry == target->entries.end();
    const std::size_t place = static_cast<std::size_t>(entry - target->entries.begin());
    std::string previous;
    try {
        if (newEntry)
            target->entries.push_back(Entry { keyName, value });
        else {
            previous = entry->value;
            entry->value = value;
        }
        Save(sections_);
    } catch (...) {
        if (newSection)
            sections_.pop_back();
        else if (newEntry && target->entries.size() > place)
            target->entries.pop_back();
        else if (!newEntry)
            target->entries[place].value = std::move(previous);
        throw;
    }
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, platform::FloatToStr(value));
}

bool TIniFile::SectionExists(const std::string& section) const
{
    return FindSection(sections_, Trim(section)) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    const Section* found = FindSection(sections_, Trim(section));
    return found != nullptr && FindEntry(*found, Trim(key)) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> keys;
    const Section* found = FindSection(sections_, Trim(section));
    if (found == nullptr) {
        return keys;
    }
    std::unordered_set<std::string> seen;
    for (const Entry& entry : found->entries) {
        // A key repeated in the file counts once, at its first place.
        if (seen.insert(LowerAscii(entry.key)).second) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    if (!ValueExists(sectionName, keyName)) {
        return; // nothing to remove, the file stays as it is
    }
    std::vector<Section> changed = sections_;
    Section* target = FindSection(changed, sectionName);
    std::erase_if(target->entries, [&](const Entry& e) { return platform::SameTextNoCase(e.key, keyName); });
    if (target->entries.empty()) {
        changed.erase(changed.begin() + (target - changed.data()));
    }
    Save(changed);
    sections_ = std::move(changed);
}

void TIniFile::Save(const std::vector<Section>& sections) const
{
    // The text is built in one block of its final size.
    std::size_t size = byteOrderMark_ ? kByteOrderMark.size() : 0;
    for (const Section& section : sections) {
        size += section.name.size() + 6;
        for (const Entry& entry : section.entries)
            size += entry.key.size() + entry.value.size() + 3;
    }
    std::string text;
    text.reserve(size);
    if (byteOrderMark_)
        text += kByteOrderMark;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += '[';
        text += sections[i].name;
        text += "]\r\n";
        for (const Entry& entry : sections[i].entries) {
            text += entry.key;
            text += '=';
            text += entry.value;
            text += "\r\n";
        }
    }

    // The new text goes to a temporary file beside the file it replaces, which is then
    // renamed over it: a reader sees the old file or the new one, never a part.
    const std::string target = LinkTarget(path_);
    mode_t mode = 0644; // keep the permission bits of the file being replaced
    struct stat status { };
    if (::lstat(target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            Refuse(path_, "it is not a regular file");
        }
        mode = status.st_mode & 07777;
    }
    RemoveLeftTemporaries(target);

    std::string pattern = target + std::string(kTemporaryInfix) + std::string(kTemporarySuffixLength, 'X');
    const FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.get() < 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    TemporaryFile temporary(pattern);
    // Held until the rename, so that no other write takes this file for a left one.
    if (::flock(file.get(), LOCK_EX) != 0 || ::fchmod(file.get(), mode) != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    platform::WriteAll(file.get(), text, path_);
    if (::fsync(file.get()) != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    temporary.Commit();
    platform::SyncDirectoryOf(target);
}
