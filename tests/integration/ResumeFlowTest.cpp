// Resume over the real engine: the chosen audio track, the speed and the
// place come back after a restart (a new engine and player over the same
// file of places).
#include "engine/MpvEngine.h"
#include "integration/IntegrationSupport.h"
#include "persistence/ResumeFile.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"
#include "runtime/Errors.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A film of 150 s with a dub: two audio tracks with languages and titles.
bool MakeDubbedFilm(const QString &path) {
    // ffmpeg runs as a child process and builds the film from three lavfi inputs: a test picture
    // and tones of 440 Hz and 660 Hz. Each input is mapped in, so the file has one video stream
    // and two audio streams, tagged eng/Original and rus/Дубляж in that order.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin",
                                            "-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=160x90:rate=5:duration=150",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:duration=150",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=660:duration=150",
                                            "-map",
                                            "0",
                                            "-map",
                                            "1",
                                            "-map",
                                            "2",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "veryfast",
                                            "-crf",
                                            "40",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-c:a",
                                            "aac",
                                            "-b:a",
                                            "32k",
                                            "-metadata:s:a:0",
                                            "language=eng",
                                            "-metadata:s:a:0",
                                            "title=Original",
                                            "-metadata:s:a:1",
                                            "language=rus",
                                            "-metadata:s:a:1",
                                            "title=Дубляж",
                                            path});
    // Success needs both a finish within 120 s and exit code 0. If ffmpeg cannot start,
    // waitForFinished returns false, and the callers skip their test instead of failing it.
    return ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0;
}

// Returns the id of the first audio track marked selected, or 0 when none is marked, which
// includes an empty list.
int ChosenAudio(const MediaEngine &engine) {
    for (const MediaTrack &t : engine.audioTracks())
        if (t.selected)
            return t.id;
    return 0;
}

// One run of the player over a ResumeFile at a given path. Two runs in turn share the stored
// places the way a restart would. The player is built from engine and state, which are declared
// before it.
struct PlayerRun {
    MpvEngine engine{MpvEngine::Options{true}};
    PlayerState state;
    Player player{state, engine};
    ResumeFile places;

    // The store is handed over before the play, so a place stored by an earlier run is already
    // reachable when the film opens from the one-entry list.
    PlayerRun(const QString &film, const QString &placesPath) : places(placesPath) {
        player.setResumeStore(&places);
        state.list.setEntries({film}, TextEncoding::Plain);
        state.list.selectRow(0);
        RunHandler([&] { player.PlaySelectedRow(); });
    }
    // The destructor body runs before any member is destroyed, so the player lets go of places
    // before places, the last-declared member, goes first.
    ~PlayerRun() { player.setResumeStore(nullptr); }
};

// The first run lives in its own block, so its destructor has finished before the second run opens
// the same film over the same places file.
TEST(ResumeFlow, TrackSpeedAndPlaceSurviveARestart) {
    FakeDialogs dialogs;
    const QString film = TestHome() + "/dubbed.mp4";
    if (!MakeDubbedFilm(film))
        GTEST_SKIP() << "ffmpeg could not make the film";
    const QString placesPath = TestHome() + "/state/places";
    {
        PlayerRun first(film, placesPath);
        ASSERT_TRUE(first.engine.hasMedia()) << dialogs.shown.join(u'\n').toStdString();
        ASSERT_EQ(first.engine.audioTracks().size(), 2);
        first.engine.setAudioTrack(2);
        first.engine.setSpeed(1.5);
        ASSERT_TRUE(WaitUntil([&] { return ChosenAudio(first.engine) == 2; }, 10s));
        // Setting the bar's value is how a user's seek reaches the player; the wait confirms the
        // engine got there before leaving.
        first.state.bar.setValue(float(Seconds(70))); // a user's seek
        ASSERT_TRUE(WaitUntil([&] { return first.engine.currentTime() >= Seconds(70); }, 10s));
        RunHandler([&] { first.player.LeaveAtExit(); });
    }
    PlayerRun second(film, placesPath);
    ASSERT_TRUE(second.engine.hasMedia());
    EXPECT_TRUE(WaitUntil([&] { return second.engine.currentTime() >= Seconds(70); }, 10s));
    // The window of 70 to 80 s allows for playback after the resumed seek at 1.5x.
    EXPECT_LT(second.engine.currentTime(), Seconds(80));
    // A position of 70 to 80 s is one minute and 10 to 20 seconds, so the clock's first five
    // characters read "00:01".
    EXPECT_EQ(second.state.clock().left(5), "00:01") << second.state.clock().toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ChosenAudio(second.engine) == 2; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return std::abs(second.engine.speed() - 1.5) < 1e-6; }, 10s));
    // What mpv itself plays, not the engine's copy.
    EXPECT_TRUE(WaitUntil([&] { return second.engine.mpvPropertyText("aid") == "2"; }, 10s));
    // An exact comparison holds because 1.5 is exactly representable and mpv's text for it parses
    // back to that double.
    EXPECT_EQ(second.engine.mpvPropertyText("speed").toDouble(), 1.5);
}

