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

} // namespace

int GunzipFile(const std::string& source, const std::string& dest)
{
    // A source that cannot be opened gives no handle; its first read then fails.
    gzFile input = ::gzopen(source.c_str(), "r");
    platform::FileDescriptor output(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (output.get() < 0) {
        const int error = errno;
        if (input)
            ::gzclose(input);
        platform::FailFile("Cannot create", dest, error);
    }

    int result = 0;
    uint64_t unpacked = 0;
    for (;;) {
        const int n = input ? ::gzread(input, GunzipBuffer.data(), kGunzipBufferSize) : -1;
        if (n < 0) {
            result = kGunzipReadFailed;
            break;
        }
        if (n == 0)
            break;
        if (!WriteBlock(output.get(), GunzipBuffer.data(), static_cast<std::size_t>(n))) {
            result = kGunzipWriteFailed;
            break;
        }
        unpacked += static_cast<uint64_t>(n);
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

std::string FixQuoteText(std::string text)
{
    // Ctrl-Z ends the text as if the file ended there.
    if (const std::size_t end = text.find('\x1A'); end != std::string::npos)
        text.resize(end);

    // Rewritten in place: no step makes the text longer, except the last line end.
    char* const begin = text.data();
    const char* in = begin;
    const char* const end = begin + text.size();
    char* out = begin;
    while (in < end) {
        // Copy up to the next byte that may change.
        const char* next = in;
        while (next < end && *next != '\r' && *next != '&')
            ++next;
        if (out != in)
            std::memmove(out, in, static_cast<std::size_t>(next - in));
        out += next - in;
        in = next;
        if (in == end)
            break;
        if (*in == '\r') {
            *out++ = '\n';
            in += (in + 1 < end && in[1] == '\n') ? 2 : 1;
        } else if (end - in >= 6 && std::memcmp(in, "&#x9", 4) == 0 && in[4] >= '1' && in[4] <= '4'
            && in[5] == ';') {
            *out++ = '\'';
            in += 6;
        } else {
            *out++ = *in++;
        }
    }
    text.resize(static_cast<std::size_t>(out - begin));
    if (!text.empty() && text.back() != '\n')
        text.push_back('\n');
    return text;
}

void FixQuoteEntitiesFile(const std::string& path)
{
    platform::WriteWholeFile(path, FixQuoteText(platform::ReadWholeFile(path)));
}
