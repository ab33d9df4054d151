/*
 * Converts dates and numbers to text and back with the C library's current locale. The locale
 * supplies only the date and time patterns and the decimal separator; digits and exponents go
 * through to_chars and from_chars, which ignore it. FloatToStr and TryStrToFloat both swap the
 * separator at their edges, so text written by one can be read by the other while the locale stays
 * the same, apart from the texts for NaN and infinity.
 */
#include "platform/locale.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <vector>

namespace platform {

namespace {

// Formats one tm with strftime; an empty format gives an empty text.
std::string FormatTime(const char* format, const std::tm& local)
{
    if (format == nullptr || *format == '\0') {
        return {};
    }
    std::vector<char> buffer(128);
    // Six tries cover buffers from 128 bytes up to 131072, four times larger each time.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const std::size_t written = std::strftime(buffer.data(), buffer.size(), format, &local);
        if (written > 0) {
            return std::string(buffer.data(), written);
        }
        // 0 means either an empty result or a buffer too small: grow and retry a few
        // times, then take the result as empty.
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

const char* LocaleFormat(nl_item item, const char* fallback)
{
    const char* format = nl_langinfo(item);
    return (format == nullptr || *format == '\0') ? fallback : format;
}


bool IsDigit(char c)
{
    // A plain range test, so neither the locale nor a negative char value can affect it.
    return c >= '0' && c <= '9';
}

} // namespace

char DecimalSeparator()
{
    const std::lconv* conventions = std::localeconv();
    if (conventions == nullptr || conventions->decimal_point == nullptr
        || conventions->decimal_point[0] == '\0') {
        return '.';
    }
    return conventions->decimal_point[0];
}

std::string DateTimeToStr(const std::tm& local)
{
    std::string text = FormatTime(LocaleFormat(D_FMT, "%m/%d/%y"), local);
    // Midnight is written as the date alone, so a reader of the text cannot tell it from a date
    // without a time.
    if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
        text += ' ';
        text += FormatTime(LocaleFormat(T_FMT, "%H:%M:%S"), local);
    }
    return text;
}

std::string FloatToStr(double value)
{
    if (std::isnan(value)) {
        return "Nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    // Negative zero compares equal too and loses its sign here. The scientific form below then has
    // a nonzero leading digit.
    if (value == 0.0) {
        return "0";
    }

    // 15 significant digits in the form d.dddddddddddddde[+-]x, independent of the
    // C library's locale.
    char buffer[64];
    // One digit before the point and 14 after it make the 15. The longest result, such as a
    // negative number with a three-digit exponent, takes 22 characters, so the buffer suffices.
    // Rounding happens here: 0.1 + 0.2 ends up as "0.3".
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    const bool negative = scientific.front() == '-';
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, ePos)) {
        if (IsDigit(c)) {
            digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = scientific.substr(ePos + 1);
    // from_chars does not accept a leading plus. Parsing the rest as a number also drops leading
    // zeros, so "+03" becomes 3.
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // The exponent holds the magnitude, so trailing zeros can go; 1500 becomes digits "15" with
    // exponent 3. At least one digit stays for the branches below.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    const char separator = DecimalSeparator();
    std::string text = negative ? "-" : "";
    if (exponent < -4 || exponent >= 15) {
        text += digits[0];
        if (digits.size() > 1) {
            text += separator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(exponent);
    } else if (exponent >= 0) {
        // With exponent 3 there are four integer digits: "15" is padded to "1500", while "12345"
        // is split into "1234" and "5" around the separator.
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            text += digits;
            text.append(integerDigits - digits.size(), '0');
        } else {
            text.append(digits, 0, integerDigits);
            text += separator;
            text.append(digits, integerDigits);
        }
    } else {
        text += '0';
        text += separator;
        // The leading zeros after the separator: 0.00012 has exponent -4, so three zeros precede
        // "12".
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    }
    return text;
}

std::optional<double> TryStrToFloat(std::string_view text)
{
    const char separator = DecimalSeparator();
    const std::string_view number = Trim(text);

    // Validate the shape and build the same number with "." as separator, so that the
    // conversion below never depends on anything but the separator read above.
    std::string normal;
    normal.reserve(number.size());
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
        // A plus is dropped because from_chars refuses one in front of the number; in the exponent
        // it is accepted and therefore copied.
        if (number[i] == '-') {
            normal += '-';
        }
        ++i;
    }
    bool mantissaDigits = false;
    bool separatorSeen = false;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (IsDigit(c)) {
            mantissaDigits = true;
            normal += c;
        } else if (c == separator && !separatorSeen) {
            // A second separator ends the mantissa and is then refused as leftover text. With ","
            // as separator, "1,5E3" becomes "1.5e3" and gives 1500, while "1.5" is refused.
            separatorSeen = true;
            normal += '.';
        } else {
            break;
        }
    }
    // Digits on either side of the separator are enough, so "5," and ",5" both pass with a comma
    // locale, but a lone sign or separator does not.
    if (!mantissaDigits) {
        return std::nullopt;
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            normal += number[i];
            ++i;
        }
        bool exponentDigits = false;
        for (; i < number.size() && IsDigit(number[i]); ++i) {
            exponentDigits = true;
            normal += number[i];
        }
        if (!exponentDigits) {
            return std::nullopt;
        }
    }
    if (i != number.size()) {
        return std::nullopt;
    }

    double value = 0.0;
    const auto result
        = std::from_chars(normal.data(), normal.data() + normal.size(), value, std::chars_format::general);
    // A well-formed number can still fail here when it is out of double's range, such as "1E999".
    if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) {
        return std::nullopt;
    }
    return value;
}

double StrToFloat(std::string_view text)
{
    if (const auto value = TryStrToFloat(text)) {
        return *value;
    }
    throw EConvertError("\"" + std::string(text) + "\" is an invalid float");
}

int StrToInt(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // An empty text or a lone sign is invalid. Blanks are not trimmed here, unlike in
    // TryStrToFloat, so " 5" raises.
    bool valid = !digits.empty();
    long long value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) {
            valid = false;
            break;
        }
        value = value * 10 + (c - '0');
        // Stopping at the first excess keeps the sum far from overflowing long long, however long
        // the text is. The limit is one above the largest int so that "-2147483648" gets through;
        // the same digits without the minus are refused by the range check after the loop.
        if (value > 2147483648LL) {
            valid = false;
            break;
        }
    }
    if (negative) {
        value = -value;
    }
    if (!valid || value > 2147483647LL || value < -2147483648LL) {
        throw EConvertError("\"" + std::string(text) + "\" is an invalid integer");
    }
    return static_cast<int>(value);
}

} // namespace platform
