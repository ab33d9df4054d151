/*
 * Loads a fixed table of compiled-in Qt resources into one shared list and serves lookups from it.
 * RegisterResources has to run first, since the lookups read only that list and never load
 * anything themselves. LoadBitmapResource builds on FindResource and decodes the stored bytes anew
 * on each call.
 */
#include "platform/resources.h"

#include "platform/errors.h"

#include <QFile>

#include <array>
#include <string>

namespace platform {

namespace {

struct Source {
    const char* name;
    const char* kind;
    const char* path;
};

// The array size must match the rows: a missing row would leave null pointers, and its load would
// fail.
constexpr std::array<Source, 14> kSources { {
    { "TForm1", "FORMDATA", ":/forms/TForm1.ui" },
    { "TForm2", "FORMDATA", ":/forms/TForm2.ui" },
    { "TForm3", "FORMDATA", ":/forms/TForm3.ui" },
    { "TForm4", "FORMDATA", ":/forms/TForm4.ui" },
    { "TForm5", "FORMDATA", ":/forms/TForm5.ui" },
    { "TForm6", "FORMDATA", ":/forms/TForm6.ui" },
    { "close", "BMP", ":/bitmaps/close.bmp" },
    { "closeup", "BMP", ":/bitmaps/closeup.bmp" },
    { "question", "BMP", ":/bitmaps/question.bmp" },
    { "question_up", "BMP", ":/bitmaps/question_up.bmp" },
    { "RSS", "BMP", ":/bitmaps/RSS.bmp" },
    { "RSS_up", "BMP", ":/bitmaps/RSS_up.bmp" },
    { "packet", "BMP", ":/bitmaps/packet.bmp" },
    { "RSSsingolo", "BMP", ":/bitmaps/RSSsingolo.bmp" },
} };

std::vector<ResourceEntry>& List()
{
    // Created on first use, so it is ready even for a call made during static initialisation.
    static std::vector<ResourceEntry> list;
    return list;
}

Exception NotFound(const QString& name)
{
    return Exception(QStringLiteral("Resource \"%1\" not found").arg(name).toStdString());
}

} // namespace

void RegisterResources()
{
    if (!List().empty())
        return;

    // Filled aside and moved in at the end, so a file that fails to open leaves the list empty and
    // a later call starts over.
    std::vector<ResourceEntry> entries;
    entries.reserve(kSources.size());
    for (const Source& source : kSources) {
        QFile file(QString::fromLatin1(source.path));
        if (!file.open(QIODevice::ReadOnly))
            throw NotFound(QString::fromLatin1(source.name));
        entries.push_back(
            { QString::fromLatin1(source.name), QString::fromLatin1(source.kind), file.readAll() });
    }
    List() = std::move(entries);
}

const ResourceEntry* FindResource(const QString& name)
{
    for (const ResourceEntry& entry : List()) {
        // Returns a pointer into the list, which stays valid because a filled list is not changed
        // again.
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

const std::vector<ResourceEntry>& Resources()
{
    return List();
}

QImage LoadBitmapResource(const QString& name)
{
    const ResourceEntry* entry = FindResource(name);
    // A form's name is found but refused here, with the same error as an unknown name. Bytes that
    // do not decode raise nothing and give a null image.
    if (entry == nullptr || entry->kind != QLatin1String("BMP"))
        throw NotFound(name);
    return QImage::fromData(entry->bytes, "BMP");
}

} // namespace platform
