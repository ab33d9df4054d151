#pragma once
// The device's ANSI code page, Windows-1252. Characters it cannot hold become its
// default character "?". Texts inside the reader are UTF-8; file paths and the
// reduction of item texts pass through this code page.

#include <string>
#include <string_view>

namespace platform {

inline constexpr char kAnsiDefaultChar = '?';

// UTF-8 to Windows-1252 bytes. A character outside the code page, and every byte of
// a malformed UTF-8 sequence, becomes "?".
std::string Utf8ToAnsi(std::string_view utf8);

// Windows-1252 bytes to UTF-8. The five bytes that the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so that
// every byte round-trips.
std::string AnsiToUtf8(std::string_view ansi);

// A file path as the file system sees it: the UTF-8 text taken through the ANSI
// code page and back, so that characters the device could not name become "?".
std::string AnsiPath(std::string_view utf8);

// The UTF-8 text with every byte of a malformed sequence replaced by "?", as
// Utf8ToAnsi replaces it; well-formed characters stay, those outside the code page
// included. For file names that must keep every character the name can hold.
std::string ValidUtf8(std::string_view utf8);

// UTF-8 and UTF-16 for the texts that cross into the device services library.
// Malformed UTF-8 gives U+FFFD; unpaired surrogates give U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace platform
