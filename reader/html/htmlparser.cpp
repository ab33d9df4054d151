// The reader's HTML tokenizer. See htmlparser.h for the model; the comments here
// explain the rules the code follows.

#include "html/htmlparser.h"

#include "html/bytescan.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using htmlscan::HasZeroByte;
using htmlscan::kHighBits;
using htmlscan::kLowBits;
using htmlscan::LoadWord;

constexpr char kBlank = ' ';

// Only the ASCII letters change case; every other byte stays as it is.
constexpr char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void UpperInPlace(std::string& s)
{
    for (char& c : s)
        c = UpperAscii(c);
}

constexpr bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

constexpr std::uint64_t kBlanks = kLowBits * static_cast<unsigned char>(kBlank);

// What the reduction of a text run will meet in it, found in one look at eight
// bytes at a time.
struct RunSurvey {
    bool beyondAscii = false; // a byte from 0x80 up
    bool reference = false; // an "&"
    bool doubleBlank = false; // two blanks in a row
};

RunSurvey Survey(std::string_view s)
{
    constexpr std::uint64_t kAmpersands = kLowBits * static_cast<unsigned char>('&');
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t bits = 0;
    bool reference = false;
    bool doubleBlank = false;
    std::size_t i = 0;
    // Bytes k of the two words are the characters i + k and i + k + 1.
    for (; i + 9 <= n; i += 8) {
        const std::uint64_t word = LoadWord(p + i);
        const std::uint64_t next = LoadWord(p + i + 1);
        bits |= word;
        reference |= HasZeroByte(word ^ kAmpersands);
        doubleBlank |= HasZeroByte((word ^ kBlanks) | (next ^ kBlanks));
    }
    for (; i < n; ++i) {
        bits |= static_cast<unsigned char>(p[i]);
        reference |= p[i] == '&';
        doubleBlank |= p[i] == kBlank && i + 1 < n && p[i + 1] == kBlank;
    }
    return { (bits & kHighBits) != 0, reference, doubleBlank };
}

// True when a tag text begins with "!--", the mark of a comment.
constexpr bool IsCommentStart(std::string_view tag)
{
    return tag.size() >= 3 && tag[0] == '!' && tag[1] == '-' && tag[2] == '-';
}

// The first of "<", ">" and the two quote characters in text from i on, or the end.
std::size_t FindTagBreak(std::string_view text, std::size_t i)
{
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '>' || IsQuote(c))
            return i;
    }
    return i;
}

// The first "<" or ">" in text from i on, or the end.
std::size_t FindCommentBreak(std::string_view text, std::size_t i)
{
    for (; i < text.size(); ++i) {
        if (text[i] == '<' || text[i] == '>')
            return i;
    }
    return i;
}

// The text with each CR LF pair made one blank.
std::string JoinCrLf(std::string_view text)
{
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            joined.push_back(kBlank);
            ++i;
        } else {
            joined.push_back(text[i]);
        }
    }
    return joined;
}

// Name and Value of a parameter from its Raw word.
void SplitParam(THTMLParam& param)
{
    const std::string_view text = param.Raw;
    param.Value.clear();
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        param.Name.assign(text);
        UpperInPlace(param.Name);
        return;
    }
    std::string_view value = text.substr(eq + 1);
    if (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    param.Value.assign(value);
    param.Name.assign(text.substr(0, eq));
    UpperInPlace(param.Name);
}

} // namespace

// ---------------------------------------------------------------------------------

void THTMLParam::SetRaw(std::string_view text)
{
    Raw.assign(text);
    SplitParam(*this);
}

// ---------------------------------------------------------------------------------

THTMLTag::~THTMLTag()
{
    while (!Params.empty())
        Params.pop_back();
}

