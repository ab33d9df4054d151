// The unpacking of an answer and the rewriting of its text, on arbitrary bodies. The
// first byte of the input chooses how the body is made from the payload (the input
// from its sixth byte on, 33 times over when byte 1 has its top bit, so that it
// outgrows the unpacking buffer); bytes 1 to 4 are the parameters:
//   0 raw:      the payload itself;
//   1 gzip:     the payload compressed (level and header fields from byte 1);
//   2 flipped:  as 1, then one byte of the stream changed (position from bytes 2-3,
//               mask from byte 4);
//   3 cut:      as 1, cut short (length from bytes 2-3);
//   4 members:  the payload in two parts, each compressed, one stream after the other;
//   5 limited:  as 1, unpacked into a copy that the file-size limit (bytes 2-3) cuts;
//   6 members cut: as 4 (split from byte 4), cut short (length from bytes 2-3).
// The body is written to the transfer file and unpacked into the offline copy, which
// held an older copy; then the copy's text is rewritten.
//
// Oracle: the result is 0, -1, -2, -3 or positive; a body that does not begin with the
// gzip magic bytes is copied unchanged with 0; a whole stream (1, 4) unpacks to the
// payload with 0; a changed one gives 0 only with the payload (or, its magic bytes
// broken, with the body copied); a cut one of two bytes or more gives a prefix of the
// payload and not 0, unless it ends right after a whole first member (the one byte of
// the second that may stay is passed over), which gives that member's part with 0;
// a limited one gives the payload's first bytes up to the limit,
// and -1 when the limit cut it. The rewritten copy equals a line-by-line reference of
// the rewriting: LF line ends only, no CR, none of the four references, no Ctrl-Z,
// a final LF unless empty. Under a limit of half the payload on the unpacked text,
// both unpackings give the result of the unlimited one while what it unpacked fits,
// and kGunzipTooLarge with at most the limit written once it does not.

#include "file_size_limit.h"
#include "fuzz_check.h"

#include "feed/gunzip.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <zlib.h>

