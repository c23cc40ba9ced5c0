/*
 * Drives the player's StartEntry and OpenFile against a fixture that supplies a fake engine, the
 * player state and a record of requested heights, then checks the caption, labels, selection,
 * progress bar and engine call log. Each case first resets everything StartEntry reads or writes,
 * and registers media under the entry's name so the engine opens it with a set length, frame size
 * or error. The tests pin down several orderings: stop and clear come before every StartEntry
 * open, while OpenFile opens without stopping; labels are set before a load that may throw, and
 * for next/previous the selection is set only after the load succeeds.
 */
#include "support/PlayerFixture.h"

namespace {

class StartEntryTest : public PlayerFixture {};

// One row per start site: which entry kind is started, the frame size and full-screen flag it
// plays with, and the window caption and height requests it must produce.
struct SiteCase {
    const char *name;
    StartSite site;
    char kind; // 'p' local file, 'l' link
    VideoSize size;
    bool fullScreen;
    const char *caption;
    const char *height;   // requested height, "" for none
    bool playlistTouched; // labels, selection and playlist caption
};

TEST_F(StartEntryTest, SitesWriteTheirCaptionsLabelsAndHeight) {
    // An empty VideoSize stands for audio. The odd height checks rounding: both 1080 and 1081 give
    // a requested height of 540.
    const VideoSize hd{1920, 1080}, odd{1280, 1081}, audio{};
    // The captions differ by site. Some put no space before the colon. The play button leaves out
    // the duration. Only the link window prints a 0x0 size for audio. In full screen, only the
    // link window asks for a height. A length of 650'000'000 reads as 00:01:05, so one unit is 100
    // ns.
    const SiteCase cases[] = {
        {"next, file, video", StartSite::NextPreviousSearch, 'p', hd, false,
         "Велпа.Плеер : 1 (1920x1080px) Длительность 00:01:05", "540", true},
        {"next, file, full screen", StartSite::NextPreviousRandom, 'p', odd, true,
         "Велпа.Плеер : 1 (1280x1081px) Длительность 00:01:05", "", true},
        {"next, link, audio", StartSite::NextPreviousLink, 'l', audio, false,
         "Велпа.Плеер : http://host/1.mp4 Длительность 00:01:05", "", true},
        {"double click, file", StartSite::DoubleClick, 'p', odd, false,
         "Велпа.Плеер : 1 (1280x1081px) Длительность 00:01:05", "540", true},
        {"double click, link", StartSite::DoubleClick, 'l', hd, false,
         "Велпа.Плеер: http://host/1.mp4 (1920x1080px) Длительность 00:01:05", "540", true},
        {"play button, file", StartSite::PlayPause, 'p', audio, false, "Велпа.Плеер : 1", "", true},
        {"play button, link", StartSite::PlayPause, 'l', hd, false,
         "Велпа.Плеер : http://host/1.mp4 (1920x1080px)", "540", true},
        {"link window, audio", StartSite::LinkWindow, 'l', audio, false,
         "Велпа.Плеер: http://host/1.mp4 (0x0px)", "", false},
        {"link window, full screen", StartSite::LinkWindow, 'l', hd, true,
         "Велпа.Плеер: http://host/1.mp4 (1920x1080px)", "540", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The kind string gives one entry per character, so "pl" makes a file at index 0 and a
        // link at index 1, and entry 1 matches the case's kind.
        makeList(c.kind == 'l' ? "pl" : "pp");
        // A reset label reads "iiCheck", which is what the untouched cases expect.
        state.iiCheck.reset();
        state.nextRL.setIndex(1); // as a search leaves it
        state.list.selectRow(0);
        state.setListCaption("before");
        state.setFullScreen(c.fullScreen);
        state.setPauseHint(kPausedHint);
        heights.clear();
        const QString entry = entryName(1, c.kind);
        // A fresh entry each round, so a size left over from the previous case cannot leak into
        // this one.
        engine.media[entry] = {650'000'000, c.size, {}};

        player.StartEntry(1, entry, c.kind == 'l' ? EntryKind::Link : EntryKind::LocalFile, c.site);

        EXPECT_EQ(engine.fileName(), entry);
        EXPECT_EQ(engine.state(), MediaState::Playing);
        EXPECT_EQ(state.mainCaption(), QString::fromUtf8(c.caption));
        // An empty string means no height was requested at all.
        EXPECT_EQ(heights.join(","), c.height);
        EXPECT_EQ(state.pauseLook(), kPauseLook);
        // Starting an entry clears the paused hint at every site except the link window, which
        // leaves it as set above.
        EXPECT_EQ(state.pauseHint(), c.site == StartSite::LinkWindow ? kPausedHint : "");
        // The bar's maximum is the media length, so seeking works in the same 100 ns units.
        EXPECT_EQ(state.bar.max(), 650'000'000.0f);
        if (c.playlistTouched) {
            // The play button starts the entry iiCheck names; for a link it
            // leaves the label as it is.
            const bool keepsLabel = c.site == StartSite::PlayPause && c.kind == 'l';
            EXPECT_EQ(state.iiCheck.text(), keepsLabel ? "iiCheck" : "1");
            EXPECT_EQ(state.list.itemIndex(), 1);
            // The one-based position, entry 1 shown as track 2 of 2.
            EXPECT_EQ(state.listCaption(), "Список воспроизведения. Играет 2 трек из 2");
        } else {
            EXPECT_EQ(state.iiCheck.text(), "iiCheck");
            EXPECT_EQ(state.list.itemIndex(), 0);
            EXPECT_EQ(state.listCaption(), "before");
        }
    }
}

TEST_F(StartEntryTest, FailedOpenKeepsWhatCameBefore) {
    // Double click: labels and selection come before the load.
    makeList("pp");
    // The error makes the fake engine throw on open, and StartEntry passes that on as AppError.
    const QString entry = entryName(1, 'p');
    engine.media[entry].error = "Cannot play \"x\". Unrecognized file format";
    // Loads another entry first, so the expected stop and clear act on real media.
    engine.open(entryName(0, 'p'));
    engine.calls.clear();
    EXPECT_THROW(player.StartEntry(1, entry, EntryKind::LocalFile, StartSite::DoubleClick),
                 AppError);
    // Both labels already hold the new index: for a double click they are written before the
    // failing load.
    EXPECT_EQ(state.iiCheck.text(), "1");
    EXPECT_EQ(state.nextRL.text(), "1");
    EXPECT_EQ(state.list.itemIndex(), 1);
    // The engine leaves nothing loaded after a failed open by itself; what the
    // start owes is the stop and release of the previous media before it.
    EXPECT_EQ(engine.calls, QStringList({"stop", "clear", "open " + entry}));
    // The caption falls back to the designed one, not the previous entry's.
    EXPECT_EQ(state.mainCaption(), kMainDesignCaption);

    // Next: the label comes first, the selection after the load.
    state.list.selectRow(0);
    state.iiCheck.setIndex(0);
    state.nextRL.setIndex(1);
    engine.calls.clear();
    // Entry 1 is started while entry 1 is still the selected row, so the check below shows that
    // the selection did not move.
    EXPECT_THROW(player.StartEntry(1, entry, EntryKind::LocalFile, StartSite::NextPreviousSearch),
                 AppError);
    EXPECT_EQ(engine.calls, QStringList({"stop", "clear", "open " + entry}));
    EXPECT_EQ(state.iiCheck.text(), "1");
    // The selection stays on row 0 because next/previous selects only after a successful load.
    EXPECT_EQ(state.list.itemIndex(), 0);
}

TEST_F(StartEntryTest, NewEntryStartsFromZeroWhateverTheOldPosition) {
    makeList("pp");
    engine.media[entryName(0, 'p')] = {600'000'000, {}, {}};
    engine.media[entryName(1, 'p')] = {20'000'000, {}, {}};
    player.StartEntry(0, entryName(0, 'p'), EntryKind::LocalFile, StartSite::DoubleClick);
    // Leaves the old entry 500'000'000 units in, which is far past the new entry's whole length of
    // 20'000'000, and Tick carries that into the bar.
    engine.advanceTo(500'000'000);
    player.Tick();
    engine.calls.clear();
    player.StartEntry(1, entryName(1, 'p'), EntryKind::LocalFile, StartSite::DoubleClick);
    // The bar restarts at 0 without any seek call. A leftover position would put the bar past the
    // short entry's end.
    EXPECT_EQ(state.bar.value(), 0.0f);
    EXPECT_FALSE(state.bar.atEnd());
    EXPECT_TRUE(engine.calls.filter("seek").isEmpty()) << engine.calls.join("|").toStdString();
}

TEST_F(StartEntryTest, VolumeIsOneMinusTheBar) {
    makeList("p");
    // Pairs of bar position and expected engine volume: the engine gets 1 - bar.
    const std::pair<float, float> cases[] = {{0.25f, 0.75f}, {0.5f, 0.5f}, {0.0f, 1.0f}};
    for (const auto &[bar, volume] : cases) {
        state.setVolume(bar);
        player.StartEntry(0, entryName(0, 'p'), EntryKind::LocalFile, StartSite::DoubleClick);
        EXPECT_FLOAT_EQ(engine.volume(), volume);
    }
    state.setVolume(1.0f);
    // Moving the bar during play applies the same inversion, so a full bar mutes.
    player.VolumeBarChange();
    EXPECT_FLOAT_EQ(engine.volume(), 0.0f);
}

TEST_F(StartEntryTest, OpenFilePlaysOutsideThePlaylist) {
    makeList("pp");
    state.iiCheck.setIndex(0);
    state.list.selectRow(0);
    state.setListCaption("list");
    state.setFullScreen(true);
    // The dots in the name check that only the final extension is dropped from the caption.
    const QString file = TestDocuments() + "/Clip.Final.MP4";
    engine.media[file] = {20'000'000, {640, 480}, {}};
    player.OpenFile(file);
    EXPECT_EQ(state.mainCaption(), "Велпа.Плеер : Clip.Final (640x480px) Длительность 00:00:02");
    // Half of the 480 frame height, requested once.
    EXPECT_EQ(heights, QStringList{"240"}) << "only the final adjustment, in full screen";
    // OpenFile plays outside the playlist, so the label, selection and playlist caption set above
    // stay as they were.
    EXPECT_EQ(state.iiCheck.text(), "0");
    EXPECT_EQ(state.list.itemIndex(), 0);
    EXPECT_EQ(state.listCaption(), "list");
    EXPECT_EQ(state.pauseLook(), kPauseLook);
    EXPECT_EQ(engine.calls.filter("stop").size(), 0) << "no stop before loading";

    // An open error leaves nothing loaded and the caption as it was.
    engine.media["/bad.mp4"].error = "Cannot play \"/bad.mp4\". Unrecognized file format";
    engine.calls.clear();
    EXPECT_THROW(player.OpenFile("/bad.mp4"), AppError);
    // Only the open is logged, with no stop or clear before it, and the failed open leaves the old
    // caption in place.
    EXPECT_EQ(engine.calls, QStringList{"open /bad.mp4"}) << "the open alone releases the old";
    EXPECT_TRUE(state.mainCaption().contains("Clip.Final"));
}

} // namespace
