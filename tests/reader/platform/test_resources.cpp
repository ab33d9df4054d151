// The compiled-in pictures and form descriptions, and the resource list built from them.

#include "platform/errors.h"
#include "platform/resources.h"

#include <QFile>

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// The fields of a BMP file's two headers that matter here.
struct BmpHeader {
    // False until ReadHeader has seen enough bytes and the "BM" mark, so a default-built header
    // never counts as a bitmap.
    bool signature = false;
    std::uint32_t fileSize = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::int32_t width = 0;
    // Signed because a BMP file gives its row order by the sign of the height.
    std::int32_t height = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
};

// Reads a little-endian number by going from the highest byte down, so the byte at offset ends up
// in the low eight bits. The bytes 92 11 00 00 (hex) become 0x1192, which is 4498. The caller must
// keep offset + size within the array, and size at 4 or less, or the top bytes would be shifted
// out of the result.
std::uint32_t Le(const QByteArray& bytes, int offset, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

BmpHeader ReadHeader(const QByteArray& bytes)
{
    BmpHeader h;
    // The file header takes 14 bytes and the information header 40. Below 54 bytes the default
    // header is returned with signature false, and every fixed offset read further down stays
    // inside the array.
    if (bytes.size() < 54)
        return h;
    h.signature = bytes.startsWith("BM");
    h.fileSize = Le(bytes, 2, 4);
    h.dataOffset = Le(bytes, 10, 4);
    h.infoSize = Le(bytes, 14, 4);
    h.width = static_cast<std::int32_t>(Le(bytes, 18, 4));
    // The cast turns a top-down picture's height into a negative number: 0xFFFFFFC7 becomes -57
    // instead of a huge positive value.
    h.height = static_cast<std::int32_t>(Le(bytes, 22, 4));
    h.bitsPerPixel = static_cast<std::uint16_t>(Le(bytes, 28, 2));
    h.compression = Le(bytes, 30, 4);
    h.coloursUsed = Le(bytes, 46, 4);
    return h;
}

// A path that cannot be opened gives an empty array, which ReadHeader then turns into a header
// without a signature.
QByteArray ReadCompiled(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Runs before any registration: the compiled data is in every program that
// links the platform layer, whether or not it registers the list.
TEST(CompiledResources, ArePresentWithoutRegistration)
{
    // Nineteen paths: the eight bitmaps and six forms that the list also holds, and the five
    // pictures that are compiled in but are reachable only by their path. The test is a plain
    // TEST, so the fixture's registration is not run on its behalf.
    const char* paths[] = {
        ":/bitmaps/close.bmp",
        ":/bitmaps/closeup.bmp",
        ":/bitmaps/question.bmp",
        ":/bitmaps/question_up.bmp",
        ":/bitmaps/RSS.bmp",
        ":/bitmaps/RSS_up.bmp",
        ":/bitmaps/packet.bmp",
        ":/bitmaps/RSSsingolo.bmp",
        ":/pictures/banner.bmp",
        ":/pictures/left.bmp",
        ":/pictures/up.bmp",
        ":/pictures/down.bmp",
        ":/pictures/fullview.bmp",
        ":/forms/TForm1.ui",
        ":/forms/TForm2.ui",
        ":/forms/TForm3.ui",
        ":/forms/TForm4.ui",
        ":/forms/TForm5.ui",
        ":/forms/TForm6.ui",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(path)));
    }
}

class ResourcesTest : public ::testing::Test {
protected:
    // Runs once before the fixture's first test, not before each one. The tests therefore share
    // one registered list and must leave it as they found it.
    static void SetUpTestSuite() { platform::RegisterResources(); }
};

TEST_F(ResourcesTest, ListHoldsTheSixFormsAndTheEightBitmapsInOrder)
{
    struct Expected {
        const char* name;
        const char* kind;
    };
    const Expected expected[] = {
        { "TForm1", "FORMDATA" },
        { "TForm2", "FORMDATA" },
        { "TForm3", "FORMDATA" },
        { "TForm4", "FORMDATA" },
        { "TForm5", "FORMDATA" },
        { "TForm6", "FORMDATA" },
        { "close", "BMP" },
        { "closeup", "BMP" },
        { "question", "BMP" },
        { "question_up", "BMP" },
        { "RSS", "BMP" },
        { "RSS_up", "BMP" },
        { "packet", "BMP" },
        { "RSSsingolo", "BMP" },
    };
    const auto& list = platform::Resources();
    // Must stop the test on a mismatch, because the loop runs to the list's size and indexes
    // expected with the same counter.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(list[i].kind, QString::fromLatin1(expected[i].kind));
        EXPECT_FALSE(list[i].bytes.isEmpty());
    }
}

