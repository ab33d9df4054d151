#pragma once
// Reading a feed envelope into feed items on the titles list.

#include <cstdint>
#include <string>

class TitlesView;

// Reads the envelope at path (a file path as the file system sees it) into feed items
// listed in titles. False when the file does not exist or is a folder (silently), or
// cannot be read as an envelope (after the message "error reading feeds RSS"), which
// is also what a file other than a regular one (a FIFO, a device) gives. plainSize is the
// envelope's originalSize, 0 when it is not directly under the document element.
bool LoadFeedFile(TitlesView& titles, const std::string& path, int32_t& plainSize);

// Frees every feed item of the titles list, empties it and empties the text box.
void ClearTitles(TitlesView& titles);

// Appends the description of the item at index to the text box and puts the caret at 1.
void ShowItemDescription(TitlesView& titles, int index);
