#pragma once
// The settings-file object: an INI text file read whole on creation and written whole,
// atomically, by each change. Sections and keys compare without regard to ASCII
// letter case; keys and values are trimmed of blanks and control characters; one pair
// of enclosing quotation marks is removed from a value on reading. A UTF-8
// byte-order mark at the start is skipped and kept.
//
// A write replaces the file (or the file its symbolic link points at) through a
// temporary file beside it, "<name>.tmp-XXXXXX", and removes such files that an
// interrupted earlier write left.

#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Reads the file at path. A missing file gives an empty object; a file that exists
    // but cannot be read, or is no regular file, raises EInOutError.
    explicit TIniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::string ReadString(
        const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // The value read as a number in the device's format, or the default when the key is
    // missing or its value is no number.
    double ReadFloat(const std::string& section, const std::string& key, double defaultValue) const;

    // Set the key (adding section and key when missing) and write the file at once.
    // A key or value holding a line break, a key holding "=", or an entry whose line
    // "key=value" would read back as a section's name line ("[a" with "b]") raises
    // EInOutError and leaves the file and the object as they were.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Why a key could not be written with this value and read back as it is (a line
    // break, nothing left after trimming, "=" in it, a line that reads as a section);
    // empty when it can.
    static std::string KeyRefusal(const std::string& key, const std::string& value);
    void WriteFloat(const std::string& section, const std::string& key, double value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The section's key names in file order; empty when the section is missing.
    std::vector<std::string> ReadSection(const std::string& section) const;
    // Removes the key, and the section with its last key, and writes the file.
    void DeleteKey(const std::string& section, const std::string& key);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Lookups by a name already trimmed, without regard to ASCII letter case.
    static Section* FindSection(std::vector<Section>& sections, const std::string& name);
    static const Section* FindSection(const std::vector<Section>& sections, const std::string& name);
    static const Entry* FindEntry(const Section& section, const std::string& key);

    // Writes the given content as the whole file, atomically; the object's own
    // content is replaced by the caller only after this succeeded.
    void Save(const std::vector<Section>& sections) const;

    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    std::string path_;
    bool byteOrderMark_ = false;
    std::vector<Section> sections_;
};
