#include "feed/feedfile.h"

#include "feed/rssitem.h"
#include "feed/titles.h"
#include "platform/boxes.h"
#include "platform/codepage.h"
#include "platform/locale.h"
#include "platform/xmldoc.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

// How envelopes are read
//
// The document is read with the platform's guarded XML file reader (see
// platform/xmldoc.h): nothing is fetched, documents that declare entities are
// refused, libxml2's limits stay on. No tree is built: the envelope is read as the
// parser meets it, in one pass, and what it gives counts only once the whole document
// has turned out well-formed. It reads as its tree would read: a text node of only
// blanks, tabs, CR and LF is no node, so the "first child" of an element is the first
// node the XML text puts there other than such blanks (a text with something else in
// it, blanks included, a CDATA section whatever it holds, an element, a comment or a
// processing instruction), and a text child is the whole of its node as the tree
// joins it.

namespace {

// The first child of one element, as the events inside it show it.
struct FirstChild {
    bool any = false; // the element has a child of any kind
    bool open = false; // the first child is text that may still grow
    std::string text; // the first child's text, when it is text
};

class EnvelopeReader : public platform::XmlEventHandler {
public:
    bool StartElement(std::string_view name) override
    {
        OtherChild();
        open_.emplace_back(name);
        const std::size_t depth = open_.size();
        if (depth == 1)
            rootIsEnvelope_ = name == "Quorva";

        // Only the first originalSize counts, and only where the envelope puts it.
        if (!sizeFound_ && name == "originalSize") {
            sizeFound_ = true;
            sizeInPlace_ = depth == 2 && rootIsEnvelope_;
            if (sizeInPlace_)
                Capture(depth, false);
            return true;
        }
        if (IsItemPlace()) {
            inItem_ = true;
            ReleaseValues();
            return true;
        }
        if (depth == 5 && inItem_ && (name == "title" || name == "description"))
            Capture(depth, name == "title");
        return true;
    }

    bool EndElement() override
    {
        const std::size_t depth = open_.size();
        if (captureDepth_ == depth) {
            captureDepth_ = 0;
            if (depth == 2) {
                // The originalSize in place must hold something.
                if (!capture_.any)
                    return false;
                sizeText_ = std::move(capture_.text);
            } else if (!capture_.any) {
                // An empty title or description drops both values gathered so far.
                ReleaseValues();
            } else {
                (captureIsTitle_ ? title_ : description_) = std::move(capture_.text);
            }
        } else if (IsItemPlace()) {
            inItem_ = false;
            if (!title_.empty() && !description_.empty()) {
                // Reduced now, so that no raw text waits for the end of the document.
                try {
                    items_.push_back(std::make_unique<TMyRSSitem>(title_, description_));
                } catch (...) {
                    return false;
                }
            }
            // The raw values may be megabytes each: their memory goes back at once
            // rather than wait under the next item's.
            ReleaseValues();
        }
        open_.pop_back();
        return true;
    }

    bool Text(std::string_view text, bool, bool continues) override
    {
        if (captureDepth_ == 0 || captureDepth_ != open_.size())
            return true;
        if (!capture_.any) {
            capture_.any = true;
            capture_.open = true;
        } else if (!capture_.open || !continues) {
            capture_.open = false;
            return true;
        }
        capture_.text.append(text);
        return true;
    }

    bool OtherNode() override
    {
        OtherChild();
        return true;
    }

    bool SizeFound() const { return sizeFound_; }
    // The originalSize's first child's text when it stands in place; none elsewhere.
    std::optional<std::string> SizeText() const
    {
        return sizeInPlace_ ? std::optional<std::string>(sizeText_) : std::nullopt;
    }
    std::vector<std::unique_ptr<TMyRSSitem>>& Items() { return items_; }

private:
    // Quorva / rss / channel / item, the document element being the envelope.
    bool IsItemPlace() const
    {
        return open_.size() == 4 && rootIsEnvelope_ && open_[1] == "rss" && open_[2] == "channel"
            && open_[3] == "item";
    }

    void Capture(std::size_t depth, bool title)
    {
        captureDepth_ = depth;
        captureIsTitle_ = title;
        capture_ = {};
    }

    // Empties the item's values and gives their memory back.
    void ReleaseValues()
    {
        std::string().swap(title_);
        std::string().swap(description_);
    }

    // Something other than text met directly inside the innermost open element.
    void OtherChild()
    {
        if (captureDepth_ != 0 && captureDepth_ == open_.size()) {
            capture_.any = true;
            capture_.open = false;
        }
    }

    std::vector<std::string> open_; // the open elements, as the document names them
    bool rootIsEnvelope_ = false;
    bool sizeFound_ = false;
    bool sizeInPlace_ = false;
    std::string sizeText_;
    // The element whose first child is being taken (the originalSize in place, or a
    // title or description of an item), at this depth; 0 for none.
    std::size_t captureDepth_ = 0;
    bool captureIsTitle_ = false;
    FirstChild capture_;
    // The item being read: its title and description as gathered so far.
    bool inItem_ = false;
    std::string title_;
    std::string description_;
    // The feed items read so far, listed once the whole document has been read.
    std::vector<std::unique_ptr<TMyRSSitem>> items_;
};

// Steps of a load after the list was emptied; raises on any failure.
void ReadEnvelope(TitlesView& titles, const std::string& path, int32_t& plainSize)
{
    EnvelopeReader reader;
    platform::ReadXMLEvents(path, reader);
    plainSize = 0;

    if (!reader.SizeFound())
        throw std::runtime_error("no originalSize");
    if (const std::optional<std::string> size = reader.SizeText())
        plainSize = platform::StrToInt(platform::Utf8ToAnsi(*size));

    for (std::unique_ptr<TMyRSSitem>& entry : reader.Items()) {
        const std::string& text = entry->Title;
        titles.AppendTitle(text, std::move(entry));
    }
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
        // Items are listed only once the whole envelope has been read, so a document
        // that fails lists none of them.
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
