#include "feed/feedfile.h"

#include "feed/rssitem.h"
#include "feed/titles.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/filedescriptor.h"
#include "platform/locale.h"
#include "settings/paths.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// How envelopes are read
//
// The document is parsed from the file's own descriptor (no decompression, no URI
// interpretation of the path) with these guards:
//  - no network access and no loading of a DTD or of an external entity: external
//    entities are neither fetched nor substituted, so a reference can never pull a
//    local file into a title;
//  - a document whose DTD declares any entity (general, parameter or unparsed) is
//    refused as unreadable the moment the first declaration is met, before any
//    reference could be expanded. Envelopes carry no DTD, so this costs nothing for
//    real input and closes the door on entity expansion attacks altogether;
//  - libxml2's own limits stay on (no huge-document mode): nesting depth, text node
//    and name lengths are bounded, and so is a run of text, as its tree would bound it.
// No tree is built: the envelope is read as the parser meets it, in one pass, and
// what it gives is kept only when the whole document turns out well-formed. It reads
// as its tree would read: blank text is kept, so the "first child" of an element is
// exactly the node the XML text puts first; a text child is every piece of text (or
// of one CDATA kind) that follows without anything else between, as the tree joins
// them. Character references and the five predefined entities are decoded into the
// text by the parser. Documents in any encoding that libxml2 or iconv knows
// (ISO-8859-1, windows-1252, ...) are read; the text is UTF-8.

namespace {

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
struct DocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter>;
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

using platform::FileDescriptor;

constexpr int kParseOptions = XML_PARSE_NONET       // never touch the network
                              | XML_PARSE_NOERROR   // failures are reported by the caller
                              | XML_PARSE_NOWARNING //
                              | XML_PARSE_COMPACT;  // short texts stored inside their node

// The first child of one element, as the events inside it show it.
struct FirstChild {
    bool any = false;          // the element has a child of any kind
    bool open = false;         // the first child is text that may still grow
    bool cdata = false;        // ... of the CDATA kind
    std::string text;          // the first child's text, when it is text
};

// The envelope as the parser meets it. Reached through the parser context.
struct EnvelopeReader {
    // Open elements, as the document writes their names ("prefix:local" or "local").
    std::vector<std::string> open;
    bool rootIsEnvelope = false;

    // The first originalSize in document order; its text when it stands in place.
    bool sizeFound = false;
    bool sizeInPlace = false;
    std::string sizeText;

    // The element whose first child is being taken (the originalSize in place, or a
    // title or description of an item), at this depth; 0 for none.
    std::size_t captureDepth = 0;
    bool captureIsTitle = false;
    FirstChild capture;

    // The item being read: its title and description as gathered so far.
    bool inItem = false;
    std::string title;
    std::string description;
    // The feed items read so far, listed once the whole document has been read.
    std::vector<std::unique_ptr<TMyRSSitem>> items;

    // The run of text that the tree would join into one node, for its limit.
    std::size_t runLength = 0;
    bool runCdata = false;

    bool entityDeclared = false;
    bool failed = false;
};

EnvelopeReader& ReaderOf(void* userData)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    return *static_cast<EnvelopeReader*>(ctxt->_private);
}

void Stop(void* userData)
{
    ReaderOf(userData).failed = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(userData));
}

void RefuseDeclaration(void* userData)
{
    ReaderOf(userData).entityDeclared = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(userData));
}

void RefuseEntityDecl(void* userData, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    RefuseDeclaration(userData);
}

void RefuseUnparsedEntityDecl(void* userData, const xmlChar*, const xmlChar*, const xmlChar*,
                              const xmlChar*)
{
    RefuseDeclaration(userData);
}

// Something other than text met directly inside the innermost open element.
void OtherChild(EnvelopeReader& reader)
{
    reader.runLength = 0;
    if (reader.captureDepth != 0 && reader.captureDepth == reader.open.size()) {
        reader.capture.any = true;
        reader.capture.open = false;
    }
}

void Text(void* userData, const xmlChar* text, int length, bool cdata)
{
    EnvelopeReader& reader = ReaderOf(userData);
    if (reader.runLength > 0 && reader.runCdata != cdata)
        reader.runLength = 0;
    reader.runCdata = cdata;
    reader.runLength += static_cast<std::size_t>(length);
    if (reader.runLength > XML_MAX_TEXT_LENGTH) {
        Stop(userData);
        return;
    }
    if (reader.captureDepth == 0 || reader.captureDepth != reader.open.size())
        return;
    FirstChild& child = reader.capture;
    if (!child.any) {
        child.any = true;
        child.open = true;
        child.cdata = cdata;
    } else if (!child.open || child.cdata != cdata) {
        child.open = false;
        return;
    }
    child.text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void Characters(void* userData, const xmlChar* text, int length)
{
    Text(userData, text, length, false);
}

void CdataBlock(void* userData, const xmlChar* text, int length)
{
    Text(userData, text, length, true);
}

void Comment(void* userData, const xmlChar*)
{
    OtherChild(ReaderOf(userData));
}

void ProcessingInstruction(void* userData, const xmlChar*, const xmlChar*)
{
    OtherChild(ReaderOf(userData));
}

void Reference(void* userData, const xmlChar*)
{
    OtherChild(ReaderOf(userData));
}

bool IsItemPlace(const EnvelopeReader& reader)
{
    // Quorva / rss / channel / item, the document element being the envelope.
    return reader.open.size() == 4 && reader.rootIsEnvelope && reader.open[1] == "rss"
           && reader.open[2] == "channel" && reader.open[3] == "item";
}

void StartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                  const xmlChar**, int, int, const xmlChar**)
{
    EnvelopeReader& reader = ReaderOf(userData);
    OtherChild(reader);
    std::string name;
    if (prefix) {
        name.assign(reinterpret_cast<const char*>(prefix));
        name += ':';
    }
    name.append(reinterpret_cast<const char*>(localName));
    reader.open.push_back(std::move(name));
    const std::string& element = reader.open.back();
    const std::size_t depth = reader.open.size();

    if (depth == 1)
        reader.rootIsEnvelope = element == "Quorva";
    if (!reader.sizeFound && element == "originalSize") {
        reader.sizeFound = true;
        reader.sizeInPlace = depth == 2 && reader.rootIsEnvelope;
        if (reader.sizeInPlace) {
            reader.captureDepth = depth;
            reader.capture = {};
        }
        return;
    }
    if (IsItemPlace(reader)) {
        reader.inItem = true;
        reader.title.clear();
        reader.description.clear();
        return;
    }
    if (depth == 5 && reader.inItem && (element == "title" || element == "description")) {
        reader.captureDepth = depth;
        reader.captureIsTitle = element == "title";
        reader.capture = {};
    }
}

