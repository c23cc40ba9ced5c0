// Resume: where an entry was left, and continuing there when it starts again.
#include "app/Application.h"
#include "persistence/ResumeFile.h"
#include "playback/OpenWith.h"
#include "playback/Texts.h"
#include "support/PlayerFixture.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <functional>

namespace {

constexpr MediaTime kS = Resume::kSecond;

TEST(ResumeRules, WhatIsWorthAPlace) {
    struct Case {
        const char *what;
        LeftMedia left;
        bool remembered;
    };
    const Case cases[] = {
        {"film of 2 min, in the middle", {120 * kS, 60 * kS, false, true}, true},
        {"film just under 2 min", {119 * kS, 60 * kS, false, true}, false},
        {"sound of 20 min (an audiobook)", {1200 * kS, 600 * kS, false, false}, true},
        {"sound of 19 min (a long song)", {1140 * kS, 600 * kS, false, false}, false},
        {"sound of 10 min as a film would be", {600 * kS, 300 * kS, false, false}, false},
        {"first 30 s", {600 * kS, 30 * kS - 1, false, true}, false},
        {"just at 30 s", {600 * kS, 30 * kS, false, true}, true},
        {"last 30 s", {600 * kS, 570 * kS + 1, false, true}, false},
        {"at 95 % of 10 min (also 30 s before the end)", {600 * kS, 570 * kS, false, true}, true},
        {"past 95 % of an hour", {3600 * kS, 3421 * kS, false, true}, false},
        {"at 95 % of an hour", {3600 * kS, 3420 * kS, false, true}, true},
        {"at the end", {600 * kS, 600 * kS, false, true}, false},
        {"live stream", {0, 600 * kS, true, true}, false},
        {"no length", {0, 0, false, true}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Resume::WorthRemembering(c.left), c.remembered) << c.what;
}

TEST(ResumeRules, MostRecentFirstAndAtMostAThousand) {
    ResumeMemory memory;
    for (int i = 0; i <= Resume::kMostEntries; ++i)
        memory.remember(QString::number(i), {i * kS, 0, 0, {}, 1.0});
    ASSERT_EQ(memory.entries().size(), Resume::kMostEntries);
    EXPECT_EQ(memory.placeOf("0"), nullptr) << "the oldest goes";
    EXPECT_EQ(memory.entries().first().key, "1000");
    // Remembering a key again moves it to the front, once.
    memory.remember("5", {7 * kS, 0, 0, {}, 1.0});
    EXPECT_EQ(memory.entries().first().key, "5");
    EXPECT_EQ(memory.entries().size(), Resume::kMostEntries);
    EXPECT_EQ(memory.placeOf("5")->position, 7 * kS);
}

// Keeps what the player saves, as a file would between runs.
struct KeptStore : ResumeStore {
    ResumeMemory kept;
    int loads = 0;
    int saves = 0;
    void load(ResumeMemory &memory) override {
        ++loads;
        memory = kept;
    }
    void save(const ResumeMemory &memory) override {
        ++saves;
        kept = memory;
    }
};

class ResumeFlow : public PlayerFixture {
protected:
    KeptStore store;
    static constexpr MediaTime kPlace = 70 * kS; // 00:01:10
    const QString kResumedLine = QStringLiteral("Продолжено с 00:01:10 · Home — с начала");
    QStringList notices; // the lines over the video

    void SetUp() override {
        PlayerFixture::SetUp();
        player.setResumeStore(&store);
        engine.defaultMedia.duration = 600 * kS;
        engine.defaultMedia.size = {320, 240};
        QObject::connect(&state, &PlayerState::noticeRequested,
                         [this](const QString &text) { notices << text; });
    }

    // Every entry of the pattern has a dub and two subtitle tracks.
    void makeFilms(const char *pattern) {
        makeList(pattern);
        for (const QString &e : state.list.allEntries())
            engine.tracks[e] = {
                {{1, "eng", "Original", {}, false}, {2, "rus", "Дубляж", {}, false}},
                {{1, "eng", {}, {}, true}, {2, "rus", {}, {}, false}}};
    }
    void doubleClick(int row) {
        state.list.selectRow(row);
        player.PlaySelectedRow();
    }
    // The user's choices for the playing entry, and where it stands.
    void chooseAndPlayTo(MediaTime position) {
        engine.setAudioTrack(2);
        engine.setSubtitleTrack(2);
        engine.setSpeed(1.5);
        engine.advanceTo(position);
    }
    // What a restart leaves: nothing loaded, the engine's defaults, and the
    // state the windows start with.
    void restart() {
        engine.clear();
        engine.setSpeed(1.0);
        state.bar.tag = 1;
        state.bar.setValue(0);
        state.bar.tag = 0;
        state.setClock(kClockZero);
        engine.calls.clear();
        notices.clear();
    }
    // Playback goes on in the tick's steps.
    void playFor(MediaTime span) {
        for (MediaTime t = 0; t < span; t += kS / 10) {
            engine.advanceTo(engine.currentTime() + kS / 10);
            player.Tick();
        }
    }
    void expectResumed(const QString &what) {
        const std::string how = what.toStdString();
        EXPECT_EQ(engine.currentTime(), kPlace) << how;
        EXPECT_EQ(state.clock(), "00:01:10") << how;
        EXPECT_EQ(state.bar.value(), float(kPlace)) << how;
        EXPECT_TRUE(engine.calls.contains("aid 2")) << how << engine.calls.join(", ").toStdString();
        EXPECT_TRUE(engine.calls.contains("sid 2")) << how;
        EXPECT_EQ(engine.speed(), 1.5) << how;
        EXPECT_EQ(engine.audioTracks().at(1).selected, true) << how;
        EXPECT_EQ(engine.subtitleTracks().at(1).selected, true) << how;
        // One line says it continued; the choices it brought back are not
        // announced one by one.
        EXPECT_EQ(notices, QStringList{kResumedLine}) << how;
    }
};

// Each way of leaving the film on row 1 remembers its place and choices.
TEST_F(ResumeFlow, EachWayOfLeavingRemembers) {
    const QString other = TestDocuments() + "/other.mp4";
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"Next", [&] { player.Next(); }},
        {"Previous", [&] { player.Previous(); }},
        {"double click on another row", [&] { doubleClick(2); }},
        {"Open", [&] { player.OpenFile(other); }},
        {"the link window", [&] { player.OpenLink("http://host/stream.mp4"); }},
        {"Open with", [&] { PlayOpenedEntry(player, other); }},
        {"the program's end", [&] { player.LeaveAtExit(); }},
    };
    for (const auto &[how, leave] : ways) {
        makeFilms("ppp");
        WriteBytes(other, "x");
        player.ForgetPlaces();
        doubleClick(1);
        const QString film = state.list.entry(1);
        chooseAndPlayTo(kPlace);
        const int saves = store.saves;
        leave();
        EXPECT_GT(store.saves, saves) << how << ": written when left";
        const ResumePlace *place = store.kept.placeOf(film);
        ASSERT_NE(place, nullptr) << how;
        EXPECT_EQ(*place, (ResumePlace{kPlace, 2, 2, {}, 1.5})) << how;
        EXPECT_EQ(store.kept.entries().size(), 1) << how << ": only the film";
    }
}

