#pragma once
// What one answer of the compression service may cost at most. The benchmarks'
// largest envelope is about 50 MB (bench/feed, bench/download), so each limit leaves
// at least five times that for real feeds.

#include <cstdint>

namespace feed {

// Bytes of one answer's body held in memory while it arrives; past this the download
// ends with an error event and the body is released.
inline constexpr uint64_t kMaxReceivedBytes = uint64_t{256} << 20;

// Bytes of unpacked text written into an offline copy; past this the unpacking stops
// and the download ends in "errore", the previous copy kept.
inline constexpr uint64_t kMaxUnpackedBytes = uint64_t{256} << 20;

} // namespace feed
