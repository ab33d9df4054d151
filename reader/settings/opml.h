#pragma once
// The OPML import: the feed outlines of an OPML file added to section "urls" of the
// settings file, each new name written by itself, names already there skipped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The result of an import whose OPML file does not exist.
inline constexpr const char* kOpmlFileNotFound = "file non trovato";

// Reads every "outline" element below the OPML document's root, in document order.
// One with a non-empty "text" (the name) and "xmlUrl" (the URL), whose "type" is
// exactly "rss", and whose name section "urls" does not hold yet (ASCII letter case
// ignored, feeds written earlier by this import included), is written at once as
// name = URL; importedCount, set to 0 once the document is read, counts those
// writes. A failure of one outline (a write the settings file refuses or cannot
// make) skips it silently. Then refillLists gets the key names of section "urls" in
// file order.
//
// Returns "" when the import ran, kOpmlFileNotFound when no file is at opmlPath
// (nothing changed then). A document that cannot be read raises the XML reader's
// error, with nothing written and importedCount untouched. Both paths are as the
// file system sees them.
std::string ImportOpmlFeeds(const std::string& opmlPath, const std::string& settingsPath,
    int32_t& importedCount, const std::function<void(const std::vector<std::string>& names)>& refillLists);
