/*
 * Escapes text for XML element content in one pass; quotes stay unchanged, so the result does not
 * suit quoted attribute values.
 */
#pragma once
// Text written into XML: "<", ">" and "&" as their references.

#include <string>
#include <string_view>

namespace testing_support {

inline std::string EscapeXml(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Text that is already escaped is escaped again: "&lt;" becomes "&amp;lt;".
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace testing_support
