// The engine's audio and subtitle tracks, subtitle files, speed and mute, on films
// made with ffmpeg (tests/CMakeLists.txt), checked against what mpv itself
// plays.
#include "engine/MpvEngine.h"
#include "integration/IntegrationSupport.h"
#include "playback/VideoMenuModel.h"
#include "runtime/Errors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

std::string Text(const QString &text) {
    return text.toStdString();
}

QString TrackMedia(const QString &name) {
    return MediaFile(QStringLiteral("tracks/") + name);
}

// A track as "id lang/title/file*", the chosen one marked with "*".
QStringList Described(const MediaTracks &tracks) {
    QStringList lines;
    for (const MediaTrack &t : tracks)
        lines << QStringLiteral("%1 %2/%3/%4%5")
                     .arg(t.id)
                     .arg(t.language, t.title, QFileInfo(t.externalFile).fileName(),
                          t.selected ? QStringLiteral("*") : QString());
    return lines;
}

class MpvTracksTest : public ::testing::Test {
protected:
    MpvEngine engine{MpvEngine::Options{.nullOutputs = true}};

    // What mpv plays, once it has caught up with the engine's requests.
    bool MpvReads(const char *property, const QString &expected) {
        return WaitUntil([&] { return engine.mpvPropertyText(property) == expected; }, 5s);
    }
};

TEST_F(MpvTracksTest, AudioTracksCarryTheirNamesAndTheChoiceIsWhatPlays) {
    engine.open(TrackMedia(QStringLiteral("dub.mkv")));
    EXPECT_EQ(Described(engine.audioTracks()).join(u'|'),
              QStringLiteral("1 rus/Дубляж/*|2 eng/Original/"));
    EXPECT_TRUE(engine.subtitleTracks().isEmpty());
    EXPECT_TRUE(MpvReads("aid", QStringLiteral("1")));

    engine.setAudioTrack(2);
    EXPECT_EQ(Described(engine.audioTracks()).join(u'|'),
              QStringLiteral("1 rus/Дубляж/|2 eng/Original/*"));
    EXPECT_TRUE(MpvReads("aid", QStringLiteral("2")));
    // mpv's own list, once it comes, says the same.
    ProcessEventsFor(300ms);
    EXPECT_TRUE(engine.audioTracks().value(1).selected);

    // A track the film does not have changes nothing.
    engine.setAudioTrack(7);
    engine.setAudioTrack(-1);
    EXPECT_TRUE(MpvReads("aid", QStringLiteral("2")));

    // The next start of a film begins with its own default track, not the
    // last choice (mpv would carry it over to a film of the same layout).
    engine.open(TrackMedia(QStringLiteral("dub.mkv")));
    EXPECT_TRUE(MpvReads("aid", QStringLiteral("1")));
    EXPECT_TRUE(engine.audioTracks().value(0).selected);
}

// A remembered place with its audio track: the film starts, the seek is
// made and the track chosen right after it. The seek lands where it was
// asked, not on the next key frame (this film has one every 50 s), and the
// track is the one chosen.
TEST_F(MpvTracksTest, ATrackChosenRightAfterASeekKeepsTheSeeksPlace) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        engine.open(TrackMedia(QStringLiteral("dub.mkv")));
        engine.play();
        engine.seek(MediaTime(30) * 10'000'000);
        engine.setAudioTrack(2);
        EXPECT_TRUE(MpvReads("aid", QStringLiteral("2")));
        ProcessEventsFor(500ms);
        const double at = engine.mpvPropertyText("time-pos").toDouble();
        EXPECT_GE(at, 29.9);
        EXPECT_LT(at, 40.0);
    }
}

// A choice made while the engine holds it for the film to run (after the
// open, after a seek) is what the engine shows from then on: mpv's reports
// of the tracks it had before, coming in meanwhile, do not take it back, or a
// place left then would be remembered with the old track.
TEST_F(MpvTracksTest, AHeldChoiceShowsUntilMpvHasIt) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        engine.open(TrackMedia(QStringLiteral("dub.mkv")));
        engine.play();
        engine.seek(MediaTime(30) * 10'000'000);
        engine.setAudioTrack(2);
        int shownOld = 0;
        const bool played = WaitUntil(
            [&] {
                if (!engine.audioTracks().value(1).selected)
                    ++shownOld;
                return engine.mpvPropertyText("aid") == QStringLiteral("2");
            },
            5s);
        EXPECT_TRUE(played);
        EXPECT_EQ(shownOld, 0);
        ProcessEventsFor(300ms);
        EXPECT_TRUE(engine.audioTracks().value(1).selected);
    }
}