TEST_F(ResourcesTest, RegisteringAgainChangesNothing)
{
    const platform::ResourceEntry* before = platform::FindResource(QStringLiteral("packet"));
    ASSERT_NE(before, nullptr);
    // Kept as a separate value, so that the last check compares with the content from before the
    // second registration and not the entry with itself.
    const QByteArray bytes = before->bytes;

    platform::RegisterResources();

    // Six forms and eight bitmaps. A second registration that appended its entries again would
    // give 28.
    EXPECT_EQ(platform::Resources().size(), 14u);
    // Compares addresses, not contents: a pointer obtained earlier must still be the one that a
    // lookup returns after registering again.
    EXPECT_EQ(platform::FindResource(QStringLiteral("packet")), before);
    EXPECT_EQ(before->bytes, bytes);
}

TEST_F(ResourcesTest, FormEntriesHoldTheStoredDescriptions)
{
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("TForm%1").arg(n);
        SCOPED_TRACE(name.toStdString());
        const platform::ResourceEntry* entry = platform::FindResource(name);
        ASSERT_NE(entry, nullptr);
        // The entry must equal the compiled file byte for byte. The next check is still needed,
        // since two empty arrays would also be equal.
        EXPECT_EQ(entry->bytes, ReadCompiled(QStringLiteral(":/forms/%1.ui").arg(name)));
        EXPECT_TRUE(entry->bytes.contains("<ui")) << "not a form description";
    }
}

TEST_F(ResourcesTest, BitmapsAreEightBitFilesWithFullPalettes)
{
    struct Case {
        const char* name;
        int width;
        int height;
        qsizetype bytes;
    };
    // The byte counts follow from the picture sizes. A row of 57 one-byte pixels is padded to 60,
    // so 60 * 57 = 3420 bytes of pixels plus 1078 before them give 4498. For 32 by 32 it is 1024 +
    // 1078 = 2102, and for 32 by 14 it is 448 + 1078 = 1526.
    const Case cases[] = {
        { "close", 57, 57, 4498 },
        { "closeup", 57, 57, 4498 },
        { "question", 57, 57, 4498 },
        { "question_up", 57, 57, 4498 },
        { "RSS", 57, 57, 4498 },
        { "RSS_up", 57, 57, 4498 },
        { "packet", 32, 32, 2102 },
        { "RSSsingolo", 32, 14, 1526 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ResourceEntry* entry = platform::FindResource(QString::fromLatin1(c.name));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->bytes, ReadCompiled(QStringLiteral(":/bitmaps/%1.bmp").arg(QLatin1String(c.name))));
        EXPECT_EQ(entry->bytes.size(), c.bytes);

        const BmpHeader h = ReadHeader(entry->bytes);
        EXPECT_TRUE(h.signature);
        // The size the file states about itself must agree with the real length checked above,
        // which a cut or padded file would not satisfy.
        EXPECT_EQ(h.fileSize, static_cast<std::uint32_t>(c.bytes));
        EXPECT_EQ(h.infoSize, 40u);
        EXPECT_EQ(h.dataOffset, 1078u); // headers and a palette of 256 entries of 4 bytes
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height); // positive: rows stored bottom-up
        EXPECT_EQ(h.bitsPerPixel, 8);
        EXPECT_EQ(h.compression, 0u);
        EXPECT_EQ(h.coloursUsed, 256u);
    }
}

