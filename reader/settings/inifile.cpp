#include "settings/inifile.h"

#include "platform/errors.h"
#include "platform/filedescriptor.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return AsciiLower(x) == AsciiLower(y);
    });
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

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

[[noreturn]] void Refuse(const std::string& path, const std::string& reason)
{
    throw platform::EInOutError("Cannot write to \"" + path + "\": " + reason, EINVAL);
}

} // namespace

TIniFile::TIniFile(std::string path)
    : path_(std::move(path))
{
    const std::string content = platform::ReadWholeFile(path_, platform::MissingFile::ReadsEmpty);

    Section* current = nullptr;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string_view line(content.data() + start, end - start);
        start = end;
        if (start < content.size()) {
            // CR LF counts as one line end; a lone CR or LF as one as well.
            start += (content[start] == '\r' && start + 1 < content.size() && content[start + 1] == '\n') ? 2
                                                                                                          : 1;
        }

        const std::string trimmed = Trim(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            const std::string name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
            current = FindSection(sections_, name);
            if (current == nullptr) {
                sections_.push_back(Section { name, {} });
                current = &sections_.back();
            }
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
    const auto it = std::find_if(
        sections.begin(), sections.end(), [&](const Section& s) { return SameName(s.name, name); });
    return it == sections.end() ? nullptr : &*it;
}

const TIniFile::Section* TIniFile::FindSection(const std::vector<Section>& sections, const std::string& name)
{
    const auto it = std::find_if(
        sections.begin(), sections.end(), [&](const Section& s) { return SameName(s.name, name); });
    return it == sections.end() ? nullptr : &*it;
}

const TIniFile::Entry* TIniFile::FindEntry(const Section& section, const std::string& key)
{
    const auto it = std::find_if(
        section.entries.begin(), section.entries.end(), [&](const Entry& e) { return SameName(e.key, key); });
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

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    if (HasLineBreak(section)) {
        Refuse(path_, "the section name \"" + section + "\" holds a line break");
    }
    if (HasLineBreak(key)) {
        Refuse(path_, "the key \"" + key + "\" holds a line break");
    }
    if (keyName.empty()) {
        Refuse(path_, "the key is empty");
    }
    if (keyName.find('=') != std::string::npos) {
        Refuse(path_, "the key \"" + keyName + "\" holds \"=\"");
    }
    if (keyName.front() == '[') {
        Refuse(path_, "the key \"" + keyName + "\" begins with \"[\"");
    }
    if (HasLineBreak(value)) {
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
        [&](const Entry& e) { return SameName(e.key, keyName); });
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
    for (const Entry& entry : found->entries) {
        // A key repeated in the file counts once, at its first place.
        const bool seen = std::any_of(
            keys.begin(), keys.end(), [&](const std::string& k) { return SameName(k, entry.key); });
        if (!seen) {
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
    std::erase_if(target->entries, [&](const Entry& e) { return SameName(e.key, keyName); });
    if (target->entries.empty()) {
        changed.erase(changed.begin() + (target - changed.data()));
    }
    Save(changed);
    sections_ = std::move(changed);
}

void TIniFile::Save(const std::vector<Section>& sections) const
{
    // The text is built in one block of its final size.
    std::size_t size = 0;
    for (const Section& section : sections) {
        size += section.name.size() + 6;
        for (const Entry& entry : section.entries)
            size += entry.key.size() + entry.value.size() + 3;
    }
    std::string text;
    text.reserve(size);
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

    // Keep the permission bits of the file being replaced.
    mode_t mode = 0644;
    struct stat status { };
    if (::stat(path_.c_str(), &status) == 0) {
        mode = status.st_mode & 07777;
    }

    std::string pattern = path_ + ".XXXXXX";
    FileDescriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.get() < 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    TemporaryFile temporary(pattern);
    if (::fchmod(file.get(), mode) != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    platform::WriteAll(file.get(), text, path_);
    if (::fsync(file.get()) != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    if (file.Close() != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    if (::rename(temporary.path().c_str(), path_.c_str()) != 0) {
        platform::FailFile("Cannot write", path_, errno);
    }
    temporary.Commit();
    platform::SyncDirectoryOf(path_);
}