TEST_F(MpvTracksTest, SubtitleTracksSwitchAndTurnOff) {
    engine.open(TrackMedia(QStringLiteral("subtitled.mkv")));
    const MediaTracks tracks = engine.subtitleTracks();
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(Text(tracks[0].language), "rus");
    EXPECT_EQ(Text(tracks[1].language + u'/' + tracks[1].title), "eng/English");

    engine.setSubtitleTrack(2);
    EXPECT_TRUE(MpvReads("sid", QStringLiteral("2")));
    EXPECT_TRUE(engine.subtitleTracks().value(1).selected);

    engine.setSubtitleTrack(0);
    EXPECT_TRUE(MpvReads("sid", QStringLiteral("no")));
    for (const MediaTrack &t : engine.subtitleTracks())
        EXPECT_FALSE(t.selected) << t.id;

    // Off is not carried over to the next film either.
    engine.open(TrackMedia(QStringLiteral("subtitled.mkv")));
    EXPECT_FALSE(MpvReads("sid", QStringLiteral("no")));
}

TEST_F(MpvTracksTest, SubtitleFileWithTheFilmsNameBesideItIsShown) {
    engine.open(TrackMedia(QStringLiteral("beside.mp4")));
    // mpv's title for such a track differs between versions; the file and
    // the menu's label do not.
    const MediaTracks tracks = engine.subtitleTracks();
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].id, 1);
    EXPECT_TRUE(tracks[0].selected);
    EXPECT_EQ(Text(QFileInfo(tracks[0].externalFile).fileName()), "beside.srt");
    EXPECT_EQ(Text(TrackLabel(tracks[0])), "beside.srt");
    EXPECT_TRUE(MpvReads("sid", QStringLiteral("1")));
}

TEST_F(MpvTracksTest, SubtitleFileFromElsewhereIsLoadedAndChosen) {
    engine.open(TrackMedia(QStringLiteral("subtitled.mkv")));
    const int id = engine.addSubtitleFile(TrackMedia(QStringLiteral("elsewhere/other.vtt")));
    EXPECT_EQ(id, 3);
    EXPECT_TRUE(MpvReads("sid", QStringLiteral("3")));
    const MediaTracks tracks = engine.subtitleTracks();
    ASSERT_EQ(tracks.size(), 3);
    EXPECT_TRUE(tracks[2].selected);
    EXPECT_EQ(Text(QFileInfo(tracks[2].externalFile).fileName()), "other.vtt");
    // The film's own tracks are still there to go back to.
    engine.setSubtitleTrack(1);
    EXPECT_TRUE(MpvReads("sid", QStringLiteral("1")));
}

TEST_F(MpvTracksTest, WhatIsNoSubtitleFileIsRefusedAndPlaybackGoesOn) {
    const QString home = TestHome();
    const QString big = home + QStringLiteral("/big.srt");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MpvEngine::kSubtitleFileLimit + 1)); // sparse
    }
    const QString fifo = home + QStringLiteral("/pipe.srt");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A link to a device that never ends, under a subtitle file's name.
    const QString zero = home + QStringLiteral("/zero.srt");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString garbage = home + QStringLiteral("/garbage.srt");
    ASSERT_TRUE(QFile::copy(MediaFile(QStringLiteral("corrupt.mp4")), garbage));

    engine.open(TrackMedia(QStringLiteral("subtitled.mkv")));
    engine.setSubtitleTrack(2);
    const QString cases[] = {
        home + QStringLiteral("/missing.srt"),
        home, // a folder
        fifo,
        zero,
        big,
        garbage,
        MediaFile(QStringLiteral("tone.wav")), // media without subtitles
        QString(),
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(Text(path));
        try {
            engine.addSubtitleFile(path);
            ADD_FAILURE() << "accepted";
        } catch (const AppError &error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Не удалось загрузить субтитры")))
                << Text(error.message());
        }
        EXPECT_EQ(engine.subtitleTracks().size(), 2);
        EXPECT_TRUE(MpvReads("sid", QStringLiteral("2")));
        EXPECT_EQ(engine.state(), MediaState::Playing);
    }
    // Without media there is nothing to add to.
    engine.clear();
    EXPECT_EQ(engine.addSubtitleFile(TrackMedia(QStringLiteral("beside.srt"))), 0);
}

TEST_F(MpvTracksTest, SpeedIsHeldBetweenHalfAndTwiceWithThePitchKept) {
    engine.open(TrackMedia(QStringLiteral("dub.mkv")));
    EXPECT_EQ(engine.speed(), 1.0);
    EXPECT_TRUE(MpvReads("audio-pitch-correction", QStringLiteral("yes")));
    const struct {
        double asked;
        double kept;
    } cases[] = {
        {1.5, 1.5},
        {9.0, 2.0},
        {0.1, 0.5},
        {-3.0, 0.5},
        {std::numeric_limits<double>::quiet_NaN(), 0.5},
        {std::numeric_limits<double>::infinity(), 0.5},
        {0.75, 0.75},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        engine.setSpeed(c.asked);
        EXPECT_EQ(engine.speed(), c.kept);
        EXPECT_TRUE(MpvReads("speed", QString::number(c.kept, 'f', 6)));
    }
    // The speed stays for the next film, as the volume does.
    engine.open(TrackMedia(QStringLiteral("subtitled.mkv")));
    EXPECT_TRUE(MpvReads("speed", QStringLiteral("0.750000")));
}

