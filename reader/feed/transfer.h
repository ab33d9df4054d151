#pragma once
// The figures of one download: the request URL, the declared length and the
// progress bar's range, the plain feed's size from the gzip trailer, and the status
// line with the kilobytes and their cost.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The service's base URL with "/" ensured, "core.php?" and the feed's URL, joined as
// they stand.
std::string RequestUrl(const std::string& baseUrl, const std::string& feedUrl);

// The value of a Content-Length header: decimal digits with blanks around them, no
// sign. Empty when it is missing, holds anything else, or exceeds 4294967295, the
// largest length the form keeps.
std::optional<uint32_t> ParseContentLength(std::string_view value);

// The progress bar's maximum for a declared length: the length times 1.1 in double
// precision, rounded to the nearest whole number with ties to even; 2000 without a
// length.
uint64_t ProgressMaximum(std::optional<uint32_t> contentLength);

// The progress bar's maximum and value as its int range can hold them: a maximum
// beyond that range is scaled down together with the position, which shows at most
// full. A maximum of 0 shows an empty bar.
struct ProgressBarRange {
    int maximum = 0;
    int value = 0;
    bool operator==(const ProgressBarRange&) const = default;
};
ProgressBarRange ScaleProgress(uint64_t maximum, uint64_t position);

// The plain feed's size from the gzip trailer: the little-endian 32-bit number in the
// last four of the body's contentLength bytes. Empty when contentLength is 0 or the
// body holds no four bytes there.
std::optional<uint32_t> PlainSizeFromTrailer(std::string_view body, uint32_t contentLength);

// A number written fixed-point with one decimal and the given separator, rounded
// half up at the first decimal as its decimal digits (15 significant) show it: 0.25
// gives "0.3", 1.45 gives "1.5".
std::string FormatOneDecimal(double value, char separator);

// "Kb <received>/<plain>" in kilobytes of 1024 bytes, and when the price is above 0
// " cost <received>/<plain>": the price times the kilobytes rounded to one decimal
// with ties to even.
std::string StatusLine(uint32_t received, uint32_t plain, double price, char separator);
