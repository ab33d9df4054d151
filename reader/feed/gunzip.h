#pragma once
// Unpacking the downloaded answer and rewriting its quotation-mark references.

#include "feed/limits.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one buffer that every unpacking step goes through.
inline constexpr std::size_t kGunzipBufferSize = 16384;
extern std::array<char, kGunzipBufferSize> GunzipBuffer;

// The results of GunzipFile besides 0 (all unpacked, both files closed) and a
// positive number (the error number of a failed close of dest).
inline constexpr int kGunzipWriteFailed = -1; // fewer bytes written than read
inline constexpr int kGunzipCloseFailed = -2; // read to its end, but the stream is broken
inline constexpr int kGunzipReadFailed = -3; // the stream could not be read on
inline constexpr int kGunzipTooLarge = -4; // the unpacked text passed maxUnpacked bytes

// Unpacks the gzip file source into dest, a new file made by platform::CreateNewFile
// (whatever stood at the name is removed, never followed). A file that is no gzip
// stream is copied as it stands. The unpacking stops as soon as the unpacked text
// passes maxUnpacked bytes; dest then holds at most that many. Raises EInOutError
// when dest cannot be created; every other failure is the result.
int GunzipFile(
    const std::string& source, const std::string& dest, uint64_t maxUnpacked = feed::kMaxUnpackedBytes);

// The text with CR LF, LF and a lone CR each ending a line and every line ending
// with one LF, cut at the first Ctrl-Z, and "&#x91;" to "&#x94;" (exactly so, case
// counting) each replaced by an apostrophe. Bytes are copied as they are.
std::string FixQuoteText(std::string text);

// FixQuoteText on a text that arrives in pieces, with the same result whatever the
// cut: the few bytes that a piece ends with and the next may complete (a CR, the
// beginning of a reference) wait for it.
class QuoteFixer {
public:
    // Appends the rewritten form of the piece to out.
    void Feed(std::string_view piece, std::string& out);
    // Ends the text: appends what waited and the last line's line feed.
    void Finish(std::string& out);

private:
    std::string carry_;
    std::optional<char> lastByte_; // the last byte appended, none before the first
    bool ended_ = false; // by a Ctrl-Z or Finish: nothing more is taken
};

// GunzipFile, then FixQuoteText on what it unpacked, in one pass: the same result and
// the same dest as GunzipFile followed by FixQuoteEntitiesFile, without the unpacked
// text ever whole in memory or read back. On a failure dest holds a part of it.
// maxUnpacked counts the text as it is unpacked, before the rewriting.
int GunzipFixingQuotes(
    const std::string& source, const std::string& dest, uint64_t maxUnpacked = feed::kMaxUnpackedBytes);

// FixQuoteText on the file at path, rewritten in place. Raises EInOutError when the
// file cannot be read or written.
void FixQuoteEntitiesFile(const std::string& path);