// Mute is mpv's own switch: set before the core runs it still holds, the
// volume stays as it was, and the next film keeps it.
TEST_F(MpvTracksTest, MuteLeavesTheVolumeAndHoldsForTheNextFilm) {
    engine.setMuted(true);
    engine.setVolume(0.4f);
    engine.open(TrackMedia(QStringLiteral("dub.mkv")));
    EXPECT_TRUE(MpvReads("mute", QStringLiteral("yes")));
    EXPECT_TRUE(MpvReads("volume", QStringLiteral("40.000000")));
    engine.open(TrackMedia(QStringLiteral("subtitled.mkv")));
    EXPECT_TRUE(MpvReads("mute", QStringLiteral("yes")));
    engine.setMuted(false);
    EXPECT_FALSE(engine.muted());
    EXPECT_TRUE(MpvReads("mute", QStringLiteral("no")));
    EXPECT_TRUE(MpvReads("volume", QStringLiteral("40.000000")));
}

TEST_F(MpvTracksTest, NothingLoadedHasNoTracks) {
    engine.open(TrackMedia(QStringLiteral("dub.mkv")));
    engine.clear();
    EXPECT_TRUE(engine.audioTracks().isEmpty());
    EXPECT_TRUE(engine.subtitleTracks().isEmpty());
    engine.setAudioTrack(1);
    engine.setSubtitleTrack(0);
    EXPECT_FALSE(engine.hasMedia());
}

} // namespace

// Chapters as the film lists them (ffmpeg's metadata file, see
// tests/CMakeLists.txt): in order, named, the unnamed one without a name; a
// seek to a chapter's start plays that chapter.
TEST_F(MpvTracksTest, ChaptersAreReadAndASeekToOneLandsInIt) {
    engine.open(TrackMedia(QStringLiteral("chapters.mkv")));
    const MediaChapters chapters = engine.chapters();
    ASSERT_EQ(chapters.size(), 4);
    const char *titles[] = {"Вступление", "Погоня", "", "Финал"};
    for (int i = 0; i < 4; ++i) {
        // The container's start offset (the sound's priming) may shift them
        // a little, never before 0.
        EXPECT_GE(chapters.at(i).start, 0) << i;
        EXPECT_NEAR(double(chapters.at(i).start), double(Seconds(15 * i)), double(Seconds(0.1)))
            << i;
        EXPECT_EQ(chapters.at(i).title, QString::fromUtf8(titles[i])) << i;
    }
    EXPECT_EQ(ChapterLabel(chapters, 2), QStringLiteral("Глава 3"));

    for (const int target : {2, 1, 3}) {
        engine.seek(chapters.at(target).start);
        ASSERT_TRUE(WaitUntil(
            [&] { return engine.mpvPropertyText("chapter") == QString::number(target); }, 5s))
            << "mpv plays chapter " << target;
        ProcessEventsFor(400ms); // the position mpv reports after the seek
        EXPECT_EQ(PlayingChapter(chapters, engine.currentTime()), target);
        EXPECT_EQ(NextChapterStep(chapters, engine.currentTime(), 1),
                  target + 1 < 4 ? std::optional<int>(target + 1) : std::nullopt);
    }

    engine.clear();
    EXPECT_TRUE(engine.chapters().isEmpty());
    engine.open(TrackMedia(QStringLiteral("dub.mkv")));
    EXPECT_TRUE(engine.chapters().isEmpty()) << "a film without chapters";
}

// A film listing more chapters than the player takes: the first ones only.
TEST_F(MpvTracksTest, AFilmOfTooManyChaptersGivesTheFirstThousand) {
    engine.open(TrackMedia(QStringLiteral("many-chapters.mkv")));
    const MediaChapters chapters = engine.chapters();
    ASSERT_EQ(chapters.size(), kMostChapters);
    EXPECT_EQ(chapters.first().title, QStringLiteral("0"));
    EXPECT_EQ(chapters.last().title, QString::number(kMostChapters - 1));
    EXPECT_TRUE(std::is_sorted(
        chapters.begin(), chapters.end(),
        [](const MediaChapter &a, const MediaChapter &b) { return a.start < b.start; }));
    // Observed after the open, the list stays as it was read.
    ProcessEventsFor(300ms);
    EXPECT_EQ(engine.chapters(), chapters);
}
