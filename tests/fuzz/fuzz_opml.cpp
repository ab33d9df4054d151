// The OPML import on arbitrary file contents. The input is written to one OPML file of
// the process and imported into a settings file that starts as one of three (none,
// one with a byte-order mark and CR LF lines, one with LF lines, a comment and a
// repeated key), chosen by the input's length.
//
// Oracle, against a walk of the document that libxml2 reads from memory: a document
// that it cannot read, or one that declares an entity, raises EXMLReadError with the
// settings file, the count and the lists untouched, and only such a document raises.
// Otherwise the keys added to section "urls" are exactly the accepted outlines (text,
// xmlUrl and type "rss", a name that is new, ASCII case ignored, and that the settings
// file can store) in document order, each once with its URL as the settings file
// reads values; the count is their number; the lists get the section's keys; every
// other key reads back as before; the file holds only CR LF line ends once written
// and no byte changed when nothing was added; no temporary file stays behind.

#include "fuzz_check.h"

#include "platform/text.h"
#include "platform/xmldoc.h"
#include "settings/inifile.h"
#include "settings/opml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

struct Settings {
    const char* bytes; // nullptr: no settings file
    std::vector<std::string> sections; // the sections whose keys are compared afterwards
    std::size_t entries; // the entry lines that a write keeps (repeated keys included)
};

const Settings kSettings[] = {
    { nullptr, {}, 0 },
    { "\xEF\xBB\xBF[sito]\r\nurl=http://svc.example/quorva/\r\ncosto=0,5\r\nlanguage=ITA\r\n\r\n"
      "[urls]\r\nBBC News=\"http://feeds.bbci.co.uk/news/rss.xml\"\r\nAlpha=http://alpha.example/rss\r\n",
        { "sito", "urls" }, 5 },
    { "; written by hand\n[URLS]\nNotizie = http://notizie.example/rss \nnotizie=http://dup.example/rss\n"
      "Caff\xC3\xA8=http://caffe.example/rss\n[Form2]\nButton1=Scarica\n",
        { "urls", "Form2" }, 4 },
};

struct KeyValue {
    std::string section;
    std::string key;
    std::string value;
};

// Every key of the given sections and the value it reads as, in file order.
std::vector<KeyValue> Contents(const TIniFile& ini, const std::vector<std::string>& sections)
{
    std::vector<KeyValue> contents;
    for (const std::string& section : sections)
        for (const std::string& key : ini.ReadSection(section))
            contents.push_back({ section, key, ini.ReadString(section, key, "\x01missing") });
    return contents;
}

struct DocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

std::string QualifiedName(const xmlNs* ns, const xmlChar* name)
{
    std::string qualified;
    if (ns && ns->prefix)
        qualified = std::string(reinterpret_cast<const char*>(ns->prefix)) + ":";
    return qualified + reinterpret_cast<const char*>(name);
}

std::optional<std::string> Attribute(const xmlNode* element, std::string_view name)
{
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (QualifiedName(attribute->ns, attribute->name) != name)
            continue;
        const std::unique_ptr<xmlChar, decltype(xmlFree)> value(
            xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)), xmlFree);
        return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
    }
    return std::nullopt;
}

struct Outline {
    std::string name;
    std::string url;
    bool rss = false;
};

// The "outline" elements below root, at any depth, in document order.
void CollectOutlines(const xmlNode* parent, std::vector<Outline>& outlines)
{
    for (const xmlNode* node = parent->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (QualifiedName(node->ns, node->name) == "outline")
            outlines.push_back({ Attribute(node, "text").value_or(""), Attribute(node, "xmlUrl").value_or(""),
                Attribute(node, "type") == "rss" });
        CollectOutlines(node, outlines);
    }
}

bool DeclaresEntity(const xmlDoc* doc)
{
    const xmlDtd* dtd = doc->intSubset;
    return dtd && (dtd->entities || dtd->pentities);
}

// Whether the settings file takes name = url (a name without line break or "=", not
// empty once trimmed; a URL without line break; a line "name=url" that is no
// section's name line).
bool Storable(const std::string& name, const std::string& url)
{
    const std::string key(platform::Trim(name));
    return name.find_first_of("\r\n") == std::string::npos && url.find_first_of("\r\n") == std::string::npos
        && !key.empty() && key.find('=') == std::string::npos
        && !fuzz_support::ReadsAsSection(key + "=" + url);
}

