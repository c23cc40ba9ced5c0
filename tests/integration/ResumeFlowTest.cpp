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

#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A film of 150 s with a dub: two audio tracks with languages and titles.
bool MakeDubbedFilm(const QString &path) {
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
    return ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0;
}

int ChosenAudio(const MediaEngine &engine) {
    for (const MediaTrack &t : engine.audioTracks())
        if (t.selected)
            return t.id;
    return 0;
}

struct PlayerRun {
    MpvEngine engine{MpvEngine::Options{true}};
    PlayerState state;
    Player player{state, engine};
    ResumeFile places;

    PlayerRun(const QString &film, const QString &placesPath) : places(placesPath) {
        player.setResumeStore(&places);
        state.list.setEntries({film}, TextEncoding::Plain);
        state.list.selectRow(0);
        RunHandler([&] { player.PlaySelectedRow(); });
    }
    ~PlayerRun() { player.setResumeStore(nullptr); }
};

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
        first.state.bar.setValue(float(Seconds(70))); // a user's seek
        ASSERT_TRUE(WaitUntil([&] { return first.engine.currentTime() >= Seconds(70); }, 10s));
        RunHandler([&] { first.player.LeaveAtExit(); });
    }
    PlayerRun second(film, placesPath);
    ASSERT_TRUE(second.engine.hasMedia());
    EXPECT_TRUE(WaitUntil([&] { return second.engine.currentTime() >= Seconds(70); }, 10s));
    EXPECT_LT(second.engine.currentTime(), Seconds(80));
    EXPECT_EQ(second.state.clock().left(5), "00:01") << second.state.clock().toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ChosenAudio(second.engine) == 2; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return std::abs(second.engine.speed() - 1.5) < 1e-6; }, 10s));
    // What mpv itself plays, not the engine's copy.
    EXPECT_TRUE(WaitUntil([&] { return second.engine.mpvPropertyText("aid") == "2"; }, 10s));
    EXPECT_EQ(second.engine.mpvPropertyText("speed").toDouble(), 1.5);
}

} // namespace
