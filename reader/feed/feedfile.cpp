#include "feed/feedfile.h"

#include "feed/rssitem.h"
#include "feed/titles.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/locale.h"
#include "platform/xmldoc.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

// How envelopes are read
//
// The document is read with the platform's guarded XML file reader (see
// platform/xmldoc.h): nothing is fetched, documents that declare entities are
// refused, libxml2's limits stay on. Blank text nodes are kept, so the "first child"
// of an element is exactly the node the XML text puts first.

namespace {

using platform::ForEachElement;
using platform::IsElementNamed;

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
    const platform::XmlDocument doc = platform::ReadXMLFile(path);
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