void EndElement(void* userData, const xmlChar*, const xmlChar*, const xmlChar*)
{
    EnvelopeReader& reader = ReaderOf(userData);
    reader.runLength = 0;
    const std::size_t depth = reader.open.size();
    if (depth == 0)
        return;
    if (reader.captureDepth == depth) {
        reader.captureDepth = 0;
        FirstChild& child = reader.capture;
        if (depth == 2) {
            // The originalSize in place: it must hold something.
            if (!child.any) {
                Stop(userData);
                return;
            }
            reader.sizeText = std::move(child.text);
        } else if (!child.any) {
            // An empty title or description drops both values gathered so far.
            reader.title.clear();
            reader.description.clear();
        } else {
            (reader.captureIsTitle ? reader.title : reader.description) = std::move(child.text);
        }
        child.text = std::string();
    } else if (IsItemPlace(reader)) {
        reader.inItem = false;
        if (!reader.title.empty() && !reader.description.empty()) {
            // Reduced now, so that no raw text waits for the end of the document.
            try {
                reader.items.push_back(std::make_unique<TMyRSSitem>(reader.title, reader.description));
            } catch (...) {
                Stop(userData);
                return;
            }
        }
        reader.title.clear();
        reader.description.clear();
    }
    reader.open.pop_back();
}

int ReadFromDescriptor(void* context, char* buffer, int length)
{
    const int fd = *static_cast<const int*>(context);
    ssize_t got;
    do {
        got = ::read(fd, buffer, static_cast<size_t>(length));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int>(got);
}

// Reads the document; false when the file cannot be opened or is no regular file,
// is not well-formed XML, declares entities or passes a limit.
bool ReadDocument(const std::string& path, EnvelopeReader& reader)
{
    // Not blocking, so that a FIFO in the file's place is refused instead of waited on.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;

    xmlInitParser();
    int fd = file.get();
    ParserCtxtPtr ctxt(xmlCreateIOParserCtxt(nullptr, nullptr, ReadFromDescriptor, nullptr, &fd,
                                             XML_CHAR_ENCODING_NONE));
    if (!ctxt || !ctxt->sax)
        return false;

    // The document node and its DTD are still made by libxml2 (entity lookups need
    // them); elements and text come here instead of into a tree.
    ctxt->_private = &reader;
    xmlSAXHandler& sax = *ctxt->sax;
    sax.entityDecl = RefuseEntityDecl;
    sax.unparsedEntityDecl = RefuseUnparsedEntityDecl;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.characters = Characters;
    sax.ignorableWhitespace = Characters;
    sax.cdataBlock = CdataBlock;
    sax.comment = Comment;
    sax.processingInstruction = ProcessingInstruction;
    sax.reference = Reference;
    xmlCtxtUseOptions(ctxt.get(), kParseOptions);

    const int rc = xmlParseDocument(ctxt.get());
    const DocPtr doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    return rc == 0 && ctxt->wellFormed && !reader.entityDeclared && !reader.failed && reader.open.empty()
           && doc;
}

// Steps of a load after the list was emptied; raises on any failure.
void ReadEnvelope(TitlesView& titles, const std::string& path, int32_t& plainSize)
{
    EnvelopeReader reader;
    if (!ReadDocument(path, reader))
        throw std::runtime_error("not a readable XML document");
    plainSize = 0;

    // Only the first originalSize counts, and only where the envelope puts it.
    if (!reader.sizeFound)
        throw std::runtime_error("no originalSize");
    if (reader.sizeInPlace)
        plainSize = platform::StrToInt(platform::Utf8ToAnsi(reader.sizeText));

    for (std::unique_ptr<TMyRSSitem>& entry : reader.items) {
        const std::string& text = entry->Title;
        titles.AppendTitle(text, std::move(entry));
    }
}

} // namespace

bool LoadFeedFile(TitlesView& titles, const std::string& path, int32_t& plainSize)
{
    if (!FileExists(path))
        return false;

    ClearTitles(titles);

    bool failed = false;
    try {
        ReadEnvelope(titles, path, plainSize);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // Entries listed before the failure stay.
        platform::ShowMessage("error reading feeds RSS");
        return false;
    }
    return true;
}

void ClearTitles(TitlesView& titles)
{
    titles.ClearTitleList();
    titles.SetMemoText("");
}

void ShowItemDescription(TitlesView& titles, int index)
{
    titles.RepaintTitles();
    if (index < 0 || index >= titles.TitleCount())
        throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
    const TMyRSSitem& item = titles.TitleItem(index);
    titles.SetMemoText(titles.MemoText() + item.Description);
    titles.SetMemoSelStart(1);
}
