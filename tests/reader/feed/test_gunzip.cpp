// Unpacking the answer (GunzipFile's results on whole, plain and broken streams) and
// the rewriting of line ends and quotation-mark references.

#include "file_size_limit.h"
#include "gzip_bytes.h"
#include "temp_dir.h"

#include "feed/gunzip.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include <zlib.h>

namespace {

using testing_support::GzipBytes;
using testing_support::TempDir;
using testing_support::WithTrailerByteChanged;

// An envelope long enough to take more than one 16384-byte step when unpacked.
std::string LongEnvelope()
{
    // The items alone come to 142,890 bytes: 68 fixed bytes plus one to four digits, 2000 times.
    // The running number makes the items differ, so a step lost or written twice shows in a
    // comparison.
    std::string text = "<?xml version=\"1.0\"?>\n<Quorva><originalSize>1</originalSize><rss><channel>\n";
    for (int i = 0; i < 2000; ++i)
        text += "<item><title>Titolo " + std::to_string(i)
            + "</title><description>Testo</description></item>\n";
    return text + "</channel></rss></Quorva>\n";
}

// With broken set, unpacked is not looked at and any beginning of the envelope passes, because how
// much comes out before the error shows depends on zlib. The cuts in the header and in the trailer
// leave it false, since dest is known exactly there: nothing, or the whole envelope.
struct GunzipCase {
    const char* name;
    std::string source;
    int result;
    std::string unpacked; // what dest holds afterwards; empty for a broken stream,
                          // whose dest holds the part of the envelope read before it
    bool broken = false;
};

TEST(GunzipFile, ResultsOnWholePlainAndBrokenStreams)
{
    const std::string envelope = LongEnvelope();
    const std::string gzip = GzipBytes(envelope);
    // Guards the table below: a shorter envelope would no longer carry the cases across several
    // steps, and they would pass while testing less.
    ASSERT_GT(envelope.size(), 2 * kGunzipBufferSize);
    // Two complete gzip streams. Joined, they make one file of two members that unpacks to the
    // envelope again, with the seam after byte 100.
    const std::string head = GzipBytes(envelope.substr(0, 100));
    const std::string tail = GzipBytes(envelope.substr(100));
    // A plain gzip header takes 10 bytes and the trailer 8, four of CRC and then four of length.
    // Dropping 3 bytes thus leaves the data whole, and dest gets the full envelope although the
    // result is kGunzipCloseFailed; 6 bytes do not complete the header, so dest stays empty. The
    // 0xff bytes replace bytes 10 to 73, and their first bits announce a block type that deflate
    // does not have.
    const GunzipCase cases[] = {
        { "whole stream", gzip, 0, envelope },
        { "empty stream", GzipBytes(""), 0, "" },
        { "not gzip: taken as it stands", "<html>404 Not Found</html>", 0, "<html>404 Not Found</html>" },
        { "empty file", "", 0, "" },
        { "cut in the data", gzip.substr(0, gzip.size() / 2), kGunzipCloseFailed, "", true },
        { "cut in the trailer", gzip.substr(0, gzip.size() - 3), kGunzipCloseFailed, envelope },
        { "only part of the header", gzip.substr(0, 6), kGunzipCloseFailed, "" },
        { "wrong CRC", WithTrailerByteChanged(gzip, 8), kGunzipReadFailed, "", true },
        { "wrong length", WithTrailerByteChanged(gzip, 2), kGunzipReadFailed, "", true },
        { "broken deflate data", gzip.substr(0, 10) + std::string(64, '\xff') + gzip.substr(74),
            kGunzipReadFailed, "", true },
        // gzread takes the members one after the other and passes over other data.
        { "two members", head + tail, 0, envelope },
        { "data after the stream", gzip + "\n<!-- -->\n", 0, envelope },
        { "second member cut", head + tail.substr(0, tail.size() / 2), kGunzipCloseFailed, "", true },
    };
    for (const GunzipCase& c : cases) {
        TempDir dir;
        const std::string source = dir.File("tmpinfile");
        const std::string dest = dir.File("copy.xml");
        platform::WriteWholeFile(source, c.source);
        platform::WriteWholeFile(dest, "the previous content, longer than some of the results");

        EXPECT_EQ(GunzipFile(source, dest), c.result) << c.name;
        const std::string written = platform::ReadWholeFile(dest);
        // The comparison covers as many characters as were written, so an empty dest passes too. A
        // wrong byte, or more text than the envelope has, fails.
        if (c.broken)
            EXPECT_EQ(envelope.compare(0, written.size(), written), 0) << c.name;
        else
            EXPECT_EQ(written, c.unpacked) << c.name;
    }
}

// An answer cut where the read that takes its last byte also fills zlib's 16384-byte
// output: zlib's gzread and gzclose report nothing for it, GunzipFile reports the cut.
TEST(GunzipFile, ACutAfterAFullReadIsReported)
{
    const std::string source = std::string(QUORVA_FEED_FIXTURES) + "/cut_after_full_read.gz";
    gzFile alone = gzopen(source.c_str(), "r");
    ASSERT_NE(alone, nullptr);
    int n;
    // gzread gives 0 at the end of the data and -1 on an error, and n keeps which of them ended
    // the loop. The step size matters: the fixture's cut coincides with a full read of exactly
    // this size.
    while ((n = gzread(alone, GunzipBuffer.data(), kGunzipBufferSize)) > 0) { }
    EXPECT_EQ(n, 0);
    // This check and the one before it hold the premise of the test. If they fail, zlib has
    // changed its behaviour and GunzipFile need not be at fault.
    EXPECT_EQ(gzclose(alone), Z_OK) << "zlib reports the cut by itself now";

    TempDir dir;
    const std::string dest = dir.File("copy.xml");
    EXPECT_EQ(GunzipFile(source, dest), kGunzipCloseFailed);
    const std::string written = platform::ReadWholeFile(dest);
    // What was unpacked before the cut stays: at least the one full read.
    EXPECT_GE(written.size(), kGunzipBufferSize);
    EXPECT_TRUE(written.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quorva>"));
}

// The missing source comes back as a result code, not as an exception, and by then the previous
// content of dest is gone. A caller who wants to keep an old copy must unpack to another name.
TEST(GunzipFile, AMissingSourceFailsItsFirstReadAndEmptiesDest)
{
    TempDir dir;
    const std::string dest = dir.File("copy.xml");
    platform::WriteWholeFile(dest, "previous");
    EXPECT_EQ(GunzipFile(dir.File("missing"), dest), kGunzipReadFailed);
    EXPECT_EQ(platform::ReadWholeFile(dest), "");
}

TEST(GunzipFile, AFullDiskIsAWriteFailure)
{
    TempDir dir;
    const std::string source = dir.File("tmpinfile");
    // The source has to be written before the limit below is set, or this write would meet the
    // limit as well.
    platform::WriteWholeFile(source, GzipBytes("<Quorva/>"));
    // The dest is made anew, so the disk is full by a file-size limit rather than
    // /dev/full, which would be removed.
    const testing_support::FileSizeLimit full(0);
    // A limit of 0 still lets the empty dest be created, so the failure comes from the first write
    // and is returned as a code. A dest that cannot be created at all raises instead, as the next
    // test shows.
    EXPECT_EQ(GunzipFile(source, dir.File("copy.xml")), kGunzipWriteFailed);
}

TEST(GunzipFile, ADestThatCannotBeCreatedRaises)
{
    TempDir dir;
    const std::string source = dir.File("tmpinfile");
    platform::WriteWholeFile(source, GzipBytes("<Quorva/>"));
    EXPECT_THROW(GunzipFile(source, dir.File("no-folder/copy.xml")), platform::EInOutError);
}

TEST(GunzipFile, StopsOnceTheUnpackedTextPassesTheLimit)
{
    // A small stream that unpacks to far more: 4 MiB of one byte are about 4 KiB of gzip.
    const std::string text(std::size_t { 4 } << 20, 'a');
    const std::string gzip = GzipBytes(text);
    struct Case {
        const char* name;
        std::string body;
        uint64_t limit;
        int result;
    };
    // The limit itself is still allowed: 4194304 bytes pass with a limit of 4194304 and fail with
    // 4194303. The broken stream lacks 4 bytes of its trailer, but the limit of 100000 is passed
    // long before the end is reached, so kGunzipTooLarge is reported and not the cut. An empty
    // body fits even a limit of 0.
    const Case cases[] = {
        { "exactly the limit", gzip, text.size(), 0 },
        { "one byte past it", gzip, text.size() - 1, kGunzipTooLarge },
        { "far past it", gzip, 100000, kGunzipTooLarge },
        { "no room at all", gzip, 0, kGunzipTooLarge },
        { "a plain body past it", text, text.size() - 1, kGunzipTooLarge },
        { "a broken stream past it", gzip.substr(0, gzip.size() - 4), 100000, kGunzipTooLarge },
        { "an empty body", "", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        platform::WriteWholeFile(dir.File("tmpinfile"), c.body);
        EXPECT_EQ(GunzipFile(dir.File("tmpinfile"), dir.File("plain.xml"), c.limit), c.result);
        EXPECT_EQ(GunzipFixingQuotes(dir.File("tmpinfile"), dir.File("fixed.xml"), c.limit), c.result);
        const std::string plain = platform::ReadWholeFile(dir.File("plain.xml"));
        const std::string fixed = platform::ReadWholeFile(dir.File("fixed.xml"));
        if (c.result == 0) {
            // Equality holds because both successful cases unpack to exactly their limit, 4194304
            // and 0 bytes. A successful case with room to spare would need its own expected size
            // here.
            EXPECT_EQ(plain.size(), c.limit);
            // The limit counts unpacked bytes, not rewritten ones: the fixer ends the unfinished
            // last line, so the 4 MiB case succeeds with a fixed.xml of 4194305 bytes, one more
            // than the limit.
            EXPECT_EQ(fixed, FixQuoteText(plain));
        } else {
            EXPECT_LE(plain.size(), c.limit) << "nothing past the limit is written";
            EXPECT_LE(fixed.size(), c.limit);
            EXPECT_EQ(text.compare(0, plain.size(), plain), 0) << "what is written is the text's beginning";
        }
    }
}

TEST(GunzipFile, MakesDestAnewWithoutFollowingALink)
{
    TempDir dir;
    TempDir outside;
    const std::string target = outside.File("precious");
    platform::WriteWholeFile(target, "precious bytes");
    platform::WriteWholeFile(dir.File("tmpinfile"), GzipBytes("<Quorva/>"));
    // The link stands where dest will be, and its target lies in another folder. Opening dest for
    // writing without removing the link first would overwrite the target.
    std::filesystem::create_symlink(target, dir.File("copy.xml"));
    EXPECT_EQ(GunzipFile(dir.File("tmpinfile"), dir.File("copy.xml")), 0);
    EXPECT_EQ(platform::ReadWholeFile(target), "precious bytes");
    // symlink_status looks at the name itself and does not follow a link, so a regular file here
    // means that the link was replaced.
    EXPECT_EQ(
        std::filesystem::symlink_status(dir.File("copy.xml")).type(), std::filesystem::file_type::regular);
    EXPECT_EQ(platform::ReadWholeFile(dir.File("copy.xml")), "<Quorva/>");

    // A folder at the name is not taken away.
    std::filesystem::create_directory(dir.File("folder.xml"));
    EXPECT_THROW(GunzipFixingQuotes(dir.File("tmpinfile"), dir.File("folder.xml")), platform::EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.xml")));
}

TEST(FixQuoteEntities, LineEndsCtrlZAndTheFourReferences)
{
    // All four references become the same plain apostrophe, the double quotation marks included,
    // while the raw bytes 0x93 and 0x94 stay. In "CR CR LF" the first CR is a line end by itself
    // and the second forms one with the LF, which makes two. In "no new match" the second '&'
    // breaks off the first attempt and must itself start a new one.
    const struct {
        const char* name;
        std::string text;
        std::string fixed;
    } cases[] = {
        { "empty", "", "" },
        { "CR LF", "a\r\nb\r\n", "a\nb\n" },
        { "LF", "a\nb\n", "a\nb\n" },
        { "lone CR", "a\rb\r", "a\nb\n" },
        { "CR CR LF", "a\r\r\nb", "a\n\nb\n" },
        { "last line without line end", "a\r\nb", "a\nb\n" },
        { "only a line end", "\r\n", "\n" },
        { "Ctrl-Z ends the text",
            std::string("ab\x1A"
                        "cd\nef\n"),
            "ab\n" },
        { "Ctrl-Z after a line end",
            std::string("ab\n\x1A"
                        "cd"),
            "ab\n" },
        { "Ctrl-Z first",
            std::string("\x1A"
                        "abc"),
            "" },
        { "four references", "&#x91;1&#x92;2&#x93;3&#x94;", "'1'2'3'\n" },
        { "two in a row", "x&#x91;&#x94;y", "x''y\n" },
        { "capital X stays", "&#X91;", "&#X91;\n" },
        { "no semicolon stays", "&#x91 &#x9", "&#x91 &#x9\n" },
        { "neighbours stay", "&#x90;&#x95;&#x9A;&amp;", "&#x90;&#x95;&#x9A;&amp;\n" },
        { "no new match", "&#x9&#x91;1;", "&#x9'1;\n" },
        { "bytes as they are",
            "Caff\xe8 \x93"
            "citato\x94\r\n",
            "Caff\xe8 \x93"
            "citato\x94\n" },
        { "NUL bytes", std::string("a\0b", 3), std::string("a\0b\n", 4) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixQuoteText(c.text), c.fixed) << c.name;
        // In two pieces cut anywhere, and a byte at a time, the same.
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            // A cut can fall inside a reference or between CR and LF, so the fixer has to carry
            // its state from one Feed to the next. With "a\r\nb\r\n" cut at 2, the CR ends the
            // first piece and the LF begins the second, yet one line end must come out. Finish
            // then writes what is still held back, such as a trailing "&#x9", and the missing last
            // line end.
            QuoteFixer fixer;
            std::string fixed;
            fixer.Feed(std::string_view(c.text).substr(0, cut), fixed);
            fixer.Feed(std::string_view(c.text).substr(cut), fixed);
            fixer.Finish(fixed);
            EXPECT_EQ(fixed, c.fixed) << c.name << " cut at " << cut;
        }
        QuoteFixer fixer;
        std::string fixed;
        // A six-byte reference is spread over six calls here. The view points at the loop's own
        // variable, so the fixer must hold the bytes it still needs itself.
        for (const char byte : c.text)
            fixer.Feed(std::string_view(&byte, 1), fixed);
        fixer.Finish(fixed);
        EXPECT_EQ(fixed, c.fixed) << c.name << " a byte at a time";
    }
}

TEST(GunzipFixingQuotes, IsGunzipFileThenFixQuoteEntitiesInOnePass)
{
    // Line ends and references fall on every place of the 16384-byte steps.
    std::string envelope = "<Quorva>";
    // The pattern repeats after 21 rounds, or 357 bytes, which does not divide 16384. The step
    // boundaries therefore meet it at different places.
    for (int i = 0; envelope.size() < 5 * kGunzipBufferSize; ++i)
        envelope += (i % 3 ? "L&#x92;Aquila\r\n" : "&#x93;x&#x9\r")
            + std::string(static_cast<std::size_t>(i % 7), 'a');
    envelope += "</Quorva>";
    const std::string gzip = GzipBytes(envelope);
    for (const std::string& source :
        { gzip, envelope, gzip.substr(0, gzip.size() / 2), WithTrailerByteChanged(gzip, 8), std::string() }) {
        TempDir dir;
        platform::WriteWholeFile(dir.File("tmpinfile"), source);
        // GunzipFile supplies the expected result, so this test checks that the two functions
        // agree; the right codes themselves are checked above.
        const int expected = GunzipFile(dir.File("tmpinfile"), dir.File("plain.xml"));
        EXPECT_EQ(GunzipFixingQuotes(dir.File("tmpinfile"), dir.File("fixed.xml")), expected);
        // After a failure the codes alone are compared, not what the two files hold.
        if (expected == 0) {
            FixQuoteEntitiesFile(dir.File("plain.xml"));
            EXPECT_EQ(platform::ReadWholeFile(dir.File("fixed.xml")),
                platform::ReadWholeFile(dir.File("plain.xml")));
        }
    }
    TempDir dir;
    platform::WriteWholeFile(dir.File("tmpinfile"), gzip);
    // The limit lasts to the end of the scope, so this case stands last, after the writes that
    // need room.
    const testing_support::FileSizeLimit full(0);
    EXPECT_EQ(GunzipFixingQuotes(dir.File("tmpinfile"), dir.File("fixed.xml")), kGunzipWriteFailed);
}

TEST(FixQuoteEntities, RewritesTheFileInPlace)
{
    TempDir dir;
    const std::string path = dir.File("copy.xml");
    // The text shrinks from 34 to 29 bytes, so a rewrite that failed to shorten the file would
    // leave old bytes at its end.
    platform::WriteWholeFile(path, "<title>L&#x92;Aquila</title>\r\n<x/>");
    FixQuoteEntitiesFile(path);
    EXPECT_EQ(platform::ReadWholeFile(path), "<title>L'Aquila</title>\n<x/>\n");
    EXPECT_THROW(FixQuoteEntitiesFile(dir.File("missing")), platform::EInOutError);
}

} // namespace