// Each way of starting the film continues at its place, for a file and for
// a link, with the bar and the clock there at once.
TEST_F(ResumeFlow, EachWayOfStartingResumes) {
    for (const char *pattern : {"ppp", "plp"}) {
        const bool link = pattern[1] == 'l';
        const std::pair<const char *, std::function<void()>> ways[] = {
            {"double click", [&] { doubleClick(1); }},
            {"Next",
             [&] {
                 doubleClick(0);
                 engine.calls.clear();
                 player.Next();
             }},
            {"Previous",
             [&] {
                 doubleClick(2);
                 engine.calls.clear();
                 player.Previous();
             }},
            {"the play button",
             [&] {
                 state.setPauseLook(kPlayLook);
                 state.iiCheck.setIndex(1);
                 player.PlayPauseClick();
             }},
            {"Open or the link window",
             [&] {
                 if (link)
                     player.OpenLink(state.list.entry(1));
                 else
                     player.OpenFile(state.list.entry(1));
             }},
            {"Open with", [&] { PlayOpenedEntry(player, state.list.entry(1)); }},
        };
        for (const auto &[how, start] : ways) {
            makeFilms(pattern);
            doubleClick(1);
            chooseAndPlayTo(kPlace);
            player.LeaveAtExit();
            restart();
            start();
            ASSERT_EQ(engine.fileName(), state.list.entry(1)) << how;
            expectResumed(QString("%1, %2").arg(how, pattern));
        }
    }
}

