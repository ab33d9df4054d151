// Character references of text runs: the two tables and the decoding. See
// entities.h.

#include "html/entities.h"

#include "html/bytescan.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// The named references of HTML 4.01 for the Latin-1 range and for the four
// markup characters, with their decimal numeric form.
const std::array<THTMLEntity, 100> HtmlEntities = { {
    { "&quot;", "&#34;" },
    { "&amp;", "&#38;" },
    { "&lt;", "&#60;" },
    { "&gt;", "&#62;" },
    { "&nbsp;", "&#160;" },
    { "&iexcl;", "&#161;" },
    { "&cent;", "&#162;" },
    { "&pound;", "&#163;" },
    { "&curren;", "&#164;" },
    { "&yen;", "&#165;" },
    { "&brvbar;", "&#166;" },
    { "&sect;", "&#167;" },
    { "&uml;", "&#168;" },
    { "&copy;", "&#169;" },
    { "&ordf;", "&#170;" },
    { "&laquo;", "&#171;" },
    { "&not;", "&#172;" },
    { "&shy;", "&#173;" },
    { "&reg;", "&#174;" },
    { "&macr;", "&#175;" },
    { "&deg;", "&#176;" },
    { "&plusmn;", "&#177;" },
    { "&sup2;", "&#178;" },
    { "&sup3;", "&#179;" },
    { "&acute;", "&#180;" },
    { "&micro;", "&#181;" },
    { "&para;", "&#182;" },
    { "&middot;", "&#183;" },
    { "&cedil;", "&#184;" },
    { "&sup1;", "&#185;" },
    { "&ordm;", "&#186;" },
    { "&raquo;", "&#187;" },
    { "&frac14;", "&#188;" },
    { "&frac12;", "&#189;" },
    { "&frac34;", "&#190;" },
    { "&iquest;", "&#191;" },
    { "&Agrave;", "&#192;" },
    { "&Aacute;", "&#193;" },
    { "&Acirc;", "&#194;" },
    { "&Atilde;", "&#195;" },
    { "&Auml;", "&#196;" },
    { "&Aring;", "&#197;" },
    { "&AElig;", "&#198;" },
    { "&Ccedil;", "&#199;" },
    { "&Egrave;", "&#200;" },
    { "&Eacute;", "&#201;" },
    { "&Ecirc;", "&#202;" },
    { "&Euml;", "&#203;" },
    { "&Igrave;", "&#204;" },
    { "&Iacute;", "&#205;" },
    { "&Icirc;", "&#206;" },
    { "&Iuml;", "&#207;" },
    { "&ETH;", "&#208;" },
    { "&Ntilde;", "&#209;" },
    { "&Ograve;", "&#210;" },
    { "&Oacute;", "&#211;" },
    { "&Ocirc;", "&#212;" },
    { "&Otilde;", "&#213;" },
    { "&Ouml;", "&#214;" },
    { "&times;", "&#215;" },
    { "&Oslash;", "&#216;" },
    { "&Ugrave;", "&#217;" },
    { "&Uacute;", "&#218;" },
    { "&Ucirc;", "&#219;" },
    { "&Uuml;", "&#220;" },
    { "&Yacute;", "&#221;" },
    { "&THORN;", "&#222;" },
    { "&szlig;", "&#223;" },
    { "&agrave;", "&#224;" },
    { "&aacute;", "&#225;" },
    { "&acirc;", "&#226;" },
    { "&atilde;", "&#227;" },
    { "&auml;", "&#228;" },
    { "&aring;", "&#229;" },
    { "&aelig;", "&#230;" },
    { "&ccedil;", "&#231;" },
    { "&egrave;", "&#232;" },
    { "&eacute;", "&#233;" },
    { "&ecirc;", "&#234;" },
    { "&euml;", "&#235;" },
    { "&igrave;", "&#236;" },
    { "&iacute;", "&#237;" },
    { "&icirc;", "&#238;" },
    { "&iuml;", "&#239;" },
    { "&eth;", "&#240;" },
    { "&ntilde;", "&#241;" },
    { "&ograve;", "&#242;" },
    { "&oacute;", "&#243;" },
    { "&ocirc;", "&#244;" },
    { "&otilde;", "&#245;" },
    { "&ouml;", "&#246;" },
    { "&divide;", "&#247;" },
    { "&oslash;", "&#248;" },
    { "&ugrave;", "&#249;" },
    { "&uacute;", "&#250;" },
    { "&ucirc;", "&#251;" },
    { "&uuml;", "&#252;" },
    { "&yacute;", "&#253;" },
    { "&thorn;", "&#254;" },
    { "&yuml;", "&#255;" },
} };

namespace {

constexpr std::array<char, 256> MakeCharMap()
{
    std::array<char, 256> map {};
    for (int v = 0; v < 256; ++v)
        map[v] = (v < 32 || v == 160) ? ' ' : static_cast<char>(static_cast<unsigned char>(v));
    return map;
}

} // namespace

