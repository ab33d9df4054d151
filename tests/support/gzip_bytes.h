#pragma once
// A gzip stream made in memory with zlib, and the ways the tests break one.

#include <stdexcept>
#include <string>
#include <string_view>

#include <zlib.h>

namespace testing_support {

// The whole gzip stream (header, deflate data, CRC-32 and length trailer) of data.
inline std::string GzipBytes(std::string_view data)
{
    z_stream stream {};
    // 15 window bits + 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    return out;
}

// The stream with one byte of its trailer changed: at 8 bytes from the end the
// CRC-32, at 4 bytes from the end the length.
inline std::string WithTrailerByteChanged(std::string gzip, std::size_t fromEnd)
{
    gzip[gzip.size() - fromEnd] = static_cast<char>(gzip[gzip.size() - fromEnd] ^ 0x5A);
    return gzip;
}

} // namespace testing_support
