// Windows-1252 as the device's ANSI code page, and the UTF-8 / UTF-16 conversions.
// Every conversion is one pass over its input with table lookups into an output
// sized in advance; runs of ASCII bytes, which every conversion keeps as they are,
// are found eight bytes at a time and copied whole.

#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Code points of the bytes 0x80..0x9F. The five bytes the code page leaves
// undefined stand for the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

constexpr char32_t AnsiToCodePoint(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : char32_t { b };
}

// UTF-8 form of every byte of the code page, at most three bytes each.
struct Utf8Form {
    std::array<char, 3> bytes {};
    std::uint8_t length = 0;
};

constexpr std::array<Utf8Form, 256> MakeAnsiToUtf8Table()
{
    std::array<Utf8Form, 256> table {};
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t cp = AnsiToCodePoint(static_cast<unsigned char>(b));
        Utf8Form& f = table[b];
        if (cp < 0x80) {
            f.bytes[0] = static_cast<char>(cp);
            f.length = 1;
        } else if (cp < 0x800) {
            f.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
            f.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
            f.length = 2;
        } else {
            f.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
            f.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            f.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
            f.length = 3;
        }
    }
    return table;
}

constexpr auto kAnsiToUtf8 = MakeAnsiToUtf8Table();

// The code points above U+00FF that the code page holds, sorted, with their byte.
struct ReverseEntry {
    char16_t codePoint;
    unsigned char byte;
};

constexpr std::array<ReverseEntry, 27> MakeReverseTable()
{
    std::array<ReverseEntry, 27> table {};
    std::size_t n = 0;
    for (unsigned b = 0x80; b <= 0x9F; ++b) {
        const char16_t cp = kHighControls[b - 0x80];
        if (cp > 0xFF)
            table[n++] = { cp, static_cast<unsigned char>(b) };
    }
    // Insertion sort: constexpr-friendly and the table is tiny.
    for (std::size_t i = 1; i < table.size(); ++i) {
        for (std::size_t j = i; j > 0 && table[j - 1].codePoint > table[j].codePoint; --j) {
            const ReverseEntry t = table[j];
            table[j] = table[j - 1];
            table[j - 1] = t;
        }
    }
    return table;
}

constexpr auto kReverse = MakeReverseTable();

// Marks which C1 controls (U+0080..U+009F) stand for themselves in the code page.
constexpr bool IsSelfMappedControl(char32_t cp)
{
    return cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D;
}

char CodePointToAnsi(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<char>(cp);
    if (cp <= 0xFF) {
        if (cp >= 0xA0 || IsSelfMappedControl(cp))
            return static_cast<char>(cp);
        return kAnsiDefaultChar;
    }
    std::size_t lo = 0, hi = kReverse.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (kReverse[mid].codePoint < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < kReverse.size() && kReverse[lo].codePoint == cp)
        return static_cast<char>(kReverse[lo].byte);
    return kAnsiDefaultChar;
}

// One decoded step of UTF-8: a code point and the bytes it took. A malformed
// sequence gives ok == false with the length of its longest valid prefix (at
// least 1), so that decoding resumes right after the offending part.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
    bool ok;
};

Decoded DecodeUtf8(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = at(i);
    if (b0 < 0x80)
        return { b0, 1, true };

    std::size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong
        else if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90; // overlong
        else if (b0 == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        return { 0, 1, false };
    }

    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size())
            return { 0, k, false };
        const unsigned char b = at(i + k);
        const unsigned char min = (k == 1) ? lo : 0x80;
        const unsigned char max = (k == 1) ? hi : 0xBF;
        if (b < min || b > max)
            return { 0, k, false };
        cp = (cp << 6) | (b & 0x3F);
    }
    return { cp, k, true };
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// The number of bytes below 0x80 at the start of [p, p + n), eight at a time.
std::size_t AsciiPrefixLength(const char* p, std::size_t n)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        if (word & kHighBits)
            break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

std::string Utf8ToAnsi(std::string_view utf8)
{
    // Every input byte gives at most one output byte.
    const std::size_t n = utf8.size();
    const std::size_t head = AsciiPrefixLength(utf8.data(), n);
    if (head == n)
        return std::string(utf8);
    std::string out(n, '\0');
    char* o = out.data();
    std::memcpy(o, utf8.data(), head);
    o += head;
    std::size_t i = head;
    while (i < n) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            const std::size_t run = AsciiPrefixLength(utf8.data() + i, n - i);
            std::memcpy(o, utf8.data() + i, run);
            o += run;
            i += run;
            continue;
        }
        const Decoded d = DecodeUtf8(utf8, i);
        if (d.ok) {
            *o++ = CodePointToAnsi(d.codePoint);
        } else {
            std::memset(o, kAnsiDefaultChar, d.length);
            o += d.length;
        }
        i += d.length;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string AnsiToUtf8(std::string_view ansi)
{
    const std::size_t n = ansi.size();
    const std::size_t head = AsciiPrefixLength(ansi.data(), n);
    if (head == n)
        return std::string(ansi);
    // The exact length first, so that the output is allocated once.
    std::size_t length = head;
    for (std::size_t i = head; i < n; ++i)
        length += kAnsiToUtf8[static_cast<unsigned char>(ansi[i])].length;
    std::string out(length, '\0');
    char* o = out.data();
    std::memcpy(o, ansi.data(), head);
    o += head;
    for (std::size_t i = head; i < n; ++i) {
        const auto b = static_cast<unsigned char>(ansi[i]);
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
            continue;
        }
        // Bytes from 0x80 up take two or three bytes in UTF-8.
        const Utf8Form& f = kAnsiToUtf8[b];
        o[0] = f.bytes[0];
        o[1] = f.bytes[1];
        if (f.length == 3)
            o[2] = f.bytes[2];
        o += f.length;
    }
    return out;
}

std::string AnsiPath(std::string_view utf8)
{
    return AnsiToUtf8(Utf8ToAnsi(utf8));
}

std::string ValidUtf8(std::string_view utf8)
{
    std::string out(utf8);
    std::size_t i = AsciiPrefixLength(utf8.data(), utf8.size());
    while (i < utf8.size()) {
        const Decoded d = DecodeUtf8(utf8, i);
        if (!d.ok)
            std::memset(out.data() + i, kAnsiDefaultChar, d.length);
        i += d.length;
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Decoded d = DecodeUtf8(utf8, i);
        i += d.length;
        const char32_t cp = d.ok ? d.codePoint : kReplacement;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
                const char32_t low = utf16[++i];
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            } else {
                AppendUtf8(out, kReplacement);
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace platform