TEST_F(ResumeFlow, AcrossARestartThroughTheFile) {
    makeFilms("pp");
    const QString path = TestDocuments() + "/state/places";
    {
        ResumeFile file(path);
        player.setResumeStore(&file);
        doubleClick(1);
        chooseAndPlayTo(kPlace);
        player.LeaveAtExit();
        player.setResumeStore(nullptr);
    }
    restart();
    // A new run: a new player over the same file.
    Player next(state, engine);
    ResumeFile file(path);
    next.setResumeStore(&file);
    state.list.selectRow(1);
    next.PlaySelectedRow();
    expectResumed("after a restart");
}

// Two runs of the player at once (a second one started by Open with): each
// keeps what the other wrote meanwhile.
TEST_F(ResumeFlow, TwoRunsAtOnceKeepEachOthersPlaces) {
    makeFilms("pp");
    const QString path = TestDocuments() + "/state/places";
    ResumeFile file(path);
    player.setResumeStore(&file);
    doubleClick(0); // this run has read the file

    PlayerState otherState;
    FakeEngine otherEngine;
    otherEngine.defaultMedia = engine.defaultMedia;
    Player other(otherState, otherEngine);
    ResumeFile otherFile(path);
    other.setResumeStore(&otherFile);
    other.OpenFile(state.list.entry(1));
    otherEngine.advanceTo(90 * kS);
    other.LeaveAtExit();

    engine.advanceTo(kPlace);
    player.LeaveAtExit();
    player.setResumeStore(nullptr);
    ResumeMemory kept;
    file.load(kept);
    ASSERT_NE(kept.placeOf(state.list.entry(0)), nullptr);
    ASSERT_NE(kept.placeOf(state.list.entry(1)), nullptr) << "the other run's place is kept";
    EXPECT_EQ(kept.placeOf(state.list.entry(1))->position, 90 * kS);
}

TEST_F(ResumeFlow, NothingRememberedChangesNothing) {
    makeFilms("pp");
    EXPECT_EQ(store.loads, 0) << "nothing read before an entry starts";
    doubleClick(0);
    EXPECT_TRUE(engine.calls.filter(QRegularExpression("^(seek|aid|sid|speed)")).isEmpty());
    EXPECT_TRUE(notices.isEmpty()) << "nothing said for a start at 0";
    EXPECT_EQ(store.saves, 0) << "nothing to write";
    // Short media and places at the edges are not remembered.
    engine.advanceTo(10 * kS);
    doubleClick(1);
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(store.kept.entries().isEmpty());
}

// Leaving at the start, near the end, or playing to the end forgets an
// older place, so the entry starts from the beginning.
TEST_F(ResumeFlow, EndsAndEdgesForget) {
    makeFilms("pp");
    const QString film = state.list.entry(0);
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"left in the first 30 s",
         [&] {
             engine.advanceTo(5 * kS);
             doubleClick(1);
         }},
        {"left in the last 30 s",
         [&] {
             engine.advanceTo(590 * kS);
             doubleClick(1);
         }},
        {"Home, then left",
         [&] {
             player.GoToStart();
             doubleClick(1);
         }},
        {"played to its end",
         [&] {
             engine.playToEnd();
             player.Tick();
             player.EndCheck();
         }},
    };
    for (const auto &[how, forget] : ways) {
        doubleClick(0);
        engine.advanceTo(kPlace);
        doubleClick(1);
        ASSERT_NE(store.kept.placeOf(film), nullptr) << how;
        doubleClick(0);
        ASSERT_EQ(engine.currentTime(), kPlace) << how;
        forget();
        EXPECT_EQ(store.kept.placeOf(film), nullptr) << how;
        restart();
        doubleClick(0);
        EXPECT_EQ(engine.currentTime(), 0) << how;
        EXPECT_TRUE(engine.calls.filter("seek").isEmpty()) << how;
    }
}