// Whether a written file has only CR LF line ends, and how many entry lines it holds.
bool OnlyCrLf(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

std::size_t EntryLines(std::string_view text)
{
    std::size_t entries = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string_view line = text.substr(start, end - start);
        entries += !fuzz_support::ReadsAsSection(line) && line.find('=') != std::string_view::npos;
        start = end + 2;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        fuzz_support::QuietXmlErrors();
        return fuzz_support::ScratchFolder();
    }();
    static const std::string opmlPath = folder + "/feeds.opml";
    static const std::string settingsPath = folder + "/Quorva.ini";
    fuzz_support::WriteFile(opmlPath, data, size);

    const Settings& settings = kSettings[size % std::size(kSettings)];
    ::unlink(settingsPath.c_str());
    if (settings.bytes)
        fuzz_support::WriteFile(settingsPath, settings.bytes, std::strlen(settings.bytes));
    const std::string settingsBefore = settings.bytes ? settings.bytes : "";
    const TIniFile before(settingsPath);
    const std::vector<KeyValue> contentsBefore = Contents(before, settings.sections);
    const std::size_t filesBefore = fuzz_support::FilesIn(folder);

    // The document as libxml2 reads it from memory, without the reader's guards.
    const std::unique_ptr<xmlDoc, DocDeleter> reference(
        xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT));

    int32_t count = 12345;
    int refills = 0;
    std::vector<std::string> refilled;
    std::string result;
    try {
        result = ImportOpmlFeeds(opmlPath, settingsPath, count, [&](const std::vector<std::string>& names) {
            ++refills;
            refilled = names;
        });
    } catch (const platform::EXMLReadError&) {
        FUZZ_CHECK(!reference || DeclaresEntity(reference.get()));
        FUZZ_CHECK(count == 12345 && refills == 0);
        FUZZ_CHECK(fuzz_support::FilesIn(folder) == filesBefore);
        if (settings.bytes)
            FUZZ_CHECK(fuzz_support::ReadFile(settingsPath) == settingsBefore);
        return 0;
    }
    FUZZ_CHECK(result.empty() && refills == 1);
    FUZZ_CHECK(reference && !DeclaresEntity(reference.get()));

    // What the import should have added, in order.
    std::vector<Outline> outlines;
    if (const xmlNode* root = xmlDocGetRootElement(reference.get()))
        CollectOutlines(root, outlines);
    std::vector<std::string> keys = before.ReadSection("urls");
    std::vector<KeyValue> added;
    for (const Outline& outline : outlines) {
        if (outline.name.empty() || outline.url.empty() || !outline.rss)
            continue;
        const std::string_view name = platform::Trim(outline.name);
        bool known = false;
        for (const std::string& key : keys)
            known = known || platform::SameTextNoCase(key, name);
        if (known || !Storable(outline.name, outline.url))
            continue;
        keys.emplace_back(name);
        added.push_back({ "urls", std::string(name), fuzz_support::ValueAsRead(outline.url) });
    }
    FUZZ_CHECK(count == static_cast<int32_t>(added.size()));
    FUZZ_CHECK(refilled == keys);

    // The file read again: what was there, then the added feeds at the end of "urls".
    const TIniFile after(settingsPath);
    FUZZ_CHECK(after.ReadSection("urls") == keys);
    std::vector<std::string> sections = settings.sections;
    if (!added.empty() && !before.SectionExists("urls"))
        sections.push_back("urls");
    std::vector<KeyValue> expected;
    for (const std::string& section : sections) {
        for (const KeyValue& entry : contentsBefore)
            if (entry.section == section)
                expected.push_back(entry);
        if (platform::SameTextNoCase(section, "urls"))
            expected.insert(expected.end(), added.begin(), added.end());
    }
    const std::vector<KeyValue> contentsAfter = Contents(after, sections);
    FUZZ_CHECK(contentsAfter.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        FUZZ_CHECK(contentsAfter[i].key == expected[i].key);
        FUZZ_CHECK(contentsAfter[i].value == expected[i].value);
    }

    const std::size_t filesAfter = fuzz_support::FilesIn(folder);
    if (added.empty()) {
        FUZZ_CHECK(filesAfter == filesBefore);
        if (settings.bytes)
            FUZZ_CHECK(fuzz_support::ReadFile(settingsPath) == settingsBefore);
    } else {
        // Each added feed is one line of its own: none written twice, none split.
        const std::string written = fuzz_support::ReadFile(settingsPath);
        FUZZ_CHECK(filesAfter == 2);
        FUZZ_CHECK(OnlyCrLf(written) && EntryLines(written) == settings.entries + added.size());
    }
    return 0;
}
