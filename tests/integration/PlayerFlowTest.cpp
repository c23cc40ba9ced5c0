// The playback commands over the real engine: a playlist played through to
// its end, pause and seek, links from a loopback server, and open errors.
#include "engine/MpvEngine.h"
#include "integration/IntegrationSupport.h"
#include "integration/MediaServer.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "runtime/Errors.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class PlayerFlow : public ::testing::Test {
protected:
    MpvEngine engine{MpvEngine::Options{true}};
    PlayerState state;
    FakeDialogs dialogs;
    Player player{state, engine};

    void setList(const QStringList &entries) {
        state.list.setEntries(entries, TextEncoding::Plain);
    }
    // The two timers, run together every 100 ms until the condition holds.
    // The end check runs on every tick here; it does nothing before the end.
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 15s) {
        return WaitUntil(
            [&] {
                RunHandler([&] {
                    player.Tick();
                    player.EndCheck();
                });
                return done();
            },
            timeout);
    }
    // The 100 ms timer alone, for a while.
    void tickFor(std::chrono::milliseconds time) {
        WaitUntil(
            [&] {
                RunHandler([&] { player.Tick(); });
                return false;
            },
            time);
    }
};

// Internet radio: an "http:" link with no length. It plays on past every end
// check, with a running clock and no duration in the caption, until the
// station closes the stream; then the list goes on.
TEST_F(PlayerFlow, ALiveStreamPlaysUntilItsServerEndsIt) {
    MediaServer server(MediaDir());
    const QString live = server.url(QStringLiteral("live/tone.mp3"));
    setList({live, MediaFile("tone.wav")});
    state.list.selectRow(0);

    RunHandler([&] { player.PlaySelectedRow(); });
    ASSERT_EQ(engine.fileName(), live) << dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(engine.lengthUnknown());
    EXPECT_EQ(state.mainCaption(), "Велпа.Плеер: " + live);

    // Longer than the stream's two-second piece and than one end check.
    runUntil([&] { return state.clock() == "00:00:05" || state.iiCheck.text() != "0"; }, 30s);
    EXPECT_EQ(state.iiCheck.text(), "0") << "the stream was taken as ended";
    EXPECT_EQ(state.clock(), "00:00:05");
    EXPECT_EQ(engine.fileName(), live);
    EXPECT_EQ(engine.state(), MediaState::Playing);

    server.endLiveStreams();
    ASSERT_TRUE(runUntil([&] { return state.iiCheck.text() == "1"; }, 60s))
        << "the end of the stream ends the entry";
    EXPECT_EQ(engine.fileName(), MediaFile("tone.wav"));
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join(u'\n').toStdString();
}

TEST_F(PlayerFlow, PlaysThroughTheListSkippingAMissingEntryAndStopsAtItsEnd) {
    setList({MediaFile("tone.wav"), MediaDir() + "/missing.mp3", MediaFile("clip.mp4")});
    state.iiCheck.setIndex(0);
    state.nextRL.setIndex(0);
    state.list.selectRow(0);

    player.PlayPauseClick();
    EXPECT_EQ(state.mainCaption(), "Велпа.Плеер : tone");
    EXPECT_EQ(engine.state(), MediaState::Playing);
    EXPECT_NEAR(double(state.bar.max()), double(Seconds(2)), double(Seconds(0.1)));

    ASSERT_TRUE(runUntil([&] { return state.iiCheck.text() == "2"; }));
    EXPECT_EQ(state.mainCaption(), "Велпа.Плеер : clip (320x240px) Длительность 00:00:02");
    EXPECT_EQ(state.listCaption(), "Список воспроизведения. Играет 3 трек из 3");
    EXPECT_EQ(state.list.itemIndex(), 2);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the missing entry is skipped silently";

    ASSERT_TRUE(runUntil([&] { return !engine.hasMedia(); }));
    EXPECT_EQ(state.clock(), "00:00:00");
    EXPECT_EQ(state.pauseLook(), kPlayLook);
    EXPECT_EQ(state.pauseHint(), kPausedHint);
    EXPECT_FALSE(state.endCheckEnabled());
    EXPECT_EQ(state.iiCheck.text(), "2");
}