// Every way of starting the entry that is loaded (the same path or link,
// whichever row or command starts it) starts it from the beginning and
// forgets its place; leaving it for another entry remembers it as before.
TEST_F(ResumeFlow, StartingTheLoadedEntryAgainBeginsAtZero) {
    const std::pair<const char *, std::function<void(const QString &)>> ways[] = {
        {"double click on its row", [&](const QString &) { doubleClick(1); }},
        {"double click on another row of the same entry", [&](const QString &) { doubleClick(2); }},
        {"Next to the same entry", [&](const QString &) { player.Next(); }},
        {"Open of the same file or link", [&](const QString &e) { PlayOpenedEntry(player, e); }},
        {"the link window", [&](const QString &e) { player.OpenLink(e); }},
    };
    for (const char *pattern : {"ppp", "plp"}) {
        for (const auto &[how, start] : ways) {
            const bool link = pattern[1] == 'l';
            if (!link && std::string(how) == "the link window")
                continue;
            makeFilms(pattern);
            // Row 2 holds the same entry as row 1.
            state.list.setEntries({state.list.entry(0), state.list.entry(1), state.list.entry(1)},
                                  TextEncoding::Plain);
            const QString film = state.list.entry(1);
            doubleClick(1);
            chooseAndPlayTo(kPlace);
            doubleClick(0); // left: the place is remembered
            doubleClick(1);
            ASSERT_EQ(engine.currentTime(), kPlace) << how;
            notices.clear();
            engine.advanceTo(kPlace + 60 * kS);
            engine.calls.clear();
            start(film);
            const std::string what = std::string(how) + ", " + pattern;
            ASSERT_EQ(engine.fileName(), film) << what;
            EXPECT_EQ(engine.calls.filter("open ").size(), 1) << what;
            EXPECT_EQ(engine.currentTime(), 0) << what;
            EXPECT_TRUE(engine.calls.filter("seek").isEmpty()) << what;
            EXPECT_EQ(engine.speed(), 1.0) << what << ": as any entry without a place";
            EXPECT_EQ(state.bar.value(), 0.0f) << what;
            EXPECT_EQ(store.kept.placeOf(film), nullptr) << what << ": its place forgotten";
            EXPECT_TRUE(notices.isEmpty()) << what;
        }
    }
}

// A speed chosen for an entry is the entry's: the next entry starts at 1x,
// and the entry finds its own speed again where its place is kept.
TEST_F(ResumeFlow, TheSpeedBelongsToTheEntry) {
    makeFilms("ppp");
    doubleClick(0);
    engine.advanceTo(kPlace);
    player.SetSpeed(1.5);
    player.Next();
    EXPECT_EQ(engine.fileName(), state.list.entry(1));
    EXPECT_EQ(engine.speed(), 1.0) << "not carried to the next entry";
    player.SetSpeed(0.75);
    engine.advanceTo(10 * kS); // too near its start to be kept
    player.Previous();
    EXPECT_EQ(engine.currentTime(), kPlace);
    EXPECT_EQ(engine.speed(), 1.5) << "found again with its place";
    player.Next();
    EXPECT_EQ(engine.speed(), 1.0) << "no place kept, so no speed either";

    // Switched off, nothing is kept: every entry starts at 1x.
    player.setResumeEnabled(false);
    player.SetSpeed(2.0);
    player.Previous();
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_EQ(engine.speed(), 1.0);
}