const std::array<char, 256> HtmlCharMap = MakeCharMap();

namespace {

using htmlscan::FirstMarkedByte;
using htmlscan::kHighBits;
using htmlscan::LoadWord;

constexpr char kBlank = ' ';

// The number of bytes below 0x80 at the start of s.
std::size_t AsciiPrefixLength(std::string_view s)
{
    const char* p = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (const std::uint64_t high = LoadWord(p + i) & kHighBits)
            return i + static_cast<std::size_t>(FirstMarkedByte(high));
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

// The ANSI code page seen from UTF-8: the UTF-8 form of each of its bytes, and which
// UTF-8 characters it holds. Taken from the code page's own conversion once.
class CodePageForms {
public:
    CodePageForms()
    {
        for (unsigned b = 0; b < 256; ++b) {
            const std::string form = platform::AnsiToUtf8(std::string(1, static_cast<char>(b)));
            Form& f = forms_[b];
            f.length = static_cast<std::uint8_t>(std::min(form.size(), f.bytes.size()));
            std::memcpy(f.bytes.data(), form.data(), f.length);
            if (form.size() == 2)
                held2_[Lead2(form[0])] |= std::uint64_t { 1 } << Trail(form[1]);
            else if (form.size() == 3)
                held3_[held3Count_++] = Pack3(form);
        }
        std::sort(held3_.begin(), held3_.begin() + static_cast<std::ptrdiff_t>(held3Count_));
    }

    // The UTF-8 form of a byte of the code page: one to three bytes.
    std::string_view FormOf(unsigned char b) const
    {
        return std::string_view(forms_[b].bytes.data(), forms_[b].length);
    }

    // True when s is well-formed UTF-8 and the code page holds each of its
    // characters, so that the trip through the code page gives s back unchanged.
    // The forms of the code page's bytes are well-formed, so matching one of them
    // is all the check a character needs.
    bool HoldsAll(std::string_view s) const
    {
        std::size_t i = 0;
        while (true) {
            i += AsciiPrefixLength(s.substr(i));
            if (i == s.size())
                return true;
            const std::size_t left = s.size() - i;
            const auto lead = static_cast<unsigned char>(s[i]);
            if (lead >= 0xC0 && lead <= 0xDF && left >= 2) {
                const char trail = s[i + 1];
                if (!IsTrail(trail) || !(held2_[Lead2(s[i])] >> Trail(trail) & 1))
                    return false;
                i += 2;
            } else if (lead >= 0xE0 && lead <= 0xEF && left >= 3) {
                const auto end = held3_.begin() + static_cast<std::ptrdiff_t>(held3Count_);
                if (!std::binary_search(held3_.begin(), end, Pack3(s.substr(i, 3))))
                    return false;
                i += 3;
            } else {
                return false;
            }
        }
    }

private:
    struct Form {
        std::array<char, 3> bytes {};
        std::uint8_t length = 0;
    };

    static constexpr bool IsTrail(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
    static constexpr unsigned Lead2(char c) { return static_cast<unsigned char>(c) - 0xC0u; }
    static constexpr unsigned Trail(char c) { return static_cast<unsigned char>(c) - 0x80u; }
    static std::uint32_t Pack3(std::string_view form)
    {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(form[0])) << 16
            | static_cast<std::uint32_t>(static_cast<unsigned char>(form[1])) << 8
            | static_cast<unsigned char>(form[2]);
    }

    std::array<Form, 256> forms_ {};
    // Two-byte characters held: one bit per trail byte for each lead byte C0..DF.
    std::array<std::uint64_t, 32> held2_ {};
    // Three-byte characters held, packed and sorted.
    std::array<std::uint32_t, 128> held3_ {};
    std::size_t held3Count_ = 0;
};

const CodePageForms& Forms()
{
    static const CodePageForms forms;
    return forms;
}

// The value of the number of a numeric reference (the text between "&#" and the
// closing ";"), or -1 when it does not convert. The number is at most three
// characters long; a leading "x" or "X" marks hexadecimal digits (of either case)
// and counts as one of the three. Only plain digits are accepted: no sign, no
// blanks, no other prefix, so "&#+65;" or "&#x+4;" stay as they are.
int NumberValue(std::string_view number)
{
    if (number.empty() || number.size() > 3)
        return -1;
    const bool hex = number.front() == 'x' || number.front() == 'X';
    const std::string_view digits = hex ? number.substr(1) : number;
    if (digits.empty())
        return -1;
    int value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        value = value * (hex ? 16 : 10) + d;
    }
    return value;
}

// The byte a numeric reference stands for, or -1 when it stays unchanged: an empty
// number, one that does not convert, and a value above 255 (only three-digit
// decimal numbers get there) all leave the reference in the text.
int NumericReferenceByte(std::string_view ref)
{
    std::string_view number = ref.substr(2);
    if (!number.empty() && number.back() == ';')
        number.remove_suffix(1);
    const int value = NumberValue(number);
    if (value < 0 || value >= static_cast<int>(HtmlCharMap.size()))
        return -1;
    return static_cast<unsigned char>(HtmlCharMap[static_cast<std::size_t>(value)]);
}

// Named references, looked up by their name without the closing ";". A name that
// is found is replaced by its numeric form, which then decodes at once; the table
// keeps the byte that this gives. The names are grouped by their first letter, and
// a group holds at most a handful of them.
struct NamedEntry {
    std::string_view name; // "&eacute"
    char byte;
};

class NamedTable {
public:
    NamedTable()
    {
        for (std::size_t i = 0; i < HtmlEntities.size(); ++i) {
            std::string_view name = HtmlEntities[i].Name;
            name.remove_suffix(1);
            entries_[i] = { name, static_cast<char>(NumericReferenceByte(HtmlEntities[i].Numeric)) };
        }
        std::sort(entries_.begin(), entries_.end(),
            [](const NamedEntry& a, const NamedEntry& b) { return a.name < b.name; });
        // first_[c] .. first_[c + 1] are the entries whose name begins with "&" c.
        std::size_t e = 0;
        for (std::size_t c = 0; c < kLetters; ++c) {
            first_[c] = static_cast<std::uint8_t>(e);
            while (e < entries_.size() && static_cast<unsigned char>(entries_[e].name[1]) == c)
                ++e;
        }
        first_[kLetters] = static_cast<std::uint8_t>(e);
    }