TEST_F(ResourcesTest, FormPicturesHaveTheirSizesAndDepths)
{
    struct Case {
        const char* path;
        int width;
        int height;
        int bits;
    };
    const Case cases[] = {
        { ":/pictures/banner.bmp", 200, 125, 24 },
        { ":/pictures/left.bmp", 38, 38, 8 },
        { ":/pictures/up.bmp", 38, 38, 8 },
        { ":/pictures/down.bmp", 38, 38, 8 },
        { ":/pictures/fullview.bmp", 36, 36, 32 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray bytes = ReadCompiled(QString::fromLatin1(c.path));
        const BmpHeader h = ReadHeader(bytes);
        // Stops here for a missing or short file, whose header fields would all be zero and only
        // add misleading failures.
        ASSERT_TRUE(h.signature);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.bitsPerPixel, c.bits);
        EXPECT_EQ(h.compression, 0u);
        // BMP rows are padded to a multiple of four bytes, so the bits are rounded up to whole
        // 32-bit units. A 200-pixel row of 24 bits has 4800 bits, giving 150 units or 600 bytes. A
        // 38-pixel row of 8 bits has 304 bits, giving 10 units or 40 bytes.
        const std::uint32_t stride = (static_cast<std::uint32_t>(c.width) * c.bits + 31) / 32 * 4;
        EXPECT_EQ(h.fileSize, static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(h.fileSize, h.dataOffset + stride * static_cast<std::uint32_t>(c.height));
        // Only the 8-bit pictures index into a palette. With 24 or 32 bits the pixels carry their
        // colours themselves, so the count is not checked.
        if (c.bits == 8) {
            EXPECT_EQ(h.coloursUsed, 256u);
        }

        // Naming the format keeps Qt from guessing it from the data. A failed decode gives a null
        // image of size 0 by 0, which the size check catches.
        const QImage image = QImage::fromData(bytes, "BMP");
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
    }
}

TEST_F(ResourcesTest, LookupIgnoresLetterCase)
{
    struct Case {
        const char* asked;
        const char* registered;
    };
    // The entry found must carry the registered spelling, not the one asked for. "rss" must match
    // the whole name "RSS", not the longer "RSS_up" or "RSSsingolo" that begin alike.
    const Case cases[] = {
        { "CLOSEUP", "closeup" },
        { "CLOSE", "close" },
        { "RSS_UP", "RSS_up" },
        { "rss_up", "RSS_up" },
        { "rss", "RSS" },
        { "QUESTION_UP", "question_up" },
        { "Question", "question" },
        { "PACKET", "packet" },
        { "rsssingolo", "RSSsingolo" },
        { "tform3", "TForm3" },
        { "TFORM6", "TForm6" },
        { "RSSsingolo", "RSSsingolo" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const platform::ResourceEntry* entry = platform::FindResource(QString::fromLatin1(c.asked));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, QString::fromLatin1(c.registered));
    }
}

TEST_F(ResourcesTest, LookupOfAnUnknownNameFindsNothing)
{
    // Near misses that an inexact match would accept: a file extension, a cut name, a trailing
    // space and a number past the last form. "banner" and "left" exist as compiled pictures but
    // are not in the list.
    for (const char* name : { "", "banner", "close.bmp", "RSS_u", "closeup ", "TForm7", "left" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::FindResource(QString::fromLatin1(name)), nullptr);
    }
}

TEST_F(ResourcesTest, BitmapsDecodeToTheirSizes)
{
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        { "CLOSEUP", { 57, 57 } },
        { "CLOSE", { 57, 57 } },
        { "RSS_UP", { 57, 57 } },
        { "RSS", { 57, 57 } },
        { "QUESTION_UP", { 57, 57 } },
        { "QUESTION", { 57, 57 } },
        { "packet", { 32, 32 } },
        { "RSSsingolo", { 32, 14 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = platform::LoadBitmapResource(QString::fromLatin1(c.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        // A colour count of 256 shows that the image is still palette-indexed; Qt reports 0 for an
        // image without a colour table.
        EXPECT_EQ(image.colorCount(), 256);
    }
}

TEST_F(ResourcesTest, LoadingAMissingOrNonBitmapEntryRaises)
{
    struct Case {
        const char* name;
        const char* message;
    };
    // The message quotes the name as it was asked for, so "tform5" stays in lower case. A form
    // entry is reported just like a missing one although FindResource finds it, because it is not
    // a bitmap.
    const Case cases[] = {
        { "nothing", "Resource \"nothing\" not found" },
        { "", "Resource \"\" not found" },
        { "TForm1", "Resource \"TForm1\" not found" },
        { "tform5", "Resource \"tform5\" not found" },
        { "banner", "Resource \"banner\" not found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            platform::LoadBitmapResource(QString::fromLatin1(c.name));
            // Reached only when the load returned normally. This failure is not fatal, so the
            // remaining names are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
