#include "platform/xmldoc.h"

#include "platform/filedescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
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
    state->firstError = "(" + std::to_string(error->line) + "," + std::to_string(error->int2) + "): " + message;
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

} // namespace

XmlDocument ReadXMLFile(const std::string& path)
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
    ctxt->_private = &state;
    ctxt->sax->entityDecl = RefuseEntityDecl;
    ctxt->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
    xmlCtxtUseOptions(ctxt.get(), kParseOptions);
    ctxt->sax->serror = KeepFirstError;

    const int rc = xmlParseDocument(ctxt.get());
    XmlDocument doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (state.entityDeclared)
        throw EXMLReadError("\"" + path + "\" declares an entity; such documents are not read");
    if (rc != 0 || !ctxt->wellFormed || !doc)
        throw EXMLReadError(state.firstError.empty() ? "\"" + path + "\" is not a well-formed XML document"
                                                     : path + state.firstError);
    return doc;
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
