#pragma once
// The reader's small HTML tokenizer: splits a text with markup into tags and text
// runs, splits each tag into an upper-case name and its parameters, and decodes the
// character references of the text runs through the device's ANSI code page.
// It never rejects input and raises nothing of its own.

#include "html/entities.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Common base of the two node kinds, so that the parser can own both in one list.
// Users ask a node which of the two kinds it is (dynamic_cast).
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
    std::vector<std::unique_ptr<THTMLNode>> Nodes;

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
};
