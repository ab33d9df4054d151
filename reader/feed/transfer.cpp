/*
 * Computes the request address and the figures of a download, with no state shared between the
 * functions. An unknown length stays an empty optional from ParseContentLength to ProgressMaximum,
 * whose 64-bit result ScaleProgress can bring into int range. PlainSizeFromTrailer reads the
 * unpacked size out of the body, and StatusLine turns byte counts into kilobytes and cost, written
 * through FormatOneDecimal.
 */
#include "feed/transfer.h"

#include "platform/locale.h"
#include "platform/text.h"
#include "settings/paths.h"

#include <charconv>
#include <cmath>
#include <limits>

std::string RequestUrl(const std::string& baseUrl, const std::string& feedUrl)
{
    return EnsureTrailingSlash(baseUrl) + "core.php?" + feedUrl;
}

std::optional<uint32_t> ParseContentLength(std::string_view value)
{
    const std::string_view digits = platform::Trim(value);
    if (digits.empty())
        return std::nullopt;
    uint32_t length = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // In 64 bits the step cannot wrap, so the limit test is exact: 429496729 followed by a 6
        // gives 4294967296 and is refused.
        const uint64_t next = uint64_t { length } * 10 + static_cast<unsigned>(c - '0');
        if (next > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        length = static_cast<uint32_t>(next);
    }
    return length;
}

uint64_t ProgressMaximum(std::optional<uint32_t> contentLength)
{
    if (!contentLength)
        return 2000;
    // The default rounding mode rounds to the nearest, ties to even.
    return static_cast<uint64_t>(std::nearbyint(static_cast<double>(*contentLength) * 1.1));
}

ProgressBarRange ScaleProgress(uint64_t maximum, uint64_t position)
{
    if (position > maximum)
        position = maximum;
    if (maximum == 0)
        return { 1, 0 };
    constexpr uint64_t kLargest = std::numeric_limits<int>::max();
    // Adding 1 to the quotient makes the scaled maximum always fit: 3000000000 gives divisor 2 and
    // maximum 1500000000, and position 1000000000 becomes 500000000.
    const uint64_t divisor = maximum <= kLargest ? 1 : maximum / kLargest + 1;
    return { static_cast<int>(maximum / divisor), static_cast<int>(position / divisor) };
}

std::optional<uint32_t> PlainSizeFromTrailer(std::string_view body, uint32_t contentLength)
{
    // Below 4, the unsigned last - 3 would wrap around.
    if (contentLength < 4 || contentLength > body.size())
        return std::nullopt;
    // Through unsigned char, a byte of 0x80 or more is not sign-extended.
    const auto byte
        = [&](uint32_t position) { return uint32_t { static_cast<unsigned char>(body[position]) }; };
    const uint32_t last = contentLength - 1;
    return byte(last - 3) | byte(last - 2) << 8 | byte(last - 1) << 16 | byte(last) << 24;
}

std::string FormatOneDecimal(double value, char separator)
{
    // Infinity and NaN have no exponent part for the parsing below to find.
    if (!std::isfinite(value))
        return platform::FloatToStr(value);

    // The decimal digits of the value, 15 significant ones: d.dddddddddddddde+x.
    char buffer[64];
    const auto written
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    digits += scientific[0];
    digits.append(scientific.substr(2, e - 2));
    int exponent = 0;
    std::string_view exponentText = scientific.substr(e + 1);
    // std::from_chars accepts a minus sign but no plus sign.
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // The same digits as a whole part and a fraction.
    std::string whole;
    std::string fraction;
    if (exponent >= 0) {
        const auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
        // 1234.5 has exponent 3, so the first four digits are the whole part; an exponent above 14
        // needs zeros appended.
        whole = digits.substr(0, wholeDigits);
        if (whole.size() < wholeDigits)
            whole.append(wholeDigits - whole.size(), '0');
        if (digits.size() > wholeDigits)
            fraction = digits.substr(wholeDigits);
    } else {
        whole = "0";
        // 0.05 has exponent -2: one zero goes before its digits.
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // Guarantees the two decimals read below.
    fraction.resize(2, '0');

    // Half up at the first decimal, carried through the whole part.
    std::string tenths = whole + fraction[0];
    // 1.45 has tenths "14" and becomes "15"; 9.96 carries "99" to "00" and gains a leading 1,
    // giving 10.0.
    if (fraction[1] >= '5') {
        std::size_t i = tenths.size();
        while (i > 0 && tenths[i - 1] == '9')
            tenths[--i] = '0';
        if (i == 0)
            tenths.insert(tenths.begin(), '1');
        else
            ++tenths[i - 1];
    }

    std::string text;
    // A value that rounds to zero, such as -0.04, loses its sign.
    if (std::signbit(value) && tenths.find_first_not_of('0') != std::string::npos)
        text += '-';
    text.append(tenths, 0, tenths.size() - 1);
    text += separator;
    text += tenths.back();
    return text;
}

namespace {

double Kilobytes(uint32_t bytes)
{
    return static_cast<double>(bytes) / 1024.0;
}

// The price of a size in kilobytes rounded to one decimal, ties to even.
double Cost(double price, uint32_t bytes)
{
    // 1280 bytes are 1.25 kilobytes: 12.5 rounds to 12, so a price of 2 costs 2.4.
    const double r = std::nearbyint(Kilobytes(bytes) * 10.0);
    return price * r / 10.0;
}

} // namespace

std::string StatusLine(uint32_t received, uint32_t plain, double price, char separator)
{
    std::string line = "Kb " + FormatOneDecimal(Kilobytes(received), separator) + "/"
        + FormatOneDecimal(Kilobytes(plain), separator);
    if (price > 0) {
        line += " cost " + FormatOneDecimal(Cost(price, received), separator) + "/"
            + FormatOneDecimal(Cost(price, plain), separator);
    }
    return line;
}