// A subtitle file joins the place only once playback has gone on for 2 s
// with it loaded: one that froze the engine is not loaded again next time.
TEST_F(ResumeFlow, ASubtitleFileJoinsThePlaceOnceItPlayedAlong) {
    makeFilms("pp");
    const QString film = state.list.entry(0);
    const QString subtitles = TestHome() + "/film.srt";
    WriteBytes(subtitles, "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    struct Case {
        const char *what;
        std::function<void()> play;
        bool kept;
    };
    const Case cases[] = {
        {"nothing played", [] {}, false},
        {"1.9 s played", [&] { playFor(19 * kS / 10); }, false},
        {"a seek of a minute",
         [&] {
             engine.advanceTo(engine.currentTime() + 60 * kS);
             player.Tick();
         },
         false},
        {"paused for 5 s",
         [&] {
             engine.stop();
             playFor(5 * kS);
         },
         false},
        {"2 s played", [&] { playFor(2 * kS); }, true},
        {"2 s played, in two parts around a seek",
         [&] {
             playFor(kS);
             engine.advanceTo(engine.currentTime() + 30 * kS);
             player.Tick();
             playFor(kS);
         },
         true},
    };
    for (const Case &c : cases) {
        player.ForgetPlaces();
        doubleClick(0);
        engine.advanceTo(kPlace);
        player.Tick();
        player.LoadSubtitleFile(subtitles);
        c.play();
        player.LeaveAtExit();
        const ResumePlace *place = store.kept.placeOf(film);
        ASSERT_NE(place, nullptr) << c.what;
        EXPECT_EQ(place->subtitleFile, c.kept ? subtitles : QString()) << c.what;
        EXPECT_EQ(place->subtitleTrack, c.kept ? 3 : 0) << c.what;
    }

    // Loaded again by the resume, it is on trial again: a start that froze
    // and was closed at once leaves it out.
    restart();
    doubleClick(0);
    ASSERT_EQ(engine.calls.filter("sub-add").size(), 1);
    player.LeaveAtExit();
    EXPECT_TRUE(store.kept.placeOf(film)->subtitleFile.isEmpty());
}

TEST_F(ResumeFlow, LiveStreamIsNeverRemembered) {
    makeFilms("l");
    engine.defaultMedia.live = true;
    doubleClick(0);
    engine.advanceTo(kPlace);
    player.LeaveAtExit();
    EXPECT_TRUE(store.kept.entries().isEmpty());
}

TEST_F(ResumeFlow, SwitchOffNeitherRemembersNorResumes) {
    makeFilms("pp");
    const QString film = state.list.entry(0);
    doubleClick(0);
    engine.advanceTo(kPlace);
    doubleClick(1);
    ASSERT_NE(store.kept.placeOf(film), nullptr);

    player.setResumeEnabled(false);
    EXPECT_FALSE(player.resumeEnabled());
    EXPECT_FALSE(store.kept.enabled()) << "kept across runs";
    restart();
    doubleClick(0);
    EXPECT_EQ(engine.currentTime(), 0) << "off: no resume";
    engine.advanceTo(200 * kS);
    doubleClick(1);
    EXPECT_EQ(store.kept.placeOf(film)->position, kPlace) << "off: nothing remembered";

    // On again: the place from before is still there.
    player.setResumeEnabled(true);
    EXPECT_TRUE(store.kept.enabled());
    doubleClick(0);
    EXPECT_EQ(engine.currentTime(), kPlace);
}

TEST_F(ResumeFlow, ForgetEmptiesTheMemory) {
    makeFilms("pp");
    doubleClick(0);
    engine.advanceTo(kPlace);
    doubleClick(1);
    engine.advanceTo(kPlace);
    player.LeaveAtExit();
    ASSERT_EQ(store.kept.entries().size(), 2);
    player.ForgetPlaces();
    EXPECT_TRUE(store.kept.entries().isEmpty());
    EXPECT_TRUE(store.kept.enabled());
    restart();
    doubleClick(0);
    EXPECT_EQ(engine.currentTime(), 0);
}

TEST_F(ResumeFlow, HomeGoesBackToTheStart) {
    makeFilms("p");
    player.GoToStart(); // nothing loaded: nothing happens
    EXPECT_TRUE(engine.calls.isEmpty());
    doubleClick(0);
    engine.advanceTo(kPlace);
    player.Tick();
    ASSERT_EQ(state.clock(), "00:01:10");
    engine.calls.clear();
    player.GoToStart();
    EXPECT_EQ(engine.calls, QStringList{"seek 0"});
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_EQ(state.bar.value(), 0.0f);
    EXPECT_EQ(state.clock(), kClockZero);
}

