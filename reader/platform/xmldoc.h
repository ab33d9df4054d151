#pragma once
// The XML file reader as the reader's parts use it: a file read into libxml2's tree
// with guards for outside input, and the few lookups of the document object model
// that the envelope reader and the OPML import share.

#include "platform/errors.h"

#include <memory>
#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace platform {

// A file that is not well-formed XML, that declares entities, or that cannot be read.
// The message names the file and, for a parse failure, its line and column.
class EXMLReadError : public Exception {
public:
    using Exception::Exception;
};

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Reads the whole file at path (a path as the file system sees it) into a document;
// raises EXMLReadError when it cannot. The file is read from its own descriptor and:
//  - nothing is fetched: no network, no DTD and no external entity is loaded;
//  - a document whose DTD declares any entity (general, parameter or unparsed) is
//    refused the moment the first declaration is met, before any reference could be
//    expanded;
//  - libxml2's limits stay on (nesting depth, lengths of texts and names).
// A text node made only of blanks, tabs, CR and LF is no node: it is not in the tree
// (a CDATA section is a node whatever it holds, and a text node with anything else in
// it keeps its blanks). Character references and the five predefined entities are
// decoded into the texts. Every encoding that libxml2 knows is read; the tree is
// UTF-8.
XmlDocument ReadXMLFile(const std::string& path);

// What a document read without a tree tells, in document order. Each call returns
// false to stop the reading, which then fails.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    // An element begins; name as the document writes it ("prefix:local" or "local").
    virtual bool StartElement(std::string_view name) = 0;
    virtual bool EndElement() = 0;
    // A piece of a text node, or of a CDATA section; continues is true for every piece
    // after the first of the same node. A text node of only blanks, tabs, CR and LF is
    // not reported at all, as the tree does not hold it.
    virtual bool Text(std::string_view text, bool cdata, bool continues) = 0;
    // A comment, a processing instruction or an entity reference: a node of its own.
    virtual bool OtherNode() = 0;
};

// Reads the whole file at path as ReadXMLFile does, with the same guards and the same
// failures (EXMLReadError), but builds no tree: its content goes to the handler as it
// is read. A text that the tree would hold in one node longer than libxml2 allows one
// to be fails the reading too, as it fails the tree. Whatever the handler has kept
// counts only when the call returns.
void ReadXMLEvents(const std::string& path, XmlEventHandler& handler);

// True for an element whose name as the document writes it ("prefix:local" or
// "local") is exactly name.
bool IsElementNamed(const xmlNode* node, std::string_view name);

// The value of the attribute whose name as the document writes it is exactly name;
// empty when the element has no such attribute.
std::string AttributeValue(const xmlNode* element, std::string_view name);

// Calls visit for every element below and including root, in document order. Stops
// when visit returns false.
template <class Visit> void ForEachElement(const xmlNode* root, Visit&& visit)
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

} // namespace platform
