// The picture helper over real media: colours.mp4 is red for its first two
// seconds, green for the next two and blue for the last two, with a key
// frame every second.
#include "engine/MpvThumbnailer.h"
#include "integration/IntegrationSupport.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

struct Result {
    QString file;
    double seconds = -1;
    QImage picture;
};

class Thumbnailer : public ::testing::Test {
protected:
    MpvThumbnailer thumbs;
    QList<Result> results;

    void SetUp() override {
        QObject::connect(&thumbs, &MpvThumbnailer::ready,
                         [this](const QString &file, double seconds, const QImage &picture) {
                             results.append({file, seconds, picture});
                         });
    }

    // The one answer to a request; the bound only keeps a hang from
    // blocking the run.
    Result ask(const QString &file, double seconds, QSize size = {160, 90}) {
        results.clear();
        thumbs.request(file, seconds, size);
        EXPECT_TRUE(WaitUntil([this] { return !results.isEmpty(); }, std::chrono::seconds(30)));
        ProcessEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(results.size(), 1);
        return results.isEmpty() ? Result{} : results.first();
    }
};

// The colour in the middle of the picture, by its strongest channel.
QString MiddleColour(const QImage &image) {
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
        return "red";
    if (c.green() > 100 && c.red() < 100 && c.blue() < 100)
        return "green";
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
        return "blue";
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

TEST_F(Thumbnailer, ThePictureOfTheKeyFrameAtThatTime) {
    const QString film = MediaFile("colours.mp4");
    const struct {
        double seconds;
        const char *colour;
    } table[] = {{0.0, "red"},  {1.0, "red"},  {2.0, "green"}, {3.0, "green"},
                 {4.0, "blue"}, {5.0, "blue"}, {2.0, "green"}, {0.0, "red"}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.seconds);
        const Result r = ask(film, row.seconds);
        EXPECT_EQ(r.file, film);
        EXPECT_EQ(r.seconds, row.seconds);
        ASSERT_FALSE(r.picture.isNull());
        EXPECT_EQ(r.picture.size(), QSize(160, 90));
        EXPECT_EQ(MiddleColour(r.picture), row.colour);
    }
    // Another size: the picture is made as large as asked.
    const Result tall = ask(film, 4.0, QSize(96, 54));
    EXPECT_EQ(tall.picture.size(), QSize(96, 54));
    EXPECT_EQ(MiddleColour(tall.picture), "blue");
}

// Requests made while one is under way: only the latest is answered, and
// the answer is its picture.
TEST_F(Thumbnailer, OnlyTheLatestOfManyRequestsIsAnswered) {
    const QString film = MediaFile("colours.mp4");
    ASSERT_FALSE(ask(film, 0.0).picture.isNull()) << "the file is open";
    results.clear();
    for (int i = 0; i < 40; ++i)
        thumbs.request(film, (i % 2) ? 0.0 : 2.0, {160, 90});
    thumbs.request(film, 4.0, {160, 90});
    ASSERT_TRUE(WaitUntil([this] { return !results.isEmpty() && results.last().seconds == 4.0; },
                          std::chrono::seconds(30)));
    ProcessEventsFor(std::chrono::milliseconds(300));
    EXPECT_LE(results.size(), 2) << "the requests coalesced";
    EXPECT_EQ(results.last().seconds, 4.0) << "nothing stale comes after the latest";
    EXPECT_EQ(MiddleColour(results.last().picture), "blue");
}

// What cannot give a picture answers with none, and the helper goes on.
TEST_F(Thumbnailer, NoPictureFromWhatIsNotAVideoFile) {
    const QString dir = TestDocuments();
    const QString fifo = dir + "/pipe.mp4";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A playlist dressed as a film names a real film: it is not opened.
    const QString list = dir + "/list.mp4";
    WriteBytes(list, "#EXTM3U\n" + QFile::encodeName(MediaFile("colours.mp4")) + "\n");
    const QString cases[] = {
        list,
        dir + "/missing.mp4",
        MediaFile("corrupt.mp4"),
        MediaFile("tone.wav"),
        fifo,
        dir,
        QStringLiteral("--vo=x11"),
        QStringLiteral("http://127.0.0.1:9/film.mp4"),
    };
    for (const QString &file : cases) {
        SCOPED_TRACE(file.toStdString());
        const Result r = ask(file, 1.0);
        EXPECT_TRUE(r.picture.isNull());
    }
    const Result nonFinite = ask(MediaFile("colours.mp4"), std::nan(""));
    EXPECT_TRUE(nonFinite.picture.isNull());
    const Result good = ask(MediaFile("colours.mp4"), 2.0);
    EXPECT_EQ(MiddleColour(good.picture), "green") << "still working after the failures";
}

// The object goes at once, even with a request under way; its worker ends
// on its own and answers nobody.
TEST(ThumbnailerLife, DestroyedWhileAtWork) {
    for (int i = 0; i < 3; ++i) {
        auto thumbs = std::make_unique<MpvThumbnailer>();
        bool answered = false;
        QObject::connect(thumbs.get(), &MpvThumbnailer::ready, [&answered] { answered = true; });
        thumbs->request(MediaFile("colours.mp4"), 3.0, {160, 90});
        ProcessEventsFor(std::chrono::milliseconds(i * 30));
        thumbs.reset();
        ProcessEventsFor(std::chrono::milliseconds(50));
    }
    // Every worker of the program ends, those of the tests before too.
    EXPECT_TRUE(
        WaitUntil([] { return MpvThumbnailer::liveWorkers() == 0; }, std::chrono::seconds(30)));
}

} // namespace
