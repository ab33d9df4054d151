#include "feed/gunzip.h"

#include "platform/errors.h"
#include "platform/filedescriptor.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <zlib.h>

std::array<char, kGunzipBufferSize> GunzipBuffer;

namespace {

// Writes all n bytes unless the file refuses them; false then.
bool WriteBlock(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t count = ::write(fd, data, n);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        data += count;
        n -= static_cast<std::size_t>(count);
    }
    return true;
}

// The length field of a gzip trailer: the file's last four bytes, little-endian.
std::optional<uint32_t> TrailerLength(const std::string& path)
{
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    unsigned char bytes[4];
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 4
        || ::pread(file.get(), bytes, 4, status.st_size - 4) != 4)
        return std::nullopt;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

struct InflateEnd {
    void operator()(z_stream* stream) const noexcept { ::inflateEnd(stream); }
};

// Whether every gzip member of the data runs to its trailer, taken as gzread takes
// them: a member follows another where its magic bytes stand; other bytes after a
// member are passed over.
bool MembersComplete(std::string_view data)
{
    z_stream stream {};
    if (data.size() > UINT32_MAX || ::inflateInit2(&stream, 15 + 16) != Z_OK)
        return true; // nothing to tell
    const std::unique_ptr<z_stream, InflateEnd> end(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(GunzipBuffer.data());
        stream.avail_out = kGunzipBufferSize;
        const int status = ::inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            if (stream.avail_in < 2 || stream.next_in[0] != 0x1F || stream.next_in[1] != 0x8B)
                return true;
            ::inflateReset(&stream);
        } else if (status != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            return false;
        }
    }
}

// zlib's gzread ends a cut gzip stream as if it were whole, leaving gzclose nothing to
// report, when the read that takes the last input byte also fills zlib's output
// buffer. Such an end leaves a whole number of 16384-byte reads (one member) or a
// trailer whose length field differs from what was unpacked (several members, data
// after the stream); only then is the source read once more to see every member end.
bool CutWithoutError(const std::string& source, uint64_t unpacked)
{
    if (unpacked % kGunzipBufferSize != 0 && TrailerLength(source) == static_cast<uint32_t>(unpacked))
        return false;
    try {
        return !MembersComplete(platform::ReadWholeFile(source));
    } catch (const platform::EInOutError&) {
        return false; // gzread has read it; zlib's word stands
    }
}

// One of "&#x91;" to "&#x94;" begins at p, which has at least six bytes.
bool IsQuoteReference(const char* p)
{
    return std::memcmp(p, "&#x9", 4) == 0 && p[4] >= '1' && p[4] <= '4' && p[5] == ';';
}

// A beginning of "&#x91;" to "&#x94;": what the next piece may complete.
bool MayBeginQuoteReference(std::string_view rest)
{
    static constexpr std::string_view kPattern = "&#x9";
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (i < kPattern.size() ? c != kPattern[i] : (c < '1' || c > '4'))
            return false;
    }
    return true;
}

// The first CR or "&" from p on, or end; eight bytes at a time where it can.
const char* FindCrOrAmpersand(const char* p, const char* const end)
{
    constexpr std::uint64_t kLow = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kCrs = kLow * '\r';
    constexpr std::uint64_t kAmpersands = kLow * '&';
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const std::uint64_t cr = word ^ kCrs;
        const std::uint64_t ampersand = word ^ kAmpersands;
        // Some byte of cr or ampersand is zero.
        if ((((cr - kLow) & ~cr) | ((ampersand - kLow) & ~ampersand)) & kHigh)
            break;
    }
    while (p < end && *p != '\r' && *p != '&')
        ++p;
    return p;
}

// The rewritten text goes to the file in writes of about this size.
constexpr std::size_t kFixedWriteSize = 256 * 1024;