// mpv keeps its speed from file to file; the player does not: the speed is
// the film's, back with its place, and a start of the film that plays
// begins at 0 at 1x.
TEST(ResumeFlow, TheSpeedStaysWithItsFilmAndAStartAgainBeginsAtZero) {
    FakeDialogs dialogs;
    const QString film = TestHome() + "/dubbed.mp4";
    if (!MakeDubbedFilm(film))
        GTEST_SKIP() << "ffmpeg could not make the film";
    const QString other = TestHome() + "/other.mp4";
    // The copy has the same layout as the film, so any speed mpv carried over from one file to the
    // next would show on it.
    ASSERT_TRUE(QFile::copy(film, other));
    PlayerRun run(film, TestHome() + "/state/places");
    ASSERT_TRUE(run.engine.hasMedia()) << dialogs.shown.join(u'\n').toStdString();
    // The run's constructor has already started the film from row 0, so after the list is
    // replaced, row 0 is the film that plays.
    run.state.list.setEntries({film, other}, TextEncoding::Plain);
    // An ASSERT inside this lambda returns only from the lambda, so the test goes on after a
    // failed check.
    auto play = [&](int row) {
        run.state.list.selectRow(row);
        RunHandler([&] { run.player.PlaySelectedRow(); });
        ASSERT_EQ(run.engine.fileName(), run.state.list.entry(row));
    };
    auto mpvSpeed = [&] { return run.engine.mpvPropertyText("speed").toDouble(); };

    run.player.SetSpeed(1.5);
    ASSERT_TRUE(WaitUntil([&] { return mpvSpeed() == 1.5; }, 10s));
    run.state.bar.setValue(float(Seconds(70))); // a user's seek
    ASSERT_TRUE(WaitUntil([&] { return run.engine.currentTime() >= Seconds(70); }, 10s));

    // Leaving the film at 70 s and 1.5x for the other file is what brings the speed back with its
    // place at the later return.
    play(1);
    EXPECT_TRUE(WaitUntil([&] { return mpvSpeed() == 1.0; }, 10s)) << "the next film at 1x";

    play(0);
    EXPECT_TRUE(WaitUntil([&] { return run.engine.currentTime() >= Seconds(70); }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return mpvSpeed() == 1.5; }, 10s)) << "back with its place";

    // Choosing the row that already plays starts it again from 0 at 1x instead of resuming its
    // place.
    play(0); // the film that plays, started again
    // This is checked as soon as the handler returns, with no wait, so the start from 0 has
    // already taken effect.
    EXPECT_LT(run.engine.currentTime(), Seconds(5));
    EXPECT_TRUE(WaitUntil([&] { return mpvSpeed() == 1.0; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return run.engine.currentTime() >= Seconds(1); }, 10s));
    EXPECT_LT(run.engine.currentTime(), Seconds(10)) << "it plays on from the beginning";
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
}

// A subtitle file joins the place only once the real engine has played on
// 2 s with it loaded, as the tick sees it: left at once, it is left out.
TEST(ResumeFlow, ASubtitleFileJoinsThePlaceOnceMpvPlayedOnWithIt) {
    FakeDialogs dialogs;
    const QString film = TestHome() + "/dubbed.mp4";
    if (!MakeDubbedFilm(film))
        GTEST_SKIP() << "ffmpeg could not make the film";
    const QString subtitles = TestHome() + "/elsewhere.srt";
    // The one cue runs from 0 to 5 minutes, so it covers the 70 s place.
    WriteBytes(subtitles, "1\n00:00:00,000 --> 00:05:00,000\nСубтитры\n");
    PlayerRun run(film, TestHome() + "/state/places");
    ASSERT_TRUE(run.engine.hasMedia()) << dialogs.shown.join(u'\n').toStdString();
    run.state.bar.setValue(float(Seconds(70)));
    ASSERT_TRUE(WaitUntil([&] { return run.engine.currentTime() >= Seconds(70); }, 10s));
    // The lambda leaves through LeaveAtExit, then reads the file back into a fresh ResumeMemory.
    // It returns the place's subtitle file: empty when the place has none, or "no place" when
    // nothing was stored, so all three outcomes differ.
    auto kept = [&] {
        run.player.LeaveAtExit();
        ResumeMemory memory;
        run.places.load(memory);
        const ResumePlace *place = memory.placeOf(film);
        return place ? place->subtitleFile : QStringLiteral("no place");
    };

    ASSERT_TRUE(RunHandler([&] { run.player.LoadSubtitleFile(subtitles); }));
    // This tick comes right after the load, before the engine has played 2 s with the file, so
    // leaving now stores no subtitle file.
    run.player.Tick();
    EXPECT_EQ(kept(), QString()) << "left at once";

    const MediaTime from = run.engine.currentTime();
    // The tick runs on every poll until the engine is 2.5 s past where the load happened, which is
    // half a second beyond the 2 s that the place requires.
    EXPECT_TRUE(WaitUntil(
        [&] {
            run.player.Tick();
            return run.engine.currentTime() >= from + Seconds(2.5);
        },
        10s));
    // The place records the subtitle file by its absolute path.
    EXPECT_EQ(kept(), QFileInfo(subtitles).absoluteFilePath()) << "played along";
}

} // namespace
