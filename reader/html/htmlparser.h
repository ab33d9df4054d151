#pragma once
// The reader's small HTML tokenizer: splits a text with markup into tags and text
// runs, splits each tag into an upper-case name and its parameters, and decodes the
// character references of the text runs through the device's ANSI code page.
// It never rejects input and raises nothing of its own.

#include "html/entities.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Common base of the two node kinds, so that one list can hand out both. Users ask a
// node which of the two kinds it is (dynamic_cast), or ask an entry of the list
// whether it is a text run (THTMLNodeEntry::Text).
class THTMLNode {
public:
    virtual ~THTMLNode() = default;
};

class THTMLParam {
public:
    std::string Raw; // the whole word
    std::string Name; // upper-cased part before the first "=", or the whole word
    std::string Value; // part after the first "=", one pair of outer quotes removed

    void SetRaw(std::string_view text);
};

class THTMLTag final : public THTMLNode {
public:
    std::string Name; // upper-cased tag text before its first blank
    std::string Raw; // the tag text as collected
    std::vector<std::unique_ptr<THTMLParam>> Params;

    THTMLTag() = default;
    ~THTMLTag() override; // frees the parameters, last first
    THTMLTag(const THTMLTag&) = delete;
    THTMLTag& operator=(const THTMLTag&) = delete;

    void SetRaw(std::string_view text);
};

class THTMLText final : public THTMLNode {
public:
    std::string Line; // decoded text of the run, UTF-8
    std::string Raw; // the run as collected

    void SetRaw(std::string_view text);
};

class THTMLNodeList;

// One entry of THTMLParser::Nodes. The node itself is made from the entry's raw text
// the first time get() asks for it, and stays until THTMLParser::Clear; Text() tells
// a text run from a tag without making a tag.
class THTMLNodeEntry {
public:
    THTMLNodeEntry() = default;
    THTMLNodeEntry(const THTMLNodeList* list, std::size_t index)
        : list_(list)
        , index_(index)
    {
    }

    // The node: a THTMLTag or a THTMLText.
    const THTMLNode* get() const;
    // The node when it is a text run, else none.
    const THTMLText* Text() const;

private:
    const THTMLNodeList* list_ = nullptr;
    std::size_t index_ = 0;
};

// The nodes of a parser, in document order. Each entry keeps only its raw text, in
// one buffer shared by all entries, and whether it is a text run or a tag; the node
// objects with their names, parameters and decoded lines are made when they are
// read. So a text dense with tags takes a few bytes per tag, not a few objects.
class THTMLNodeList {
public:
    // Iterates over the entries; an entry is handed out by value.
    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = THTMLNodeEntry;
        using difference_type = std::ptrdiff_t;
        using reference = THTMLNodeEntry;
        struct pointer {
            THTMLNodeEntry entry;
            const THTMLNodeEntry* operator->() const { return &entry; }
        };

        const_iterator() = default;
        const_iterator(const THTMLNodeList* list, std::size_t index)
            : list_(list)
            , index_(index)
        {
        }

        reference operator*() const { return { list_, index_ }; }
        pointer operator->() const { return { **this }; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        const_iterator& operator--()
        {
            --index_;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --index_;
            return before;
        }
        const_iterator& operator+=(difference_type n)
        {
            index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b)
        {
            return a.index_ <=> b.index_;
        }

    private:
        const THTMLNodeList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    THTMLNodeList() = default;
    THTMLNodeList(const THTMLNodeList&) = delete;
    THTMLNodeList& operator=(const THTMLNodeList&) = delete;

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    THTMLNodeEntry operator[](std::size_t index) const { return { this, index }; }
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

private:
    friend class THTMLNodeEntry;
    friend class THTMLParser;

    static constexpr std::uint64_t kTextMark = std::uint64_t { 1 } << 63;

    bool IsText(std::size_t index) const { return (ends_[index] & kTextMark) != 0; }
    std::string_view RawOf(std::size_t index) const;
    const THTMLNode* NodeAt(std::size_t index) const;

    // Room for the raw texts of at least more bytes of input.
    void Reserve(std::size_t more);
    void Append(std::string_view raw, bool text);
    // Gives back the room the buffer holds beyond its raw texts.
    void Trim();
    void Clear();

    // The nodes read so far, in blocks of kMadeBlock entries, each made when one of its
    // entries is first read.
    static constexpr std::size_t kMadeBlock = 256;
    using MadeBlock = std::unique_ptr<std::unique_ptr<THTMLNode>[]>;

    std::string chars_; // the raw texts of all entries, one after the other
    std::deque<std::uint64_t> ends_; // per entry: where its raw text ends, kTextMark for a text
    mutable std::vector<MadeBlock> made_;
};

class THTMLParser {
public:
    THTMLParser();
    ~THTMLParser();
    THTMLParser(const THTMLParser&) = delete;
    THTMLParser& operator=(const THTMLParser&) = delete;

    std::string PendingText;
    std::string PendingTag;
    bool InTag = false;
    bool InComment = false;
    char QuoteChar = ' ';
    bool InQuote = false;
    THTMLNodeList Nodes;

    // Feeds one piece of the input; the scanning state carries over between calls.
    void Exec(std::string_view text);
    // Ends the input: emits what is still being collected, then resets the state.
    void Finish();
    // Frees every node, last first. The scanning state is left alone.
    void Clear();
    // Empties the pending texts and clears the flags. The nodes stay.
    void Reset();

    void AddText();
    void AddTag();

private:
    void EmitText(std::string_view raw);
    void EmitTag(std::string_view raw);
};
