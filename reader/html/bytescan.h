#pragma once
// Word-at-a-time tests for the tokenizer's scans over text: eight bytes of the text
// are looked at in one step.

#include <bit>
#include <cstdint>
#include <cstring>

namespace htmlscan {

inline constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

inline std::uint64_t LoadWord(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The index of the first byte of the word (in text order) that mask marks.
inline int FirstMarkedByte(std::uint64_t mask)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(mask) / 8;
    else
        return std::countl_zero(mask) / 8;
}

// True when some byte of the word is zero (exact, not only a hint).
constexpr bool HasZeroByte(std::uint64_t v)
{
    return ((v - kLowBits) & ~v & kHighBits) != 0;
}

} // namespace htmlscan
