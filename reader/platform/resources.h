#pragma once
// The in-program resource list: the six stored form descriptions and the main
// menu's eight bitmaps, compiled into the program and filled into the list at
// start-up. Lookups go by name without regard to letter case.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace platform {

struct ResourceEntry {
    QString name; // as registered, e.g. "closeup", "TForm1"
    QString kind; // "FORMDATA" or "BMP"
    QByteArray bytes; // the .ui document or the whole .bmp file
};

// Fills the list with the fourteen entries (TForm1..TForm6, then the eight
// bitmaps). Calling it again changes nothing.
void RegisterResources();

// The entry whose name equals name in any letter case, nullptr when there is none.
const ResourceEntry* FindResource(const QString& name);

// Every registered entry, in registration order; empty before RegisterResources().
const std::vector<ResourceEntry>& Resources();

// The bitmap entry of that name, decoded. Raises platform::Exception
// "Resource \"NAME\" not found" when there is no such entry or it is no bitmap.
QImage LoadBitmapResource(const QString& name);

} // namespace platform