void THTMLTag::SetRaw(std::string_view text)
{
    Raw.assign(text);
    Params.clear();

    // Each CR LF pair counts as one blank; a lone CR or LF stays. A tag without a CR
    // is read as it stands; one look over it finds a CR or else its first blank.
    std::size_t pos = text.size();
    bool hasCr = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            hasCr = true;
            break;
        }
        if (text[i] == kBlank && pos == text.size())
            pos = i;
    }
    std::string joined;
    std::string_view work = text;
    if (hasCr) {
        joined = JoinCrLf(text);
        work = joined;
        pos = std::min(work.find(kBlank), work.size());
    }
    const std::size_t n = work.size();

    Name.assign(work.substr(0, pos));
    UpperInPlace(Name);
    if (pos == n)
        return;
    const bool comment = Name.size() == 3 && IsCommentStart(Name);

    // Cut the rest into words. Blanks separate words, blanks around "=" are
    // dropped, a quoted run keeps its blanks and quotes and ends its word. Each word
    // is collected straight into the Raw of the parameter it may become; an empty
    // word leaves that parameter to the next one.
    std::unique_ptr<THTMLParam> param;
    while (pos < n) {
        if (!param)
            param = std::make_unique<THTMLParam>();
        std::string& word = param->Raw;
        word.clear();
        bool blankSeen = false, eqSeen = false, valueBegun = false;
        while (pos < n) {
            const char c = work[pos];
            if (c == kBlank) {
                ++pos;
                if (valueBegun)
                    break;
                blankSeen = true;
            } else if (IsQuote(c)) {
                if (blankSeen && !eqSeen)
                    break; // the quote starts the next word
                // The quoted run up to and including its closing quote, or to the end.
                const std::size_t close = work.find(c, pos + 1);
                const std::size_t stop = close == std::string_view::npos ? n : close + 1;
                word.append(work.substr(pos, stop - pos));
                pos = stop;
                if (close != std::string_view::npos)
                    break;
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
        SplitParam(*param);
        Params.push_back(std::move(param));
    }
}

// ---------------------------------------------------------------------------------

void THTMLText::SetRaw(std::string_view text)
{
    Raw.assign(text);

    // The run passes through the ANSI code page, which puts its default character in
    // place of every character it cannot hold and gives back every other character
    // as it was. The steps below look only at ASCII characters (blank, CR, LF, "&",
    // ";", "#", digits, letters), which are single and equal bytes in both forms, and
    // pass any other character over whole. So they work on the UTF-8 text itself,
    // once the characters the code page cannot hold have been replaced, and a
    // decoded reference is written as the UTF-8 form of its byte.
    //
    // Neither that replacement nor the removal of leading CR LF pairs adds or
    // removes an "&" or a pair of blanks, so one look at the raw text tells which
    // steps have work to do.
    const RunSurvey survey = Survey(text);
    if (!survey.beyondAscii || CodePageHoldsAll(text))
        Line.assign(text);
    else
        Line = platform::AnsiToUtf8(platform::Utf8ToAnsi(text));

    // Leading CR LF pairs go; every run of blanks becomes one blank. Blanks that
    // references produce later are not collapsed.
    std::size_t start = 0;
    while (Line.size() - start >= 2 && Line[start] == '\r' && Line[start + 1] == '\n')
        start += 2;
    if (start > 0)
        Line.erase(0, start);

    if (survey.doubleBlank) {
        char* w = Line.data();
        std::size_t out = 0;
        for (std::size_t i = 0; i < Line.size(); ++i) {
            const char c = w[i];
            if (c == kBlank && out > 0 && w[out - 1] == kBlank)
                continue;
            w[out++] = c;
        }
        Line.resize(out);
    }
    if (survey.reference)
        Line.resize(DecodeReferences(Line.data(), Line.size()));
}

// ---------------------------------------------------------------------------------

const THTMLNode* THTMLNodeEntry::get() const
{
    return list_->NodeAt(index_);
}

const THTMLText* THTMLNodeEntry::Text() const
{
    return list_->IsText(index_) ? static_cast<const THTMLText*>(list_->NodeAt(index_)) : nullptr;
}

std::string_view THTMLNodeList::RawOf(std::size_t index) const
{
    const std::uint64_t begin = index == 0 ? 0 : ends_[index - 1] & ~kTextMark;
    const std::uint64_t end = ends_[index] & ~kTextMark;
    return std::string_view(chars_).substr(
        static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// A node is made as the tokenizer would have made it when it closed: a new object
// whose SetRaw gets the raw text. What SetRaw fills depends on nothing else, so the
// node is the same whenever it is made.
const THTMLNode* THTMLNodeList::NodeAt(std::size_t index) const
{
    const std::size_t block = index / kMadeBlock;
    if (made_.size() <= block)
        made_.resize(block + 1);
    if (!made_[block])
        made_[block] = std::make_unique<std::unique_ptr<THTMLNode>[]>(kMadeBlock);
    std::unique_ptr<THTMLNode>& made = made_[block][index % kMadeBlock];
    if (!made) {
        if (IsText(index)) {
            auto text = std::make_unique<THTMLText>();
            text->SetRaw(RawOf(index));
            made = std::move(text);
        } else {
            auto tag = std::make_unique<THTMLTag>();
            tag->SetRaw(RawOf(index));
            made = std::move(tag);
        }
    }
    return made.get();
}

void THTMLNodeList::Reserve(std::size_t more)
{
    // The whole input in one piece takes one allocation of its size; many pieces
    // grow the buffer by doubling.
    const std::size_t needed = chars_.size() + more;
    if (needed > chars_.capacity())
        chars_.reserve(std::max(needed, 2 * chars_.capacity()));
}

void THTMLNodeList::Append(std::string_view raw, bool text)
{
    chars_.append(raw);
    ends_.push_back(static_cast<std::uint64_t>(chars_.size()) | (text ? kTextMark : 0));
}

void THTMLNodeList::Trim()
{
    // Markup leaves its "<" and ">" out of the raw texts, so a text dense with tags
    // fills only part of the room reserved for it.
    if (chars_.capacity() - chars_.size() > chars_.size() / 4)
        chars_.shrink_to_fit();
}

void THTMLNodeList::Clear()
{
    std::vector<MadeBlock>().swap(made_);
    std::deque<std::uint64_t>().swap(ends_);
    std::string().swap(chars_);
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
    // The room of what was collected goes too: a parser kept after its input, as the
    // feed item keeps the last one, holds no copy of its last text run there.
    std::string().swap(PendingText);
    std::string().swap(PendingTag);
    InTag = false;
    InQuote = false;
    InComment = false;
    QuoteChar = kBlank;
}

void THTMLParser::Clear()
{
    Nodes.Clear();
}

// The two ways a node joins the list. The parser collects a text run or a tag in
// PendingText or PendingTag only when it spans several pieces of the input; a run or
// tag that lies whole in one piece goes to the list straight from there.
void THTMLParser::EmitText(std::string_view raw)
{
    Nodes.Append(raw, true);
}

void THTMLParser::EmitTag(std::string_view raw)
{
    InTag = false;
    InComment = false;
    Nodes.Append(raw, false);
}

void THTMLParser::AddText()
{
    if (InTag || PendingText.empty())
        return;
    EmitText(PendingText);
    PendingText.clear();
}

void THTMLParser::AddTag()
{
    EmitTag(PendingTag);
    PendingTag.clear();
}

void THTMLParser::Exec(std::string_view text)
{
    // The raw texts this piece adds are at most the piece and what was pending.
    Nodes.Reserve(text.size() + PendingText.size() + PendingTag.size());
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
            if (PendingText.empty()) {
                if (lt > i)
                    EmitText(text.substr(i, lt - i));
            } else {
                PendingText.append(text.substr(i, lt - i));
                AddText();
            }
            InTag = true;
            i = lt + 1;

            // A tag that closes in this piece before any quote or "<", and that is
            // no comment, goes to its node at once.
            if (PendingTag.empty()) {
                const std::size_t end = FindTagBreak(text, i);
                if (end < n && text[end] == '>' && !IsCommentStart(text.substr(i, end - i))) {
                    EmitTag(text.substr(i, end - i));
                    i = end + 1;
                }
            }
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

        if (InComment) {
            // Comment: "<" is dropped, only "-->" closes it, quotes mean nothing.
            const std::size_t k = FindCommentBreak(text, i);
            PendingTag.append(text.substr(i, k - i));
            if (k == n)
                return;
            i = k + 1;
            if (text[k] == '>') {
                if (PendingTag.ends_with("--"))
                    AddTag();
                else
                    PendingTag.push_back('>');
            }
            continue;
        }

        // Tag. Once three characters are collected it can no longer turn into a
        // comment, so the ordinary characters up to the next break go in one piece.
        if (PendingTag.size() >= 3) {
            const std::size_t k = FindTagBreak(text, i);
            PendingTag.append(text.substr(i, k - i));
            if (k == n)
                return;
            i = k;
        }
        const char c = text[i++];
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
    Nodes.Trim();
}
