// The settings file on arbitrary contents. The input is a section, a key and a value,
// each ended by a NUL byte, followed by the file's bytes (an input with fewer than
// three NULs is the file alone, written to with a fixed key). Oracle: exactly the
// writes that could not read back are refused (a line break anywhere, a key empty once
// trimmed or holding "=", a line "key=value" that reads as a section's name line); a
// refused write changes neither the file nor the object; an accepted one reads back as the reading
// rules give the value (trimmed, one pair of enclosing quotes removed), from the
// object and from a new object on the written file; writing the same value again from
// that new object gives the same bytes (the written file reads back to the same
// sections); no temporary file stays behind.

#include "fuzz_check.h"

#include "platform/errors.h"
#include "platform/text.h"
#include "settings/inifile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct Input {
    std::string section = "urls";
    std::string key = "feed";
    std::string value = "http://example.org/rss";
    std::string_view file;
};

Input Split(std::string_view bytes)
{
    Input input;
    std::string fields[3];
    std::string_view rest = bytes;
    for (std::string& field : fields) {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) {
            input.file = bytes;
            return input;
        }
        field = rest.substr(0, nul);
        rest.remove_prefix(nul + 1);
    }
    input.section = fields[0];
    input.key = fields[1];
    input.value = fields[2];
    input.file = rest;
    return input;
}

// Whether the write of the input is one that could not read back as written.
bool Unwritable(const Input& input)
{
    const std::string key(platform::Trim(input.key));
    return platform::HasLineBreak(input.section) || platform::HasLineBreak(input.key)
        || platform::HasLineBreak(input.value) || key.empty() || key.find('=') != std::string::npos
        || fuzz_support::ReadsAsSection(key + "=" + input.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzz_support::ScratchFolder() + "/Quorva.ini";
    const Input input = Split(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz_support::WriteFile(path, input.file.data(), input.file.size());

    TIniFile ini(path);
    const std::string marker = "\x01missing";
    const std::string before = ini.ReadString(input.section, input.key, marker);
    try {
        ini.WriteString(input.section, input.key, input.value);
    } catch (const platform::EInOutError&) {
        FUZZ_CHECK(Unwritable(input));
        FUZZ_CHECK(fuzz_support::ReadFile(path) == input.file);
        FUZZ_CHECK(ini.ReadString(input.section, input.key, marker) == before);
        FUZZ_CHECK(fuzz_support::FilesIn(fuzz_support::ScratchFolder()) == 1);
        return 0;
    }
    FUZZ_CHECK(!Unwritable(input));
    const std::string expected = fuzz_support::ValueAsRead(input.value);
    FUZZ_CHECK(ini.ReadString(input.section, input.key, marker) == expected);
    FUZZ_CHECK(ini.SectionExists(input.section) && ini.ValueExists(input.section, input.key));
    const std::string written = fuzz_support::ReadFile(path);
    FUZZ_CHECK(fuzz_support::FilesIn(fuzz_support::ScratchFolder()) == 1);

    TIniFile again(path);
    FUZZ_CHECK(again.ReadString(input.section, input.key, marker) == expected);
    const auto keys = again.ReadSection(input.section);
    FUZZ_CHECK(std::count_if(keys.begin(), keys.end(), [&](const std::string& k) {
        return platform::SameTextNoCase(k, platform::Trim(input.key));
    }) == 1);
    FUZZ_CHECK(keys == ini.ReadSection(input.section));
    again.WriteString(input.section, input.key, input.value);
    FUZZ_CHECK(fuzz_support::ReadFile(path) == written);
    return 0;
}
