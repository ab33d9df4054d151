#include "settings/opml.h"

#include "platform/xmldoc.h"
#include "settings/inifile.h"
#include "settings/paths.h"

namespace {

constexpr const char* kUrlsSection = "urls";

} // namespace

std::string ImportOpmlFeeds(const std::string& opmlPath, const std::string& settingsPath,
    int32_t& importedCount, const std::function<void(const std::vector<std::string>& names)>& refillLists)
{
    TIniFile settings(settingsPath);
    if (!FileExists(opmlPath))
        return kOpmlFileNotFound;

    const platform::XmlDocument document = platform::ReadXMLFile(opmlPath);
    importedCount = 0;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    platform::ForEachElement(root, [&](const xmlNode* element) {
        if (element == root || !platform::IsElementNamed(element, "outline"))
            return true;
        try {
            // The text attribute names the feed, xmlUrl is its address; the address
            // is only stored, never opened here.
            const std::string name = platform::AttributeValue(element, "text");
            const std::string url = platform::AttributeValue(element, "xmlUrl");
            const bool rss = platform::AttributeValue(element, "type") == "rss";
            if (!name.empty() && !url.empty() && rss && !settings.ValueExists(kUrlsSection, name)) {
                settings.WriteString(kUrlsSection, name, url);
                ++importedCount;
            }
        } catch (...) {
            // This outline is left out; the import goes on with the next.
        }
        return true;
    });

    refillLists(settings.ReadSection(kUrlsSection));
    return "";
}
