// The HTML tokenizer on arbitrary text. Oracle: the input fed whole and fed in pieces
// (split points derived from the input itself) gives the same nodes; every text node
// holds a non-empty run without "<" and a decoded line of well-formed UTF-8; the
// scanning state is reset after Finish.

#include "fuzz_check.h"

#include "html/htmlparser.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> Render(const THTMLParser& parser)
{
    std::vector<std::string> out;
    for (const auto& node : parser.Nodes) {
        if (const auto* tag = dynamic_cast<const THTMLTag*>(node.get())) {
            std::string s = "tag [" + tag->Name + "] [" + tag->Raw + "]";
            for (const auto& param : tag->Params)
                s += " {" + param->Raw + "|" + param->Name + "|" + param->Value + "}";
            out.push_back(std::move(s));
        } else {
            const auto* text = dynamic_cast<const THTMLText*>(node.get());
            FUZZ_CHECK(text != nullptr);
            out.push_back("text [" + text->Line + "] [" + text->Raw + "]");
        }
    }
    return out;
}

void CheckReset(const THTMLParser& parser)
{
    FUZZ_CHECK(parser.PendingText.empty() && parser.PendingTag.empty());
    FUZZ_CHECK(!parser.InTag && !parser.InQuote && !parser.InComment && parser.QuoteChar == ' ');
}

// A small generator of piece lengths, seeded with a hash of the input.
class Splitter {
public:
    explicit Splitter(std::string_view input)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : input)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        state_ = hash | 1;
        // Short pieces cut through every construct; longer ones keep whole tags apart.
        maxPiece_ = 1 + Next() % 24;
    }
    std::size_t NextLength() { return Next() % (maxPiece_ + 1); } // 0 .. maxPiece

private:
    std::uint64_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_;
    std::uint64_t maxPiece_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    THTMLParser whole;
    whole.Clear();
    whole.Exec(input);
    whole.Finish();
    CheckReset(whole);

    THTMLParser pieces;
    pieces.Clear();
    Splitter splitter(input);
    for (std::size_t pos = 0; pos < input.size();) {
        const std::size_t length = splitter.NextLength();
        pieces.Exec(input.substr(pos, length));
        pos += length;
    }
    pieces.Finish();
    CheckReset(pieces);

    const std::vector<std::string> nodes = Render(whole);
    FUZZ_CHECK(nodes == Render(pieces));

    for (const auto& node : whole.Nodes) {
        if (const auto* text = dynamic_cast<const THTMLText*>(node.get())) {
            FUZZ_CHECK(!text->Raw.empty());
            FUZZ_CHECK(text->Raw.find('<') == std::string::npos);
            FUZZ_CHECK(IsUtf8(text->Line));
        }
    }
    return 0;
}
