// Helpers shared by the sources of the library; not part of its interface.
#ifndef HALVEX_INTERNAL_H
#define HALVEX_INTERNAL_H

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace halvex::detail {

// Capacity of the dialog's path buffer in UTF-16 code units, closing NUL
// included.
inline constexpr std::size_t kPathBufferUnits = 4960;

// Copies `text` and a closing NUL into `buffer` when both fit. Otherwise the
// buffer is left empty and the result is false; nothing is ever written past
// its end.
inline bool storeText(std::u16string_view text, std::span<char16_t> buffer) noexcept
{
    if (buffer.empty()) {
        return false;
    }
    if (text.size() >= buffer.size()) {
        buffer[0] = u'\0';
        return false;
    }
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = u'\0';
    return true;
}

// A text argument as a view; NULL counts as an empty text.
inline std::u16string_view textArgument(const char16_t* text) noexcept
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace halvex::detail

#endif  // HALVEX_INTERNAL_H
