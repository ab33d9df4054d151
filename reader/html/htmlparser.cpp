// The reader's HTML tokenizer. See htmlparser.h for the model; the comments here
// explain the rules the code follows.

#include "html/htmlparser.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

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

constexpr char kBlank = ' ';

// Only the ASCII letters change case; every other byte stays as it is.
constexpr char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

constexpr bool IsQuote(char c)
{
    return c == '"' || c == '\'';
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
    const bool hex = UpperAscii(number.front()) == 'X';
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
// keeps the byte that this gives.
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
    }

    // The byte for a reference text such as "&eacute;" or "&eacute", or -1.
    int Find(std::string_view ref) const
    {
        if (ref.back() == ';')
            ref.remove_suffix(1);
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), ref,
            [](const NamedEntry& e, std::string_view key) { return e.name < key; });
        if (it == entries_.end() || it->name != ref)
            return -1;
        return static_cast<unsigned char>(it->byte);
    }

private:
    std::array<NamedEntry, std::tuple_size_v<decltype(HtmlEntities)>> entries_ {};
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

// Decodes the character references of a text in one pass, building the result in
// a new buffer. A reference begins at "&" and ends at the first ";" (kept in it),
// before a blank, or with the last character; an "&" met on the way abandons the
// reference in progress, which then stays as written, and begins a new one. A
// reference that decodes becomes one byte that is not looked at again (so "&amp;lt;"
// gives "&lt;"); one that does not stays as written. A reference never holds a
// second "&", so resuming after its end skips no reference.
std::string DecodeReferences(std::string_view w)
{
    std::string out;
    out.reserve(w.size());
    const std::size_t n = w.size();
    std::size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(w.data() + i, '&', n - i);
        if (hit == nullptr) {
            out.append(w.substr(i));
            break;
        }
        const std::size_t amp = static_cast<std::size_t>(static_cast<const char*>(hit) - w.data());
        out.append(w.substr(i, amp - i));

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
            out.append(w.substr(amp, j - amp));
            i = j;
            continue;
        }
        const std::string_view ref = w.substr(amp, end - amp);
        const int byte = ReferenceByte(ref);
        if (byte >= 0)
            out.push_back(static_cast<char>(byte));
        else
            out.append(ref);
        i = end;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------

void THTMLParam::SetRaw(std::string_view text)
{
    Raw = std::string(text);
    Value.clear();
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        Name = UpperCase(text);
        return;
    }
    std::string_view value = text.substr(eq + 1);
    if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    Value = std::string(value);
    Name = UpperCase(text.substr(0, eq));
}

// ---------------------------------------------------------------------------------

THTMLTag::~THTMLTag()
{
    while (!Params.empty())
        Params.pop_back();
}

void THTMLTag::SetRaw(std::string_view text)
{
    Raw = std::string(text);
    Params.clear();

    // Each CR LF pair counts as one blank; a lone CR or LF stays.
    std::string work;
    work.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            work.push_back(kBlank);
            ++i;
        } else {
            work.push_back(text[i]);
        }
    }

    std::size_t pos = std::min(work.find(kBlank), work.size());
    Name = UpperCase(std::string_view(work).substr(0, pos));
    const bool comment = Name == "!--";

    // Cut the rest into words. Blanks separate words, blanks around "=" are
    // dropped, a quoted run keeps its blanks and quotes and ends its word.
    const std::size_t n = work.size();
    while (pos < n) {
        std::string word;
        char quote = 0;
        bool blankSeen = false, eqSeen = false, valueBegun = false;
        while (pos < n) {
            const char c = work[pos];
            if (quote != 0) {
                word.push_back(c);
                ++pos;
                if (c == quote)
                    break;
            } else if (c == kBlank) {
                ++pos;
                if (valueBegun)
                    break;
                blankSeen = true;
            } else if (IsQuote(c)) {
                if (blankSeen && !eqSeen)
                    break; // the quote starts the next word
                quote = c;
                word.push_back(c);
                ++pos;
            } else if (c == '=') {
                eqSeen = true;
                word.push_back(c);
                ++pos;
            } else if (eqSeen) {
                valueBegun = true;
                word.push_back(c);
                ++pos;
            } else if (blankSeen) {
                break; // the character starts the next word
            } else {
                word.push_back(c);
                ++pos;
            }
        }

        // Inside a comment, "//--" goes and a closing "--" is cut off its word.
        if (comment) {
            if (word == "//--")
                word.clear();
            else if (word.size() >= 2 && word.ends_with("--"))
                word.resize(word.size() - 2);
        }
        if (word.empty())
            continue;
        auto param = std::make_unique<THTMLParam>();
        param->SetRaw(word);
        Params.push_back(std::move(param));
    }
}