namespace {

enum Mode { kRaw, kGzip, kFlipped, kCut, kMembers, kLimited, kMembersCut, kModes };

struct Body {
    Mode mode = kRaw;
    std::string payload;
    std::string bytes; // what the transfer file holds
    std::size_t position = 0; // of the flipped byte, the cut, the split or the limit
    std::size_t split = 0; // of the payload between two members
    std::size_t firstMember = 0; // the length of the first member's stream
};

// The gzip stream of the payload at the level that options % 10 gives, with a name
// (0x10), a comment (0x20) and a header CRC (0x40) as options ask.
std::string Compressed(std::string_view payload, uint8_t options)
{
    char name[] = "feed.xml";
    char comment[] = "Quorva";
    gz_header header {};
    header.name = (options & 0x10) ? reinterpret_cast<Bytef*>(name) : Z_NULL;
    header.comment = (options & 0x20) ? reinterpret_cast<Bytef*>(comment) : Z_NULL;
    header.hcrc = (options & 0x40) ? 1 : 0;

    z_stream stream {};
    FUZZ_CHECK(deflateInit2(&stream, options % 10, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    FUZZ_CHECK(deflateSetHeader(&stream, &header) == Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(payload.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    stream.avail_in = static_cast<uInt>(payload.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    FUZZ_CHECK(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Body MakeBody(const uint8_t* data, std::size_t size)
{
    uint8_t parameters[5] = {};
    std::copy_n(data, std::min<std::size_t>(size, 5), parameters);
    Body body;
    body.mode = static_cast<Mode>(parameters[0] % kModes);
    const std::size_t number = parameters[2] | (static_cast<std::size_t>(parameters[3]) << 8);
    if (size > 5) {
        const std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
        // Repeated, the payload outgrows the unpacking buffer from a small input.
        for (int i = (parameters[1] & 0x80) ? 33 : 1; i > 0; --i)
            body.payload += rest;
    }
    if (body.mode == kRaw) {
        body.bytes = body.payload;
        return body;
    }
    if (body.mode == kMembers || body.mode == kMembersCut) {
        body.split = body.mode == kMembers ? number % (body.payload.size() + 1)
                                           : body.payload.size() * parameters[4] / 255;
        const std::string_view payload(body.payload);
        const std::string first = Compressed(payload.substr(0, body.split), parameters[1]);
        body.firstMember = first.size();
        body.bytes = first + Compressed(payload.substr(body.split), parameters[1]);
        if (body.mode == kMembersCut) {
            body.position = number % body.bytes.size();
            body.bytes.resize(body.position);
        }
        return body;
    }
    body.bytes = Compressed(body.payload, parameters[1]);
    if (body.mode == kFlipped) {
        body.position = number % body.bytes.size();
        body.bytes[body.position] = static_cast<char>(body.bytes[body.position] ^ (parameters[4] | 1));
    } else if (body.mode == kCut) {
        body.position = number % body.bytes.size();
        body.bytes.resize(body.position);
    } else if (body.mode == kLimited) {
        // Over the whole range of a repeated payload.
        body.position = (number * 33) % (body.payload.size() + 1);
    }
    return body;
}

bool IsPrefix(std::string_view part, std::string_view whole)
{
    return part.size() <= whole.size() && whole.substr(0, part.size()) == part;
}

void CheckUnpacked(const Body& body, int result, const std::string& copy)
{
    FUZZ_CHECK(result == 0 || result == kGunzipWriteFailed || result == kGunzipCloseFailed
        || result == kGunzipReadFailed || result > 0);
    const bool magic = body.bytes.size() >= 2 && body.bytes[0] == '\x1F' && body.bytes[1] == '\x8B';
    if (!magic)
        FUZZ_CHECK(result == 0 && copy == body.bytes);
    switch (body.mode) {
    case kRaw:
        break;
    case kGzip:
    case kMembers:
        FUZZ_CHECK(result == 0 && copy == body.payload);
        break;
    case kFlipped:
        if (result == 0)
            FUZZ_CHECK(copy == body.payload || (!magic && copy == body.bytes));
        break;
    case kCut:
        if (body.bytes.size() >= 2)
            FUZZ_CHECK(result != 0 && IsPrefix(copy, body.payload));
        break;
    case kMembersCut:
        if (body.position == body.firstMember || body.position == body.firstMember + 1)
            FUZZ_CHECK(result == 0 && copy == body.payload.substr(0, body.split));
        else if (body.bytes.size() >= 2)
            FUZZ_CHECK(result != 0 && IsPrefix(copy, body.payload));
        break;
    case kLimited:
        if (body.position < body.payload.size())
            FUZZ_CHECK(result == kGunzipWriteFailed && copy == body.payload.substr(0, body.position));
        else
            FUZZ_CHECK(result == 0 && copy == body.payload);
        break;
    case kModes:
        FUZZ_CHECK(false);
    }
}

// The rewriting as the text is read line by line: a line ends at CR LF, LF or a CR
// alone, Ctrl-Z ends the text, each reference is replaced as long as the line holds
// it, and every line gets one LF.
std::string ReferenceFix(const std::string& text)
{
    const std::string_view input = std::string_view(text).substr(0, text.find('\x1A'));
    std::string out;
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = start;
        while (end < input.size() && input[end] != '\r' && input[end] != '\n')
            ++end;
        std::string line(input.substr(start, end - start));
        for (const char* reference : { "&#x91;", "&#x92;", "&#x93;", "&#x94;" })
            for (std::size_t at = line.find(reference); at != std::string::npos; at = line.find(reference))
                line.replace(at, 6, "'");
        out += line;
        out += '\n';
        start = end;
        if (start < input.size())
            start += (input[start] == '\r' && start + 1 < input.size() && input[start + 1] == '\n') ? 2 : 1;
    }
    return out;
}

void CheckRewritten(const std::string& before, const std::string& after)
{
    FUZZ_CHECK(after == ReferenceFix(before));
    FUZZ_CHECK(after.find_first_of("\r\x1A") == std::string::npos);
    for (const char* reference : { "&#x91;", "&#x92;", "&#x93;", "&#x94;" })
        FUZZ_CHECK(after.find(reference) == std::string::npos);
    FUZZ_CHECK(after.empty() || after.back() == '\n');
    FUZZ_CHECK(after.empty() == (before.substr(0, before.find('\x1A')).empty()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string transfer = fuzz_support::ScratchFolder() + "/tmpinfile";
    static const std::string copyPath = fuzz_support::ScratchFolder() + "/feed.xml";
    static const std::string fixedPath = fuzz_support::ScratchFolder() + "/download.part";

    const Body body = MakeBody(data, size);
    fuzz_support::WriteFile(transfer, body.bytes.data(), body.bytes.size());
    const std::string older = "<Quorva><originalSize>1</originalSize></Quorva>\r\n";
    fuzz_support::WriteFile(copyPath, older.data(), older.size());

    int result;
    if (body.mode == kLimited) {
        const testing_support::FileSizeLimit limit(body.position);
        result = GunzipFile(transfer, copyPath);
    } else {
        result = GunzipFile(transfer, copyPath);
    }
    const std::string copy = fuzz_support::ReadFile(copyPath);
    CheckUnpacked(body, result, copy);

    FixQuoteEntitiesFile(copyPath);
    const std::string rewritten = fuzz_support::ReadFile(copyPath);
    CheckRewritten(copy, rewritten);

    // The completion unpacks and rewrites in one pass: the same result and, for a
    // stream read whole, the same text as the two steps one after the other.
    if (body.mode != kLimited) {
        const int onePass = GunzipFixingQuotes(transfer, fixedPath);
        FUZZ_CHECK(onePass == result);
        if (result == 0)
            FUZZ_CHECK(fuzz_support::ReadFile(fixedPath) == rewritten);
    }
    // The unpacked limit: the same text is read up to it, whatever the stream.
    if (body.mode != kLimited) {
        const uint64_t limit = body.payload.size() / 2;
        const int limited = GunzipFile(transfer, copyPath, limit);
        const std::string part = fuzz_support::ReadFile(copyPath);
        FUZZ_CHECK(GunzipFixingQuotes(transfer, fixedPath, limit) == limited);
        if (copy.size() > limit) {
            FUZZ_CHECK(limited == kGunzipTooLarge && part.size() <= limit && IsPrefix(part, copy));
            FUZZ_CHECK(fuzz_support::ReadFile(fixedPath).size() <= limit);
        } else {
            FUZZ_CHECK(limited == result && part == copy);
        }
    }
    FUZZ_CHECK(FixQuoteText(body.payload) == ReferenceFix(body.payload));
    return 0;
}
