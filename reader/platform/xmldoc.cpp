#include "platform/xmldoc.h"

#include "platform/filedescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

namespace platform {
namespace {

struct ParserCtxtDeleter {
    void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
using ParserCtxtPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter>;

constexpr int kParseOptions = XML_PARSE_NONET // never touch the network
    | XML_PARSE_NOERROR // failures are raised, not printed
    | XML_PARSE_NOWARNING //
    | XML_PARSE_COMPACT; // short texts stored inside their node

// Set while one document is parsed; reached through the parser context.
struct ParseState {
    bool entityDeclared = false;
    // The parser's account of the first thing that went wrong: it goes on after a
    // failure and would only report what followed from it.
    std::string firstError;

    // A reading without a tree: where its events go, and why it stopped.
    XmlEventHandler* events = nullptr;
    std::string stopped;
    // The text node (or CDATA section) being read: whether there is one, its kind,
    // and its length so far for the limit of one node.
    bool inRun = false;
    bool runCdata = false;
    std::size_t runLength = 0;
    // Some of that node has gone to the handler; the rest follows as its continuation.
    bool runShown = false;
    // A text node that has been only blanks so far: held back, as it may stay one.
    std::string blanks;
};

// XML's white space: blanks, tabs, CR and LF. A text node of only these is no node.
bool IsXmlBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The text node being read, if any, has ended: blanks held back are dropped with it.
void EndRun(ParseState& state)
{
    state.inRun = false;
    state.runLength = 0;
    state.runShown = false;
    if (state.blanks.capacity() > 4096)
        std::string().swap(state.blanks);
    else
        state.blanks.clear();
}

ParseState& StateOf(void* userData)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxtPtr>(userData)->_private);
}

// Ends a reading without a tree when its handler asks for it, or for a reason here.
void Go(void* userData, bool goOn, const char* reason = "the document was refused while it was read")
{
    if (goOn)
        return;
    ParseState& state = StateOf(userData);
    if (state.stopped.empty())
        state.stopped = reason;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(userData));
}

void EventStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
    const xmlChar**, int, int, const xmlChar**)
{
    ParseState& state = StateOf(userData);
    EndRun(state);
    std::string name;
    if (prefix) {
        name.assign(reinterpret_cast<const char*>(prefix));
        name += ':';
    }
    name.append(reinterpret_cast<const char*>(localName));
    Go(userData, state.events->StartElement(name));
}

void EventEndElement(void* userData, const xmlChar*, const xmlChar*, const xmlChar*)
{
    ParseState& state = StateOf(userData);
    EndRun(state);
    Go(userData, state.events->EndElement());
}

void EventText(void* userData, const xmlChar* text, int length, bool cdata)
{
    ParseState& state = StateOf(userData);
    if (state.inRun && state.runCdata != cdata)
        EndRun(state);
    state.inRun = true;
    state.runCdata = cdata;
    state.runLength += static_cast<std::size_t>(length);
    if (state.runLength > XML_MAX_TEXT_LENGTH
        && !(static_cast<xmlParserCtxtPtr>(userData)->options & XML_PARSE_HUGE)) {
        Go(userData, false, "a text node is longer than allowed");
        return;
    }
    const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    if (!cdata && !state.runShown) {
        // The pieces of one text node are tested together: only once something other
        // than a blank arrives is the node a node, its blanks before included.
        if (IsXmlBlank(piece)) {
            state.blanks.append(piece);
            return;
        }
        if (!state.blanks.empty()) {
            const bool goOn = state.events->Text(state.blanks, false, false);
            state.blanks.clear();
            state.runShown = true;
            if (!goOn) {
                Go(userData, false);
                return;
            }
        }
    }
    const bool continues = state.runShown;
    state.runShown = true;
    Go(userData, state.events->Text(piece, cdata, continues));
}

void EventCharacters(void* userData, const xmlChar* text, int length)
{
    EventText(userData, text, length, false);
}

void EventCdata(void* userData, const xmlChar* text, int length)
{
    EventText(userData, text, length, true);
}

void EventOther(void* userData)
{
    ParseState& state = StateOf(userData);
    EndRun(state);
    Go(userData, state.events->OtherNode());
}

void EventComment(void* userData, const xmlChar*)
{
    EventOther(userData);
}

void EventProcessingInstruction(void* userData, const xmlChar*, const xmlChar*)
{
    EventOther(userData);
}

void EventReference(void* userData, const xmlChar*)
{
    EventOther(userData);
}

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

