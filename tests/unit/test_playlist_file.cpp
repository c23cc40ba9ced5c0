/*
 * Tests the playlist file codec and its disk I/O. Decode splits bytes into entries and reports the
 * TextEncoding it found. Encode takes those two results and gives back the same bytes, so a load
 * followed by a save keeps the file as it was. The I/O tests work inside TestDocuments(). They
 * cover the sample entry, a UTF-16 save and load, error messages that carry the path, refusing to
 * replace a directory, and saving through a symbolic link.
 */
#include "persistence/PlaylistFile.h"
#include "runtime/Errors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using PlaylistFile::Decode;
using PlaylistFile::Encode;

// One table row: the input bytes, the entries Decode must give, and the encoding it must detect.
struct DecodeCase {
    QByteArray bytes;
    QStringList entries;
    TextEncoding encoding;
};

// CR, LF and CRLF each end a line. A mark with nothing after it gives no entries but still sets
// the encoding. Empty input gives no entries and Plain.
TEST(PlaylistFileFormat, DecodesMarksAndLineEnds) {
    const DecodeCase cases[] = {
        {"", {}, TextEncoding::Plain},
        {"\r\n", {""}, TextEncoding::Plain},
        {"a\r\nb\r\n", {"a", "b"}, TextEncoding::Plain},
        {"a\rb\nc", {"a", "b", "c"}, TextEncoding::Plain}, // last line without an end
        {"a\n\rb", {"a", "", "b"}, TextEncoding::Plain},   // LF then CR: two line ends
        {"a\r\n\r\nb\r\n", {"a", "", "b"}, TextEncoding::Plain},
        {"\xEF\xBB\xBFx\r\n", {"x"}, TextEncoding::Utf8Bom},
        {"\xEF\xBB\xBF", {}, TextEncoding::Utf8Bom},
        {QByteArray("\xFF\xFEx\0\r\0\n\0", 8), {"x"}, TextEncoding::Utf16LE},
        {QByteArray("\xFE\xFF\0x\0\r\0\n", 8), {"x"}, TextEncoding::Utf16BE},
        {"\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3\r\n", {"Песня.mp3"}, TextEncoding::Plain},
        // A byte outside any UTF-8 sequence reads as U+DC00 + the byte; the
        // well-formed characters around it, and the other lines, as UTF-8.
        {"caf\xE9.mp3\r\n\xD0\x9F\r\n", {QString::fromUtf16(u"caf\xDCE9.mp3"), "П"}, TextEncoding::Plain},
        {"\xEF\xBB\xBF\xD0\x9F\xC0\xAF\xD0\r\n",
         {QString::fromUtf16(u"П\xDCC0\xDCAF\xDCD0")},
         TextEncoding::Utf8Bom},
    };
    for (const auto &c : cases) {
        const auto d = Decode(c.bytes);
        // The input's hex is streamed with each failure, so a failing row can be found in the
        // table.
        EXPECT_EQ(d.entries, c.entries) << c.bytes.toHex().constData();
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes.toHex().constData();
    }
}

