#pragma once
// Character references of the tokenizer's text runs: the table of named references,
// the byte each numeric value stands for, and the decoding of the references of a
// text in place. Also what the decoding needs to know of the device's ANSI code
// page: the UTF-8 form of each of its bytes, and which characters it holds.

#include <array>
#include <cstddef>
#include <string_view>

struct THTMLEntity {
    const char* Name; // "&eacute;"
    const char* Numeric; // "&#233;"
};

// The 100 named references of HTML 4.01: quot, amp, lt, gt, nbsp, then 161 to 255.
extern const std::array<THTMLEntity, 100> HtmlEntities;
// Byte for each numeric value 0..255: the value itself, a blank for 0..31 and 160.
extern const std::array<char, 256> HtmlCharMap;

// True when text is well-formed UTF-8 and the ANSI code page holds each of its
// characters, so that the trip through the code page gives it back unchanged.
bool CodePageHoldsAll(std::string_view text);

// Decodes the character references of the UTF-8 text in text[0, length) in one
// pass, in place, and returns its new length.
std::size_t DecodeReferences(char* text, std::size_t length);