void RefuseUnparsedEntityDecl(void* userData, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
{
    RefuseDeclaration(userData);
}

void KeepFirstError(void* userData, xmlErrorPtr error)
{
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    if (!state || !state->firstError.empty() || !error || error->level < XML_ERR_ERROR || !error->message)
        return;
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    state->firstError
        = "(" + std::to_string(error->line) + "," + std::to_string(error->int2) + "): " + message;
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

// A name as the document writes it: "prefix:local", or "local" without a prefix.
bool QualifiedNameIs(const xmlNs* ns, const xmlChar* localName, std::string_view name)
{
    if (!localName)
        return false;
    const std::string_view local(reinterpret_cast<const char*>(localName));
    if (!ns || !ns->prefix)
        return local == name;
    const std::string_view prefix(reinterpret_cast<const char*>(ns->prefix));
    return name.size() == prefix.size() + 1 + local.size() && name.substr(0, prefix.size()) == prefix
        && name[prefix.size()] == ':' && name.substr(prefix.size() + 1) == local;
}

// Takes the text nodes of only blanks out of the tree, as the reading without a tree
// never reports them. Attribute values are not content and keep their blanks.
void DropBlankTexts(xmlDoc* doc)
{
    const xmlNode* root = reinterpret_cast<xmlNode*>(doc);
    xmlNode* node = doc->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        // The next node in document order is found before this one may go.
        xmlNode* next = node->next;
        const xmlNode* parent = node->parent;
        while (!next && parent && parent != root) {
            next = parent->next;
            parent = parent->parent;
        }
        if (node->type == XML_TEXT_NODE
            && (!node->content || IsXmlBlank(reinterpret_cast<const char*>(node->content)))) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        node = next;
    }
}

// Reads the file with the guards; with events, its elements and texts go there
// instead of into the tree. Raises EXMLReadError.
XmlDocument ParseFile(const std::string& path, XmlEventHandler* events)
{
    // Opened without waiting, so that a pipe at the path cannot hold the reader; only
    // a regular file is read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        throw EXMLReadError("Cannot open \"" + path + "\": " + std::strerror(errno));
    // Only a regular file has an end to read to: a device or a pipe is no document.
    struct stat status { };
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw EXMLReadError("\"" + path + "\" is not a regular file");

    xmlInitParser();
    int fd = file.get();
    ParserCtxtPtr ctxt(
        xmlCreateIOParserCtxt(nullptr, nullptr, ReadFromDescriptor, nullptr, &fd, XML_CHAR_ENCODING_NONE));
    if (!ctxt || !ctxt->sax)
        throw EXMLReadError("Cannot read \"" + path + "\": out of memory");

    ParseState state;
    state.events = events;
    ctxt->_private = &state;
    xmlSAXHandler& sax = *ctxt->sax;
    sax.entityDecl = RefuseEntityDecl;
    sax.unparsedEntityDecl = RefuseUnparsedEntityDecl;
    if (events) {
        // The document node and its DTD are still made (entity lookups need them);
        // nothing else is.
        sax.startElementNs = EventStartElement;
        sax.endElementNs = EventEndElement;
        sax.characters = EventCharacters;
        sax.ignorableWhitespace = EventCharacters; // blanks are kept
        sax.cdataBlock = EventCdata;
        sax.comment = EventComment;
        sax.processingInstruction = EventProcessingInstruction;
        sax.reference = EventReference;
    }
    xmlCtxtUseOptions(ctxt.get(), kParseOptions);
    sax.serror = KeepFirstError;

    const int rc = xmlParseDocument(ctxt.get());
    XmlDocument doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (state.entityDeclared)
        throw EXMLReadError("\"" + path + "\" declares an entity; such documents are not read");
    if (!state.stopped.empty())
        throw EXMLReadError("\"" + path + "\": " + state.stopped);
    if (rc != 0 || !ctxt->wellFormed || !doc)
        throw EXMLReadError(state.firstError.empty() ? "\"" + path + "\" is not a well-formed XML document"
                                                     : path + state.firstError);
    if (!events)
        DropBlankTexts(doc.get());
    return doc;
}

} // namespace

XmlDocument ReadXMLFile(const std::string& path)
{
    return ParseFile(path, nullptr);
}

void ReadXMLEvents(const std::string& path, XmlEventHandler& handler)
{
    ParseFile(path, &handler);
}

bool IsElementNamed(const xmlNode* node, std::string_view name)
{
    return node && node->type == XML_ELEMENT_NODE && QualifiedNameIs(node->ns, node->name, name);
}

std::string AttributeValue(const xmlNode* element, std::string_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return {};
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (!QualifiedNameIs(attribute->ns, attribute->name, name))
            continue;
        // Entities are refused, so the value's nodes are texts.
        std::string value;
        for (const xmlNode* child = attribute->children; child; child = child->next) {
            if (child->content)
                value += reinterpret_cast<const char*>(child->content);
        }
        return value;
    }
    return {};
}

} // namespace platform
