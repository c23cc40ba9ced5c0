// Sound with a picture, on media made with ffmpeg (tests/CMakeLists.txt): the
// picture is shown but never counts as video, and the tags are read.
#include "engine/MpvEngine.h"
#include "engine/MpvEngineInternal.h"
#include "integration/IntegrationSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string Text(const QString &text) {
    return text.toStdString();
}

QString CoverMedia(const QString &name) {
    return MediaFile(QStringLiteral("covers/") + name);
}

// The colour at the middle of a picture, each part within `slack` of the
// one expected (JPEG and mpv's conversion shift them a little).
::testing::AssertionResult ColourNear(const QImage &image, QRgb expected, int slack = 24) {
    const QRgb got = image.pixel(image.width() / 2, image.height() / 2);
    if (std::abs(qRed(got) - qRed(expected)) <= slack &&
        std::abs(qGreen(got) - qGreen(expected)) <= slack &&
        std::abs(qBlue(got) - qBlue(expected)) <= slack)
        return ::testing::AssertionSuccess();
    // The colours are printed in hex as whole QRgb values, alpha included, so a miss shows both
    // words side by side.
    return ::testing::AssertionFailure()
           << "colour " << std::hex << got << " instead of " << expected;
}

// One row of the cover suite: `name` is both the test's suffix and its folder's name, and an empty
// `size` means no picture is expected, in which case `colour` is never looked at.
struct CoverCase {
    const char *name;
    const char *media;
    const char *beside; // a cover file laid beside it; "" for none
    QSize size;         // of the picture; empty for none
    QRgb colour;
    MediaEngine::Tags tags;
};

class CoverArtTest : public ::testing::TestWithParam<CoverCase> {
protected:
    // TestWithParam builds a fresh fixture for every case, so each case opens its file on an
    // engine of its own.
    MpvEngine engine{MpvEngine::Options{.nullOutputs = true}};
};

TEST_P(CoverArtTest, ThePictureIsShownButTheMediaAreSound) {
    const CoverCase &c = GetParam();
    // Each in a folder of its own, so only its own cover file lies beside it.
    const QString folder = TestHome() + QStringLiteral("/") + QLatin1String(c.name);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/") + QLatin1String(c.media);
    ASSERT_TRUE(QFile::copy(CoverMedia(QLatin1String(c.media)), file));
    if (*c.beside) {
        // Every side cover is the same lime.jpg copied under the case's chosen name, which is why
        // each beside case expects 240 x 240 and pure green.
        ASSERT_TRUE(QFile::copy(CoverMedia(QStringLiteral("lime.jpg")),
                                folder + QStringLiteral("/") + QLatin1String(c.beside)));
    }

    int announced = 0;
    // Connected before open() so that an announcement made while opening is counted too.
    QObject::connect(&engine, &MediaEngine::coverArtChanged, [&] { ++announced; });
    engine.open(file);
    // Checked at once after open(), before any waiting, so a picture must not pass for video even
    // for a moment.
    EXPECT_EQ(engine.videoSize().w(), 0);
    EXPECT_EQ(engine.videoSize().h(), 0);
    EXPECT_FALSE(engine.videoSize().hasVideo());
    EXPECT_EQ(Text(engine.tags().title), Text(c.tags.title));
    EXPECT_EQ(Text(engine.tags().artist), Text(c.tags.artist));
    EXPECT_EQ(Text(engine.tags().album), Text(c.tags.album));

    if (c.size.isEmpty()) {
        // With nothing to wait for, the test gives a late picture 1.5 s to turn up and requires
        // that none does.
        ProcessEventsFor(1500ms);
        EXPECT_TRUE(engine.coverArt().isNull());
        EXPECT_EQ(announced, 0);
    } else {
        // The picture may come in asynchronously, so it is polled for up to 10 s and must then
        // have been announced exactly once.
        ASSERT_TRUE(WaitUntil([&] { return !engine.coverArt().isNull(); }, 10s));
        EXPECT_EQ(engine.coverArt().size(), c.size);
        EXPECT_TRUE(ColourNear(engine.coverArt(), c.colour));
        EXPECT_EQ(announced, 1);
    }
    // Still sound once it plays on.
    ProcessEventsFor(300ms);
    EXPECT_FALSE(engine.videoSize().hasVideo());

    // clear() must drop both the picture and the tags.
    engine.clear();
    EXPECT_TRUE(engine.coverArt().isNull());
    EXPECT_EQ(Text(engine.tags().title), "");
}