// ---------------------------------------------------------------------------------

void THTMLText::SetRaw(std::string_view text)
{
    Raw = std::string(text);
    const std::string ansi = platform::Utf8ToAnsi(text);

    // Leading CR LF pairs go; every run of blanks becomes one blank. Blanks that
    // references produce later are not collapsed.
    std::size_t start = 0;
    while (ansi.size() - start >= 2 && ansi[start] == '\r' && ansi[start + 1] == '\n')
        start += 2;
    std::string collapsed;
    collapsed.reserve(ansi.size() - start);
    for (std::size_t i = start; i < ansi.size(); ++i) {
        const char c = ansi[i];
        if (c == kBlank && !collapsed.empty() && collapsed.back() == kBlank)
            continue;
        collapsed.push_back(c);
    }

    Line = platform::AnsiToUtf8(DecodeReferences(collapsed));
}

// ---------------------------------------------------------------------------------

THTMLParser::THTMLParser()
{
    Reset();
}

THTMLParser::~THTMLParser()
{
    Clear();
}

void THTMLParser::Reset()
{
    PendingText.clear();
    PendingTag.clear();
    InTag = false;
    InQuote = false;
    InComment = false;
    QuoteChar = kBlank;
}

void THTMLParser::Clear()
{
    while (!Nodes.empty())
        Nodes.pop_back();
}

void THTMLParser::AddText()
{
    if (InTag || PendingText.empty())
        return;
    auto node = std::make_unique<THTMLText>();
    node->SetRaw(PendingText);
    PendingText.clear();
    Nodes.push_back(std::move(node));
}

void THTMLParser::AddTag()
{
    InTag = false;
    InComment = false;
    auto node = std::make_unique<THTMLTag>();
    node->SetRaw(PendingTag);
    PendingTag.clear();
    Nodes.push_back(std::move(node));
}

void THTMLParser::Exec(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (!InTag) {
            // Text: everything up to the next "<" is text, ">" and quotes included.
            const std::size_t lt = text.find('<', i);
            if (lt == std::string_view::npos) {
                PendingText.append(text.substr(i));
                return;
            }
            PendingText.append(text.substr(i, lt - i));
            AddText();
            InTag = true;
            i = lt + 1;
            continue;
        }

        if (InQuote) {
            // Quoted run: everything up to and including the matching quote.
            const std::size_t q = text.find(QuoteChar, i);
            if (q == std::string_view::npos) {
                PendingTag.append(text.substr(i));
                return;
            }
            PendingTag.append(text.substr(i, q + 1 - i));
            InQuote = false;
            i = q + 1;
            continue;
        }

        const char c = text[i++];
        if (InComment) {
            // Comment: "<" is dropped, only "-->" closes it, quotes mean nothing.
            if (c == '<')
                continue;
            if (c == '>' && PendingTag.ends_with("--"))
                AddTag();
            else
                PendingTag.push_back(c);
            continue;
        }

        // Tag.
        if (IsQuote(c)) {
            QuoteChar = c;
            PendingTag.push_back(c);
            InQuote = true;
        } else if (c == '<') {
            // dropped; the tag goes on
        } else if (c == '>') {
            AddTag();
        } else {
            PendingTag.push_back(c);
            if (PendingTag == "!--")
                InComment = true;
        }
    }
}

void THTMLParser::Finish()
{
    if (InTag && !PendingTag.empty())
        AddTag();
    if (!InTag && !PendingText.empty())
        AddText();
    Reset();
}