// Unpacks source into dest; with a fixer, the text goes through it on the way.
int Unpack(const std::string& source, const std::string& dest, QuoteFixer* fixer, uint64_t maxUnpacked)
{
    platform::FileDescriptor output(platform::CreateNewFile(dest));
    // A source that cannot be opened gives no handle; its first read then fails.
    gzFile input = ::gzopen(source.c_str(), "r");
    // A larger input buffer than zlib's own: fewer reads, the same bytes.
    if (input)
        ::gzbuffer(input, 128 * 1024);

    int result = 0;
    uint64_t unpacked = 0;
    std::string fixed;
    if (fixer)
        fixed.reserve(kFixedWriteSize + 2 * kGunzipBufferSize);
    for (;;) {
        const int n = input ? ::gzread(input, GunzipBuffer.data(), kGunzipBufferSize) : -1;
        if (n < 0) {
            result = kGunzipReadFailed;
            break;
        }
        unpacked += static_cast<uint64_t>(n);
        if (unpacked > maxUnpacked) {
            // A small answer may unpack to far more than any feed: nothing of this
            // block is written, and the rest is not read.
            result = kGunzipTooLarge;
            break;
        }
        std::string_view block(GunzipBuffer.data(), static_cast<std::size_t>(n));
        if (fixer) {
            if (n > 0)
                fixer->Feed(block, fixed);
            else
                fixer->Finish(fixed);
            if (n > 0 && fixed.size() < kFixedWriteSize)
                continue;
            block = fixed;
        }
        if (!WriteBlock(output.get(), block.data(), block.size())) {
            result = kGunzipWriteFailed;
            break;
        }
        fixed.clear();
        if (n == 0)
            break;
    }
    const bool compressed = input && ::gzdirect(input) == 0;

    if (output.Close() != 0 && result == 0)
        result = errno > 0 ? errno : EIO;
    // A stream that ended before its trailer is reported by the close.
    const int closed = input ? ::gzclose(input) : Z_STREAM_ERROR;
    if (closed != Z_OK && result == 0)
        result = kGunzipCloseFailed;
    if (result == 0 && compressed && CutWithoutError(source, unpacked))
        result = kGunzipCloseFailed;
    return result;
}

} // namespace

int GunzipFile(const std::string& source, const std::string& dest, uint64_t maxUnpacked)
{
    return Unpack(source, dest, nullptr, maxUnpacked);
}

int GunzipFixingQuotes(const std::string& source, const std::string& dest, uint64_t maxUnpacked)
{
    QuoteFixer fixer;
    return Unpack(source, dest, &fixer, maxUnpacked);
}

void QuoteFixer::Feed(std::string_view piece, std::string& out)
{
    if (ended_)
        return;
    std::string joined;
    if (!carry_.empty()) {
        joined = std::exchange(carry_, std::string()) + std::string(piece);
        piece = joined;
    }
    // Ctrl-Z ends the text as if the file ended there.
    bool last = false;
    if (const std::size_t end = piece.find('\x1A'); end != std::string_view::npos) {
        piece = piece.substr(0, end);
        ended_ = last = true;
    }

    const char* in = piece.data();
    const char* const end = in + piece.size();
    const std::size_t start = out.size();
    while (in < end) {
        // Copy up to the next byte that may change.
        const char* next = FindCrOrAmpersand(in, end);
        out.append(in, static_cast<std::size_t>(next - in));
        in = next;
        if (in == end)
            break;
        if (*in == '\r') {
            if (in + 1 == end && !last) {
                carry_.assign(in, 1); // a line feed may follow in the next piece
                break;
            }
            out.push_back('\n');
            in += (in + 1 < end && in[1] == '\n') ? 2 : 1;
        } else if (end - in >= 6) {
            const bool quote = IsQuoteReference(in);
            out.push_back(quote ? '\'' : '&');
            in += quote ? 6 : 1;
        } else if (!last
            && MayBeginQuoteReference(std::string_view(in, static_cast<std::size_t>(end - in)))) {
            carry_.assign(in, static_cast<std::size_t>(end - in));
            break;
        } else {
            out.push_back(*in++);
        }
    }
    if (out.size() > start)
        lastByte_ = out.back();
    if (last)
        Finish(out);
}

void QuoteFixer::Finish(std::string& out)
{
    if (!carry_.empty()) {
        // What waited is the end of the text: a lone CR, or no whole reference.
        const std::string rest = std::exchange(carry_, std::string());
        for (const char c : rest)
            out.push_back(c == '\r' ? '\n' : c);
        lastByte_ = out.back();
    }
    // Every line, the last one included, ends with one line feed.
    if (lastByte_ && *lastByte_ != '\n') {
        out.push_back('\n');
        lastByte_ = '\n';
    }
    ended_ = true;
}

std::string FixQuoteText(std::string text)
{
    std::string fixed;
    fixed.reserve(text.size() + 1);
    QuoteFixer fixer;
    fixer.Feed(text, fixed);
    fixer.Finish(fixed);
    return fixed;
}

void FixQuoteEntitiesFile(const std::string& path)
{
    platform::WriteWholeFile(path, FixQuoteText(platform::ReadWholeFile(path)));
}