const MediaEngine::Tags kSongTags{QStringLiteral("Песня"), QStringLiteral("Исполнитель"),
                                  QStringLiteral("Альбом")};
const MediaEngine::Tags kM4aTags{QStringLiteral("Song"), QStringLiteral("Singer"),
                                 QStringLiteral("Record")};

// EmbeddedBeforeBeside puts cover.jpg beside song.mp3 yet expects the embedded 300 x 200 magenta
// picture, so an embedded picture wins over a side file.
INSTANTIATE_TEST_SUITE_P(
    Covers, CoverArtTest,
    ::testing::Values(
        CoverCase{"EmbeddedInMp3", "song.mp3", "", {300, 200}, qRgb(255, 0, 255), kSongTags},
        CoverCase{"EmbeddedInM4a", "song.m4a", "", {200, 300}, qRgb(0, 255, 255), kM4aTags},
        CoverCase{"CoverJpgBeside", "bare.mp3", "cover.jpg", {240, 240}, qRgb(0, 255, 0), {}},
        CoverCase{"FolderJpgBeside", "bare.mp3", "folder.jpg", {240, 240}, qRgb(0, 255, 0), {}},
        CoverCase{"EmbeddedBeforeBeside",
                  "song.mp3",
                  "cover.jpg",
                  {300, 200},
                  qRgb(255, 0, 255),
                  kSongTags},
        CoverCase{"NoPicture", "bare.mp3", "", {}, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CoverArt, TheNextFileStartsWithoutTheLastOnesPictureAndVideoKeepsItsSize) {
    MpvEngine engine{MpvEngine::Options{.nullOutputs = true}};
    engine.open(CoverMedia(QStringLiteral("song.mp3")));
    ASSERT_TRUE(WaitUntil([&] { return !engine.coverArt().isNull(); }, 10s));

    // Opening the film must drop the song's picture and tags at once, and its 320 x 240 size must
    // not be taken over by a cover.
    engine.open(MediaFile(QStringLiteral("clip.mp4")));
    EXPECT_TRUE(engine.coverArt().isNull());
    EXPECT_EQ(Text(engine.tags().title), "");
    EXPECT_EQ(engine.videoSize().w(), 320);
    EXPECT_EQ(engine.videoSize().h(), 240);
    // A second look after a second of events makes sure no late picture from the song lands on the
    // film.
    ProcessEventsFor(1s);
    EXPECT_TRUE(engine.coverArt().isNull());
}

// --- what lies beside the file, as hostile input ----------------------------

// Nobody holds the FIFO open: a writer that would not wait finds no reader.
bool NobodyReads(const QString &fifo) {
    // On a FIFO, a non-blocking write-only open with no reader fails with ENXIO; if some reader
    // held it open the open would succeed, the descriptor is closed and the answer is false.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && errno == ENXIO;
}

// mpv takes the pictures and subtitles beside a file by itself. A FIFO, a
// device or a huge file among them is left alone (a FIFO held mpv's core in
// open() for good, and every later file with it), and the media play as
// they would without it.
TEST(CoverArt, AFifoADeviceOrAHugeFileBesideIsLeftAlone) {
    struct Case {
        const char *name;
        const char *media; // from the test media, with the cover media first
        const char *beside;
        std::function<bool(const QString &)> make;
    };
    const auto fifo = [](const QString &path) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    };
    // Both letter cases of the cover name, a subtitle name beside a film, a symlink to a device
    // and a regular file one byte over kSideFileLimit are each tried.
    const Case cases[] = {
        {"a FIFO named cover.jpg", "bare.mp3", "cover.jpg", fifo},
        {"a FIFO named COVER.JPG", "bare.mp3", "COVER.JPG", fifo},
        {"a FIFO named as the film's subtitles", "clip.mp4", "clip.srt", fifo},
        {"a link to /dev/zero named folder.jpg", "bare.mp3", "folder.jpg",
         [](const QString &path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"a cover.jpg past the size limit", "bare.mp3", "cover.jpg",
         [](const QString &path) {
             QFile file(path);
             // The file is grown with resize() to kSideFileLimit + 1 bytes, just past the limit,
             // without writing its content.
             return file.open(QIODevice::WriteOnly) &&
                    file.resize(MpvEngineInternal::kSideFileLimit + 1);
         }},
    };
    // One engine serves every case, so a case that stalled the engine would also fail the cases
    // after it and the final check.
    MpvEngine engine{MpvEngine::Options{.nullOutputs = true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = TestHome() + QStringLiteral("/beside%1").arg(++n);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString media = QLatin1String(c.media);
        const QString file = folder + QLatin1Char('/') + media;
        // Names ending in .mp3 come from the covers folder and the rest (clip.mp4) from the test
        // media's top.
        const QString from =
            media.endsWith(QLatin1String(".mp3")) ? CoverMedia(media) : MediaFile(media);
        ASSERT_TRUE(QFile::copy(from, file));
        const QString beside = folder + QLatin1Char('/') + QLatin1String(c.beside);
        ASSERT_TRUE(c.make(beside));

        ASSERT_NO_THROW(engine.open(file));
        engine.play();
        // Playback counts as working once currentTime() passes 0 within 10 s.
        EXPECT_TRUE(WaitUntil([&] { return engine.currentTime() > 0; }, 10s)) << "it plays";
        EXPECT_TRUE(engine.coverArt().isNull());
        EXPECT_TRUE(engine.subtitleTracks().isEmpty());
        // A link or a regular file has no reader to look for, so only the FIFO cases go on to
        // check that nothing was left holding the pipe open.
        if (QFileInfo(beside).isSymLink() || QFileInfo(beside).isFile())
            continue;
        EXPECT_TRUE(NobodyReads(beside));
    }
    // The pictures beside a file are taken again where all is well.
    const QString folder = TestHome() + QStringLiteral("/well");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(CoverMedia(QStringLiteral("bare.mp3")), folder + "/bare.mp3"));
    ASSERT_TRUE(QFile::copy(CoverMedia(QStringLiteral("lime.jpg")), folder + "/cover.jpg"));
    engine.open(folder + "/bare.mp3");
    EXPECT_TRUE(WaitUntil([&] { return !engine.coverArt().isNull(); }, 10s));
}

// Which folders the check lets mpv look into.
TEST(CoverArt, SideFilesAreCheckedByTheirExtensionWhateverTheCase) {
    const QString folder = TestHome() + QStringLiteral("/side");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString song = folder + QStringLiteral("/song.mp3");
    // The song holds a single byte; the check looks only at what lies in its folder, not at the
    // media itself.
    WriteBytes(song, "x");
    WriteBytes(folder + QStringLiteral("/Cover.JPG"), "x");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone.png"), folder + "/broken.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
    // A mixed-case Cover.JPG, a broken link named .png and a FIFO whose name has no picture
    // extension all pass.
    EXPECT_TRUE(MpvEngineInternal::SideFilesSafe(song))
        << "regular pictures, a link to nothing and a FIFO without a side file's name";
    // A folder named art.Png is refused, so the extension is matched whatever its case.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/art.Png")));
    EXPECT_FALSE(MpvEngineInternal::SideFilesSafe(song)) << "a folder with a picture's name";
    // A folder that does not exist is refused too.
    EXPECT_FALSE(MpvEngineInternal::SideFilesSafe(TestHome() + "/missing/song.mp3"));
}

// --- mpv's answers, as hostile input ---------------------------------------

struct NodeMap {
    // `list` and `node` point into this object's own vectors, so a copy of a NodeMap would still
    // point at the original's storage; the test keeps each one where it was built.
    std::vector<mpv_node> values;
    std::vector<char *> keys;
    mpv_node_list list{};
    mpv_node node{};

    NodeMap(std::vector<char *> names, std::vector<mpv_node> nodes)
        : values(std::move(nodes)), keys(std::move(names)) {
        list.num = int(values.size());
        list.values = values.data();
        list.keys = keys.data();
        node.format = MPV_FORMAT_NODE_MAP;
        node.u.list = &list;
    }
};

mpv_node StringNode(const char *text) {
    mpv_node node{};
    node.format = MPV_FORMAT_STRING;
    // The node only borrows `text`, whose characters must outlive it; const_cast is there because
    // mpv's field is a plain char pointer.
    node.u.string = const_cast<char *>(text);
    return node;
}

mpv_node NumberNode(int64_t value) {
    mpv_node node{};
    node.format = MPV_FORMAT_INT64;
    node.u.int64 = value;
    return node;
}

TEST(CoverArt, TagsAreOneLineEachWhateverTheKeysCase) {
    const std::string longTitle(MpvEngineInternal::kTagLength + 100, 'x');
    char title[] = "TITLE", artist[] = "Artist", album[] = "album", other[] = "title";
    // TITLE is matched to title, and the later lower-case "title" is passed over, so the first key
    // in map order wins; a number under album gives an empty album.
    NodeMap map({title, artist, album, other},
                {StringNode("Two\nlines\tand\x01more"), StringNode(" Singer  "), NumberNode(7),
                 StringNode("second title, passed over")});
    const MediaEngine::Tags tags = MpvEngineInternal::ReadTags(map.node);
    // The newline, tab and \x01 each turn into a single space, and the artist's outer spaces are
    // trimmed.
    EXPECT_EQ(Text(tags.title), "Two lines and more");
    EXPECT_EQ(Text(tags.artist), "Singer");
    EXPECT_EQ(Text(tags.album), "");

    NodeMap longOne({title}, {StringNode(longTitle.c_str())});
    // A title of kTagLength + 100 characters is cut to exactly kTagLength.
    EXPECT_EQ(MpvEngineInternal::ReadTags(longOne.node).title.size(),
              MpvEngineInternal::kTagLength);

    mpv_node notAMap = StringNode("title");
    // A node that is not a map yields empty tags.
    EXPECT_EQ(Text(MpvEngineInternal::ReadTags(notAMap).title), "");
}

TEST(CoverArt, ARawPictureIsTakenOnlyWhenItsBytesAreAllThere) {
    // 2 x 2, a stride of 12: the second row starts 12 bytes in.
    std::vector<unsigned char> bytes(24, 0);
    // bgr0 stores each pixel as blue, green, red and a spare byte, so byte 12 is the blue of pixel
    // (0, 1), read back as qRgb(0, 0, 255).
    bytes[12] = 0xff; // the second row's first pixel: blue
    mpv_byte_array array{bytes.data(), bytes.size()};
    mpv_node data{};
    data.format = MPV_FORMAT_BYTE_ARRAY;
    data.u.ba = &array;
    const auto picture = [&](const char *format, int64_t w, int64_t h, int64_t stride,
                             size_t size) {
        // The data node holds a pointer to this one array, so setting its size here changes the
        // byte count every map built below passes on.
        array.size = size;
        char kw[] = "w", kh[] = "h", ks[] = "stride", kf[] = "format", kd[] = "data";
        NodeMap map({kw, kh, ks, kf, kd},
                    {NumberNode(w), NumberNode(h), NumberNode(stride), StringNode(format), data});
        return MpvEngineInternal::ReadRawPicture(map.node);
    };
    // The good picture offers 24 = 12 x 2 bytes for two rows of stride 12; the "bytes short" case
    // below gives 23 and is refused.
    const QImage good = picture("bgr0", 2, 2, 12, 24);
    ASSERT_FALSE(good.isNull());
    EXPECT_EQ(good.size(), QSize(2, 2));
    EXPECT_EQ(good.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(good.pixel(0, 0), qRgb(0, 0, 0));

    struct Bad {
        const char *why;
        const char *format;
        int64_t w, h, stride;
        size_t size;
    };
    // A stride of 7 is under the 2 x 4 = 8 bytes of a row, 2^20 by 2^20 is 2^40 pixels, and rgba
    // is a format the reader does not take.
    for (const Bad &bad :
         {Bad{"bytes short", "bgr0", 2, 2, 12, 23}, Bad{"stride under a row", "bgr0", 2, 2, 7, 24},
          Bad{"no width", "bgr0", 0, 2, 12, 24}, Bad{"negative height", "bgr0", 2, -2, 12, 24},
          Bad{"too many pixels", "bgr0", 1 << 20, 1 << 20, 4 << 20, 24},
          Bad{"another format", "rgba", 2, 2, 12, 24}})
        EXPECT_TRUE(picture(bad.format, bad.w, bad.h, bad.stride, bad.size).isNull()) << bad.why;
}

} // namespace