// A list that cannot go on: when the entry ends and Next finds nothing to
// play after it, the player stops as at the end of the list, and play starts
// the entry again.
TEST_F(PlayerFlow, AListThatCannotGoOnStopsAsAtItsEnd) {
    setList({MediaFile("tone.wav"), MediaDir() + "/missing1.mp3", MediaDir() + "/missing2.mp3"});
    state.iiCheck.setIndex(0);
    state.list.selectRow(0);
    player.PlayPauseClick();
    ASSERT_EQ(engine.state(), MediaState::Playing);
    EXPECT_EQ(state.pauseLook(), kPauseLook);

    ASSERT_TRUE(runUntil([&] { return !engine.hasMedia(); }));
    EXPECT_EQ(state.clock(), "00:00:00");
    EXPECT_EQ(state.pauseLook(), kPlayLook);
    EXPECT_EQ(state.pauseHint(), kPausedHint);
    EXPECT_FALSE(state.endCheckEnabled());
    EXPECT_EQ(state.iiCheck.text(), "0");
    EXPECT_TRUE(dialogs.shown.isEmpty());

    player.PlayPauseClick();
    EXPECT_EQ(engine.fileName(), MediaFile("tone.wav"));
    EXPECT_EQ(engine.state(), MediaState::Playing);
    EXPECT_EQ(state.pauseLook(), kPauseLook);
    ASSERT_TRUE(runUntil([&] { return state.clock() == "00:00:01"; }));
}

TEST_F(PlayerFlow, PauseKeepsThePositionAndTheBarSeeks) {
    setList({MediaFile("clip.mp4")});
    state.list.selectRow(0);
    player.PlaySelectedRow();
    ASSERT_TRUE(runUntil([&] { return engine.currentTime() > Seconds(0.3); }));
    player.PlayPauseClick(); // pauses
    EXPECT_EQ(engine.state(), MediaState::Stopped);
    EXPECT_EQ(state.pauseHint(), kPausedHint);
    const MediaTime paused = engine.currentTime();
    ProcessEventsFor(300ms);
    EXPECT_EQ(engine.currentTime(), paused);

    state.bar.setValue(float(Seconds(1.5))); // the user lets go of the thumb
    ASSERT_TRUE(
        WaitUntil([&] { return std::abs(engine.currentTime() - Seconds(1.5)) < Seconds(0.1); }));
    player.PlayPauseClick(); // resumes from there
    EXPECT_EQ(engine.state(), MediaState::Playing);
    EXPECT_EQ(state.pauseLook(), kPauseLook);
    ASSERT_TRUE(runUntil([&] { return state.clock() == "00:00:01"; }));
}

// The thumb let go at the far right is the end of the entry, paused or not,
// whatever mpv's release reports for a paused seek to the end.
TEST_F(PlayerFlow, TheThumbAtTheFarRightEndsTheEntry) {
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        setList({MediaFile("clip.mp4"), MediaFile("tone.wav")});
        state.iiCheck.setIndex(0);
        state.list.selectRow(0);
        player.PlaySelectedRow();
        if (paused)
            player.PlayPauseClick();
        ASSERT_EQ(engine.state(), paused ? MediaState::Stopped : MediaState::Playing);

        // The end check comes up to 3 s later, once the seek has settled:
        // until then the 100 ms tick alone moves the bar.
        state.bar.setValue(state.bar.max());
        tickFor(1500ms);
        ASSERT_TRUE(runUntil([&] { return state.iiCheck.text() == "1"; }));
        EXPECT_EQ(state.mainCaption(), "Велпа.Плеер : tone Длительность 00:00:02");
        EXPECT_EQ(engine.state(), MediaState::Playing);
        engine.clear();
    }
}

TEST_F(PlayerFlow, LinksFromALoopbackServer) {
    MediaServer server(MediaDir());
    const QString link = server.url("clip.mp4");
    ASSERT_TRUE(link.startsWith("http:"));
    setList({link});
    state.list.selectRow(0);
    player.PlaySelectedRow();
    EXPECT_EQ(state.mainCaption(), "Велпа.Плеер: " + link + " (320x240px) Длительность 00:00:02");

    player.OpenLink(link);
    EXPECT_EQ(state.mainCaption(), "Велпа.Плеер: " + link + " (320x240px)");
    EXPECT_EQ(engine.state(), MediaState::Playing);
}

TEST_F(PlayerFlow, OpenErrorsAreReportedClearly) {
    MediaServer server(MediaDir());
    const struct {
        QString entry;
        const char *reason;
    } cases[] = {
        {MediaFile("corrupt.mp4"), "Unrecognized file format"},
        {server.url("none.mp4"), "HTTP error 404"},
    };
    for (const auto &c : cases) {
        setList({c.entry});
        state.list.selectRow(0);
        dialogs.shown.clear();
        RunHandler([&] { player.PlaySelectedRow(); });
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown.first().startsWith("report: Cannot play \"" + c.entry + "\". " +
                                                     c.reason))
            << dialogs.shown.first().toStdString();
        EXPECT_FALSE(engine.hasMedia());
        EXPECT_EQ(state.iiCheck.text(), "0") << "the failed row stays the current entry";
    }
}

} // namespace