    // The byte for a reference text such as "&eacute;" or "&eacute", or -1.
    int Find(std::string_view ref) const
    {
        if (ref.back() == ';')
            ref.remove_suffix(1);
        if (ref.size() < 2)
            return -1;
        const auto c = static_cast<unsigned char>(ref[1]);
        if (c >= kLetters)
            return -1;
        for (std::size_t e = first_[c]; e < first_[c + 1]; ++e) {
            if (entries_[e].name == ref)
                return static_cast<unsigned char>(entries_[e].byte);
        }
        return -1;
    }

private:
    static constexpr std::size_t kLetters = 128; // names are ASCII
    std::array<NamedEntry, std::tuple_size_v<decltype(HtmlEntities)>> entries_ {};
    std::array<std::uint8_t, kLetters + 1> first_ {};
};

const NamedTable& Named()
{
    static const NamedTable table;
    return table;
}

// The byte a whole reference text (from its "&" to its end) stands for, or -1.
int ReferenceByte(std::string_view ref)
{
    if (ref.size() > 2 && ref[1] == '#')
        return NumericReferenceByte(ref);
    return Named().Find(ref);
}

} // namespace

// Decodes the character references of the UTF-8 text in w in one pass and returns
// its new length. A reference begins at "&" and ends at the first ";" (kept in it),
// before a blank, or with the last character; an "&" met on the way abandons the
// reference in progress, which then stays as written, and begins a new one. A
// reference that decodes becomes one byte of the code page, written in its UTF-8
// form, that is not looked at again (so "&amp;lt;" gives "&lt;"); one that does not
// stays as written. A reference never holds a second "&", so resuming after its end
// skips no reference.
//
// The result is written over the text itself, never ahead of what is still to be
// read: a reference that decodes is at least as long as the form it gives ("&lt" for
// one byte; at least "&not" for the two bytes of a character from 0xA0 up; at least
// "&#128" for the three bytes of one from 0x80 to 0x9F).
std::size_t DecodeReferences(char* w, std::size_t n)
{
    const CodePageForms& forms = Forms();
    std::size_t out = 0;
    std::size_t i = 0;
    const auto keep = [&](std::size_t from, std::size_t to) {
        if (out != from)
            std::memmove(w + out, w + from, to - from);
        out += to - from;
    };
    while (i < n) {
        const void* hit = std::memchr(w + i, '&', n - i);
        if (hit == nullptr) {
            keep(i, n);
            break;
        }
        const std::size_t amp = static_cast<std::size_t>(static_cast<const char*>(hit) - w);
        keep(i, amp);

        std::size_t j = amp + 1;
        std::size_t end = n;
        bool abandoned = false;
        for (; j < n; ++j) {
            const char c = w[j];
            if (c == '&') {
                abandoned = true;
                break;
            }
            if (c == kBlank) {
                end = j;
                break;
            }
            if (c == ';') {
                end = j + 1;
                break;
            }
        }
        if (abandoned) {
            keep(amp, j);
            i = j;
            continue;
        }
        const int byte = ReferenceByte(std::string_view(w + amp, end - amp));
        if (byte >= 0) {
            const std::string_view form = forms.FormOf(static_cast<unsigned char>(byte));
            std::memcpy(w + out, form.data(), form.size());
            out += form.size();
        } else {
            keep(amp, end);
        }
        i = end;
    }
    return out;
}

bool CodePageHoldsAll(std::string_view text)
{
    return Forms().HoldsAll(text);
}