TEST_F(ResumeFlow, SubtitleFileComesBack) {
    makeFilms("pp");
    const QString film = state.list.entry(0);
    const QString subtitles = TestDocuments() + "/elsewhere/film.srt";
    QDir().mkpath(TestDocuments() + "/elsewhere");
    WriteBytes(subtitles, "1\n00:00:01,000 --> 00:00:02,000\nx\n");
    doubleClick(0);
    engine.addSubtitleFile(subtitles);
    engine.advanceTo(kPlace);
    player.LeaveAtExit();
    ASSERT_EQ(store.kept.placeOf(film)->subtitleFile, subtitles);

    struct Case {
        const char *what;
        bool beside; // the engine found it by itself (a file with the film's name)
        bool exists;
        const char *call;
    };
    for (const Case &c :
         {Case{"loaded again", false, true, "sub-add"}, Case{"already there", true, true, "sid 3"},
          Case{"gone", false, false, nullptr}}) {
        if (!c.exists)
            QFile::remove(subtitles);
        if (c.beside)
            engine.tracks[film].subtitles << MediaTrack{3, {}, {}, subtitles, false};
        restart();
        doubleClick(0);
        EXPECT_EQ(engine.currentTime(), kPlace) << c.what;
        const QStringList subs = engine.calls.filter(QRegularExpression("^(sub-add|sid)"));
        if (c.call) {
            ASSERT_EQ(subs.size(), 1) << c.what;
            EXPECT_TRUE(subs.first().startsWith(c.call)) << c.what;
        } else {
            EXPECT_TRUE(subs.isEmpty()) << c.what;
        }
        engine.tracks[film].subtitles.removeIf([](const MediaTrack &t) { return t.id == 3; });
        playFor(2 * kS); // long enough with it loaded to keep it
        engine.advanceTo(kPlace);
        player.LeaveAtExit();
    }
}

// The windows over the fake engine, run after run in the same home: the
// close of the main window writes the places, the next run continues.
class ResumeWindows : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    QString film;

    void SetUp() override {
        film = TestDocuments() + "/Film.mp4";
        WriteBytes(film, "x");
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini", (film + "\r\n").toUtf8());
        engine.defaultMedia = {600 * kS, {320, 240}, {}};
        run();
    }
    void TearDown() override { DestroyForms(); }
    void run() {
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
    }
    void restart() {
        DestroyForms();
        engine.clear();
        engine.calls.clear();
        run();
    }
    static void home() {
        for (QShortcut *s : Form1->findChildren<QShortcut *>())
            if (s->key() == QKeySequence(Qt::Key_Home))
                emit s->activated();
    }
};

TEST_F(ResumeWindows, ClosingTheWindowRemembersAndTheNextRunContinues) {
    Form1->bPause->click();
    ASSERT_EQ(engine.fileName(), film);
    engine.advanceTo(70 * kS);
    for (int i = 0; i < 5; ++i) {
        Form1->Timer1Timer();
        Form1->Timer2Timer();
    }
    EXPECT_FALSE(QFileInfo::exists(ResumeFile::DefaultPath())) << "nothing written while playing";
    EXPECT_TRUE(Form1->close());
    EXPECT_TRUE(QFileInfo(ResumeFile::DefaultPath()).isFile());

    restart();
    EXPECT_EQ(Form1->cTime->text(), kClockZero);
    Form1->bPause->click();
    EXPECT_EQ(engine.currentTime(), 70 * kS);
    EXPECT_EQ(Form1->cTime->text(), "00:01:10") << "at once, not a tick later";
    EXPECT_EQ(Form1->state().bar.value(), float(70 * kS));

    // Home: back to the start, and closing there forgets the place.
    home();
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_EQ(Form1->cTime->text(), kClockZero);
    EXPECT_TRUE(Form1->close());
    restart();
    Form1->bPause->click();
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_TRUE(engine.calls.filter("seek").isEmpty());
}

TEST_F(ResumeWindows, ABadFileNeverStopsStartOrClose) {
    const QString path = ResumeFile::DefaultPath();
    QDir().mkpath(path); // a folder in its place
    Form1->bPause->click();
    engine.advanceTo(70 * kS);
    EXPECT_TRUE(Form1->close()) << "the close goes on";
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    restart();
    Form1->bPause->click();
    EXPECT_EQ(engine.fileName(), film);
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
