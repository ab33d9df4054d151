#include "feed/gunzip.h"

#include "platform/errors.h"
#include "platform/filedescriptor.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    }

    if (output.Close() != 0 && result == 0)
        result = errno > 0 ? errno : EIO;
    // A stream that ended before its trailer is reported by the close.
    const int closed = input ? ::gzclose(input) : Z_STREAM_ERROR;
    if (closed != Z_OK && result == 0)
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
