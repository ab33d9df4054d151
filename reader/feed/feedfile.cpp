#include "feed/feedfile.h"

#include "feed/rssitem.h"
#include "feed/titles.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/filedescriptor.h"
#include "platform/locale.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

// How envelopes are read
//
// The document is parsed into libxml2's tree from the file's own descriptor (no
// decompression, no URI interpretation of the path) with these guards:
//  - no network access and no loading of a DTD or of an external entity: external
//    entities are neither fetched nor substituted, so a reference can never pull a
//    local file into a title;
//  - a document whose DTD declares any entity (general, parameter or unparsed) is
//    refused as unreadable the moment the first declaration is met, before any
//    reference could be expanded. Envelopes carry no DTD, so this costs nothing for
//    real input and closes the door on entity expansion attacks altogether;
//  - libxml2's own limits stay on (no huge-document mode): nesting depth, text node
//    and name lengths are bounded.
// Blank text nodes are kept, so the "first child" of an element is exactly the node
// the XML text puts first. Character references and the five predefined entities are
// decoded into the text nodes by the parser. Documents in any encoding that libxml2
// or iconv knows (ISO-8859-1, windows-1252, ...) are read; the tree is UTF-8.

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

// Set while one document is parsed; reached through the parser context.
struct ParseState {
    bool entityDeclared = false;
};

void RefuseDeclaration(void* userData)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    if (auto* state = static_cast<ParseState*>(ctxt->_private))
        state->entityDeclared = true;
    xmlStopParser(ctxt);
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

int ReadFromDescriptor(void* context, char* buffer, int length)
{
    const int fd = *static_cast<const int*>(context);
    ssize_t got;
    do {
        got = ::read(fd, buffer, static_cast<size_t>(length));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int>(got);
}

// The parsed document, or none when the file cannot be opened, is no regular file, is
// not well-formed XML or declares entities. The file is opened without waiting, so
// that a pipe at the path cannot hold the reader.
DocPtr ReadDocument(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;

    xmlInitParser();
    int fd = file.get();
    ParserCtxtPtr ctxt(xmlCreateIOParserCtxt(nullptr, nullptr, ReadFromDescriptor, nullptr, &fd,
                                             XML_CHAR_ENCODING_NONE));
    if (!ctxt || !ctxt->sax)
        return nullptr;

    ParseState state;
    ctxt->_private = &state;
    ctxt->sax->entityDecl = RefuseEntityDecl;
    ctxt->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
    xmlCtxtUseOptions(ctxt.get(), kParseOptions);

    const int rc = xmlParseDocument(ctxt.get());
    DocPtr doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (rc != 0 || !ctxt->wellFormed || state.entityDeclared || !doc)
        return nullptr;
    return doc;
}

// An element's name as the document writes it: "prefix:local" or "local".
bool IsElementNamed(const xmlNode* node, std::string_view name)
{
    if (!node || node->type != XML_ELEMENT_NODE || !node->name)
        return false;
    const std::string_view local(reinterpret_cast<const char*>(node->name));
    if (!node->ns || !node->ns->prefix)
        return local == name;
    const std::string_view prefix(reinterpret_cast<const char*>(node->ns->prefix));
    return name.size() == prefix.size() + 1 + local.size() && name.substr(0, prefix.size()) == prefix
           && name[prefix.size()] == ':' && name.substr(prefix.size() + 1) == local;
}

// The value of an element's first child node: its text when it is a text node or a
// CDATA section, empty for anything else (an element, a comment, an entity reference).
std::string_view FirstChildValue(const xmlNode* element)
{
    const xmlNode* child = element->children;
    if (!child || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)
        || !child->content)
        return {};
    return reinterpret_cast<const char*>(child->content);
}

// Calls visit for every element below and including root, in document order. Stops
// when visit returns false.
template <class Visit>
void ForEachElement(const xmlNode* root, Visit&& visit)
{
    const xmlNode* node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            if (!visit(node))
                return;
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node != root && !node->next)
            node = node->parent;
        if (node == root)
            return;
        node = node->next;
    }
}

const xmlNode* FirstElementNamed(const xmlNode* root, std::string_view name)
{
    const xmlNode* found = nullptr;
    ForEachElement(root, [&](const xmlNode* node) {
        if (IsElementNamed(node, name))
            found = node;
        return found == nullptr;
    });
    return found;
}

bool ItemQualifies(const xmlNode* item, const xmlNode* documentElement)
{
    const xmlNode* channel = item->parent;
    if (!IsElementNamed(channel, "channel"))
        return false;
    const xmlNode* rss = channel->parent;
    if (!IsElementNamed(rss, "rss"))
        return false;
    const xmlNode* envelope = rss->parent;
    return envelope == documentElement && IsElementNamed(envelope, "Quorva");
}

// The raw title and description of the item being listed. They are kept from one
// item to the next, so that each copy reuses the storage of the one before instead
// of asking for a large block per item.
struct RawValues {
    std::string title;
    std::string description;
};

void ListItem(TitlesView& titles, const xmlNode* item, RawValues& raw)
{
    std::string_view title;
    std::string_view description;
    for (const xmlNode* child = item->children; child; child = child->next) {
        const bool isTitle = IsElementNamed(child, "title");
        if (!isTitle && !IsElementNamed(child, "description"))
            continue;
        if (!child->children) {
            // An empty title or description drops both values gathered so far.
            title = {};
            description = {};
        } else if (isTitle) {
            title = FirstChildValue(child);
        } else {
            description = FirstChildValue(child);
        }
    }
    if (title.empty() || description.empty())
        return;
    raw.title.assign(title);
    raw.description.assign(description);
    auto entry = std::make_unique<TMyRSSitem>(raw.title, raw.description);
    const std::string& text = entry->Title;
    titles.AppendTitle(text, std::move(entry));
}

// Steps of a load after the list was emptied; raises on any failure.
void ReadEnvelope(TitlesView& titles, const std::string& path, int32_t& plainSize)
{
    const DocPtr doc = ReadDocument(path);
    if (!doc)
        throw std::runtime_error("not a readable XML document");
    plainSize = 0;

    const xmlNode* documentElement = xmlDocGetRootElement(doc.get());
    if (!documentElement)
        throw std::runtime_error("no document element");

    // Only the first originalSize counts, and only where the envelope puts it.
    const xmlNode* size = FirstElementNamed(documentElement, "originalSize");
    if (!size)
        throw std::runtime_error("no originalSize");
    if (size->parent == documentElement && IsElementNamed(documentElement, "Quorva")) {
        if (!size->children)
            throw std::runtime_error("empty originalSize");
        plainSize = platform::StrToInt(platform::Utf8ToAnsi(FirstChildValue(size)));
    }

    RawValues raw;
    ForEachElement(documentElement, [&](const xmlNode* node) {
        if (IsElementNamed(node, "item") && ItemQualifies(node, documentElement))
            ListItem(titles, node, raw);
        return true;
    });
}

} // namespace

bool LoadFeedFile(TitlesView& titles, const std::string& path, int32_t& plainSize)
{
    // An existing file that is not a folder; one that cannot be read as an envelope
    // (a pipe, say) fails below with the message.
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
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
