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
// Blank text nodes are kept; character references and the five predefined entities
// are decoded into the texts. Every encoding that libxml2 knows is read; the tree is
// UTF-8.
XmlDocument ReadXMLFile(const std::string& path);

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