// Each file must come back byte for byte through Decode then Encode. This includes bytes that are
// not valid UTF-8, which Decode holds as U+DC00 plus the byte so that Encode can write them out
// again.
TEST(PlaylistFileFormat, SavesBackInTheEncodingItWasLoadedWith) {
    const QByteArray files[] = {
        "a\r\n\r\nPesnya \xD0\x9F.mp3\r\n",
        "\xEF\xBB\xBF/m/a.mp3\r\nhttp://h/x.mp4\r\n",
        QByteArray("\xFF\xFEy\0\r\0\n\0", 8),
        QByteArray("\xFE\xFF\0y\0\r\0\n", 8),
        "caf\xE9\r\n\xFF\xFE\r\n", // stray bytes survive a load and a save unchanged
        "\xEF\xBB\xBF\xED\xA0\x80 \xF4\x90\x80\x80 \xE0\x80\r\n", // surrogate, > U+10FFFF, overlong
    };
    for (const QByteArray &bytes : files) {
        const auto d = Decode(bytes);
        EXPECT_EQ(Encode(d.entries, d.encoding), bytes) << bytes.toHex().constData();
    }
    // A missing last line end is added; an empty list is 0 bytes.
    const auto open = Decode("a\r\nb");
    // "a\r\nb" decodes with no final line end. Encode writes CRLF after every entry, so the output
    // grows to six bytes.
    EXPECT_EQ(Encode(open.entries, open.encoding), QByteArray("a\r\nb\r\n"));
    // With Utf8Bom the mark is written even for an empty list, so three bytes come out. Plain with
    // no entries gives nothing.
    EXPECT_EQ(Encode({}, TextEncoding::Utf8Bom), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(Encode({}, TextEncoding::Plain), QByteArray());
}

// A list that holds one line another program wrote in its own code page: the
// other lines, old and new, are read and written as UTF-8, and that line
// keeps its bytes.
TEST(PlaylistFileFormat, OneBadLineChangesNoOtherLine) {
    // The first line is well-formed UTF-8, the second holds one lone byte, and the third is ASCII.
    const QByteArray file = "/m/\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3\r\n" // Песня
                            "/m/caf\xE9.mp3\r\n"
                            "http://x/a.mp3\r\n";
    auto d = Decode(file);
    // This is an ASSERT, so the indexing below never runs when fewer than three entries came back.
    ASSERT_EQ(d.entries.size(), 3);
    EXPECT_EQ(d.entries[0], "/m/Песня.mp3");
    EXPECT_EQ(d.entries[2], "http://x/a.mp3");
    // Two entries are appended. One has non-ASCII characters and one holds a lone high surrogate,
    // which Encode must write as its three-byte form and not as '?'.
    d.entries << "http://x/Привет.mp3" << QString::fromUtf16(u"lone \xD800 surrogate");
    const QByteArray saved = Encode(d.entries, d.encoding);
    EXPECT_EQ(saved, file + "http://x/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.mp3\r\n"
                            "lone \xED\xA0\x80 surrogate\r\n");
    EXPECT_FALSE(saved.contains('?'));
    const auto again = Decode(saved);
    // The lone-surrogate entry need not read back as the same string, so only the first four are
    // compared. Its bytes must still survive, as the next line checks.
    EXPECT_EQ(again.entries.mid(0, 4), d.entries.mid(0, 4));
    EXPECT_EQ(Encode(again.entries, again.encoding), saved);
}

TEST(PlaylistFileIo, SampleSaveAndLoad) {
    const QString path = TestDocuments() + "/" + PlaylistFile::FileName();
    PlaylistFile::WriteSample(path);
    // WriteSample writes kSampleEntry as UTF-8 followed by CRLF.
    EXPECT_EQ(ReadBytes(path), PlaylistFile::kSampleEntry.toUtf8() + "\r\n");
    EXPECT_TRUE(PlaylistFile::kSampleEntry.startsWith("http:"));

    // Save and then Load must return both the entries and the UTF-16LE encoding.
    PlaylistFile::Save(path, {"x", "Файл.mp3"}, TextEncoding::Utf16LE);
    const auto loaded = PlaylistFile::Load(path);
    EXPECT_EQ(loaded.entries, QStringList({"x", "Файл.mp3"}));
    EXPECT_EQ(loaded.encoding, TextEncoding::Utf16LE);

    // An empty Plain list is saved as a zero-length file.
    PlaylistFile::Save(path, {}, TextEncoding::Plain);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    // Only the playlist file may remain in the folder, so any temporary file Save uses must be
    // gone.
    EXPECT_TRUE(QDir(TestDocuments()).entryList(QDir::Files) ==
                QStringList{PlaylistFile::FileName()})
        << "no temporary file is left behind";
}

TEST(PlaylistFileIo, ErrorsCarryThePathAndReason) {
    // The "nothing" folder does not exist, so both opening and creating the file fail.
    const QString missing = TestDocuments() + "/nothing/here.ini";
    try {
        PlaylistFile::Load(missing);
        FAIL() << "no error";
    } catch (const AppError &e) {
        // The message has the form: Cannot open file "path", then the system's reason.
        EXPECT_EQ(e.message(),
                  QString("Cannot open file \"%1\". No such file or directory").arg(missing));
    }
    try {
        PlaylistFile::Save(missing, {"a"}, TextEncoding::Plain);
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(),
                  QString("Cannot create file \"%1\". No such file or directory").arg(missing));
    }
    // A directory in the file's place is neither loaded as a list nor replaced.
    const QString dir = TestDocuments() + "/" + PlaylistFile::FileName();
    // A directory is created where the playlist file would go.
    QDir().mkpath(dir);
    // Save and WriteSample both throw, and the directory is still a directory afterwards.
    EXPECT_THROW(PlaylistFile::Save(dir, {"a"}, TextEncoding::Plain), AppError);
    EXPECT_THROW(PlaylistFile::WriteSample(dir), AppError);
    EXPECT_TRUE(QFileInfo(dir).isDir());
}

// After the save the link is still a link and its target holds the new bytes, so Save writes
// through the link and does not replace it with a regular file.
TEST(PlaylistFileIo, SaveFollowsASymbolicLink) {
    const QString real = TestDocuments() + "/real.ini";
    const QString link = TestDocuments() + "/" + PlaylistFile::FileName();
    WriteBytes(real, "old\r\n");
    ASSERT_TRUE(QFile::link(real, link));
    PlaylistFile::Save(link, {"new"}, TextEncoding::Plain);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadBytes(real), QByteArray("new\r\n"));
}

} // namespace
