#pragma once
// Text helpers of the class library's kind.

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

} // namespace platform
