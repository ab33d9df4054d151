#pragma once
// Text helpers of the class library's kind.

#include <algorithm>
#include <string_view>

namespace platform {

// A blank in the class library's sense: any character of code 32 or below.
inline bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The text without the blanks and control characters at both ends.
inline std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// ASCII letters in lower case; every other byte as it is.
inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Two texts equal but for the case of ASCII letters.
inline bool SameTextNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return AsciiLower(x) == AsciiLower(y);
    });
}

// The text holds a CR or an LF.
inline bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace platform
