#pragma once
// Date, time and number texts in the device's regional formats, taken from the C
// library's locale (LC_TIME, LC_NUMERIC as set from the environment at start-up).

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The decimal separator of the device's number format; "." when none is set.
char DecimalSeparator();

// A local date and time as the class library's DateTimeToStr writes it: the date in
// the short date format and, unless the time of day is exactly 00:00:00, one blank and
// the time in the long time format.
std::string DateTimeToStr(const std::tm& local);

// Float to text as the class library's FloatToStr: general format with 15
// significant digits, the device's decimal separator, an exponent without "+" and
// leading zeros ("1E20", "1E-5").
std::string FloatToStr(double value);

// Text to float in the device's number format: optional blanks around, optional
// sign, digits with at most one decimal separator, optional exponent. Empty when the
// text is no such number.
std::optional<double> TryStrToFloat(std::string_view text);

// As TryStrToFloat; raises EConvertError "\"<text>\" is an invalid float".
double StrToFloat(std::string_view text);

// Text to a signed 32-bit integer: optional minus or plus sign and decimal digits,
// nothing else. Raises EConvertError "\"<text>\" is an invalid integer".
int StrToInt(std::string_view text);

} // namespace platform
