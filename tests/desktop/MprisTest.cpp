// The MPRIS interface, called over a real session bus: ctest runs this
// program under dbus-run-session, so every test has a private bus.
#include "desktop/MprisClient.h"

#include "app/Application.h"
#include "app/Mpris.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/TestSupport.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Lets the event loop run until the condition holds, for at most 5 s: what a
// call queues for the event loop (an open) follows its answer.
bool Eventually(const std::function<bool()> &condition) {
    QElapsedTimer waited;
    waited.start();
    // The condition is checked before any waiting, so one that already holds returns at once.
    // processEvents lets the player's queued work and the bus replies run between checks.
    while (!condition()) {
        if (waited.hasExpired(5000))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The windows over the fake engine with a restored playlist of three files,
// published on the test's bus.
class MprisBus : public ::testing::Test {
protected:
    // shown keeps each message box as text for the tests to compare. As the first member, it is
    // destroyed after the service and the engine.
    FakeDialogs dialogs;
    // Held by pointer so that start() can put a fresh engine in place for a second run within the
    // same test.
    std::unique_ptr<FakeEngine> engineHolder;
    // Reset before the windows are destroyed, both in TearDown and in start(), because it is built
    // over Form1.
    std::unique_ptr<Mpris> mpris;
    QStringList songs;
    // The client side. Its connection stays open across start(), so every run calls the current
    // player over the bus.
    MprisClient bus;

    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: run the tests under dbus-run-session";
        // Three one-byte files: a sound with a Cyrillic name, a WAV and an MP4. Only their names
        // matter to the fake engine.
        for (const char *name : {"Первая песня.mp3", "Second.wav", "Third.mp4"}) {
            songs << TestDocuments() + "/" + name;
            WriteBytes(songs.last(), "x");
        }
        start();
    }
    void TearDown() override {
        mpris.reset();
        DestroyForms();
    }

    // A fresh start from the same files.
    void start() {
        // The old service leaves the bus before its windows go. The playlist file is written after
        // the old windows are gone, so each start restores the same three files.
        mpris.reset();
        if (Form1)
            DestroyForms();
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini",
                   (songs.join("\r\n") + "\r\n").toUtf8());
        engineHolder = std::make_unique<FakeEngine>();
        // Only the second file gets a length, 123456780 in the engine's units. The tests read it
        // as 12345678 µs, so one unit is a tenth of a microsecond.
        engine().media[songs[1]] = {123'456'780, VideoSize{}, {}};
        CreateForms(engineHolder.get());
        ASSERT_TRUE(ShowMainForm());
        // Steps are taken by the tests, not by the clock.
        Form1->Timer1->stop();
        Form1->Timer2->stop();
        // The start's own engine calls and dialogs are forgotten, so the checks see only what the
        // test itself does.
        engine().calls.clear();
        dialogs.shown.clear();
        mpris = std::make_unique<Mpris>(*Form1);
        ASSERT_TRUE(mpris->publish(QDBusConnection::sessionBus()));
    }
    FakeEngine &engine() { return *engineHolder; }
    PlayerState &state() { return Form1->state(); }

    // A user's step in the windows.
    void perform(const QString &step) {
        // The steps a user takes. Buttons are clicked, and Space goes through the form's key
        // handler. Tick and End call the timer handlers directly, since the timers are stopped.
        // End makes the engine finish its entry and then runs both handlers, so the window notices
        // the end and moves on.
        if (step == "bPause")
            Form1->bPause->click();
        else if (step == "bNext")
            Form1->bNext->click();
        else if (step == "bPrevious")
            Form1->bPrevious->click();
        else if (step == "Space")
            Form1->FormKeyDown(Qt::Key_Space);
        else if (step == "Tick")
            Form1->Timer1Timer();
        else if (step == "End") { // the entry plays to its end and the checks see it
            engine().playToEnd();
            Form1->Timer1Timer();
            Form1->Timer2Timer();
        } else
            ADD_FAILURE() << "unknown step " << step.toStdString();
    }

    // Everything a press of a button can change.
    QStringList outcome() {
        // Starts with the engine's calls, then adds each visible mark of the player: both
        // captions, the pause button's look and hint, the two check texts, the selected row, the
        // list joined by "|" and the dialogs shown. Two runs compare equal only when all of these
        // match.
        PlayerState &s = state();
        return engine().calls + QStringList{s.mainCaption(),
                                            s.listCaption(),
                                            s.pauseLook(),
                                            s.pauseHint(),
                                            s.iiCheck.text(),
                                            s.nextRL.text(),
                                            QString::number(s.list.itemIndex()),
                                            s.list.allEntries().join('|'),
                                            dialogs.shown.join('|')};
    }
};

// --- each method is the press of a button ------------------------------------

struct MethodCase {
    const char *what;
    QStringList before; // steps taken first
    const char *method;
    // An empty string means the method must change nothing. The button run then takes no step, and
    // its outcome is simply the state after the steps in before.
    const char *button; // the step the method stands for; empty: nothing happens
};

class MethodIsAButton : public MprisBus, public ::testing::WithParamInterface<MethodCase> {};

// Starts twice from the same files. The first run presses the button and the second calls the
// method over the bus, and the two outcomes must be equal. Engine calls are cleared after the
// preparing steps in both runs, so only the calls of the last action are compared.
TEST_P(MethodIsAButton, AndChangesWhatThePressChanges) {
    const MethodCase &c = GetParam();
    for (const QString &step : c.before)
        perform(step);
    engine().calls.clear();
    if (*c.button)
        perform(QString::fromLatin1(c.button));
    const QStringList byButton = outcome();

    // A full restart, so the second run begins with the same files, a fresh engine and a fresh
    // service.
    start();
    for (const QString &step : c.before)
        perform(step);
    engine().calls.clear();
    const QDBusMessage reply = bus.call(kMprisPlayerInterface, QString::fromLatin1(c.method));
    // Fatal, since after a failed call comparing the outcomes would say nothing about the method.
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(outcome(), byButton);
}

// Each what becomes the case's name. For example, PauseAfterSpace expects Pause to do nothing once
// Space has paused. StopPauses has Stop act as the pause button while playing.
// NextOnTheDisabledButton expects nothing once a Tick on the last row has disabled bNext.
INSTANTIATE_TEST_SUITE_P(
    Mpris, MethodIsAButton,
    ::testing::Values(
        MethodCase{"PlayPauseStarts", {}, "PlayPause", "bPause"},
        MethodCase{"PlayPausePauses", {"bPause"}, "PlayPause", "bPause"},
        MethodCase{"PlayPauseResumesAfterSpace", {"bPause", "Space"}, "PlayPause", "bPause"},
        MethodCase{"PlayStarts", {}, "Play", "bPause"},
        MethodCase{"PlayResumes", {"bPause", "bPause"}, "Play", "bPause"},
        MethodCase{"PlayResumesAfterSpace", {"bPause", "Space"}, "Play", "bPause"},
        MethodCase{"PlayWhilePlaying", {"bPause"}, "Play", ""},
        MethodCase{"PlayAfterTheListEnded", {"bPause", "bNext", "bNext", "End"}, "Play", "bPause"},
        MethodCase{"PausePauses", {"bPause"}, "Pause", "bPause"},
        MethodCase{"PauseWhilePaused", {"bPause", "bPause"}, "Pause", ""},
        MethodCase{"PauseAfterSpace", {"bPause", "Space"}, "Pause", ""},
        MethodCase{"PauseBeforeAnyStart", {}, "Pause", ""},
        MethodCase{"StopPauses", {"bPause"}, "Stop", "bPause"},
        MethodCase{"StopWhilePaused", {"bPause", "bPause"}, "Stop", ""},
        MethodCase{"Next", {"bPause"}, "Next", "bNext"},
        MethodCase{"NextBeforeAnyStart", {}, "Next", "bNext"},
        MethodCase{"NextOnTheDisabledButton", {"bPause", "bNext", "bNext", "Tick"}, "Next", ""},
        MethodCase{"Previous", {"bPause", "bNext"}, "Previous", "bPrevious"},
        MethodCase{"PreviousOnTheFirstRow", {"bPause"}, "Previous", "bPrevious"}),
    [](const auto &info) { return std::string(info.param.what); });

// The steps reach the third and last row, and after each one the bus's CanGoNext must equal the
// button's enabled state. With repeat turned on, a Tick enables Next again, and the bus follows.
TEST_F(MprisBus, NextIsDisabledExactlyWhenTheButtonIs) {
    for (const char *step : {"bPause", "Tick", "bNext", "Tick", "bNext", "Tick"}) {
        perform(step);
        EXPECT_EQ(bus.property("CanGoNext").toBool(), Form1->bNext->isEnabled()) << step;
    }
    EXPECT_FALSE(Form1->bNext->isEnabled()) << "the last row";
    state().setRepeat(true);
    perform("Tick");
    EXPECT_TRUE(bus.property("CanGoNext").toBool());
}

// The failed open is shown as the window's report, and the bus call still gets a normal reply, not
// an error.
TEST_F(MprisBus, AnErrorIsReportedAsTheButtonReportsItAndTheCallStillAnswers) {
    engine().media[songs[0]].error = "Cannot open Первая песня.mp3";
    const QDBusMessage reply = bus.call(kMprisPlayerInterface, "PlayPause");
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(dialogs.shown, QStringList{"report: Cannot open Первая песня.mp3"});
}

// While a modal dialog is open, every method, every property write and Quit are answered as
// accepted but do nothing: no engine call, volume still 0.5, repeat and shuffle off, and the
// window still shown. Once the box is hidden, PlayPause works again and opens the first file.
TEST_F(MprisBus, NothingHappensWhileAModalBoxIsOpen) {
    QDialog box(Form1);
    box.setModal(true);
    box.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &box);
    for (const char *method : {"PlayPause", "Play", "Next", "Previous", "OpenUri"}) {
        const QVariantList args =
            QString(method) == "OpenUri" ? QVariantList{songs[2]} : QVariantList{};
        EXPECT_EQ(bus.call(kMprisPlayerInterface, method, args).type(), QDBusMessage::ReplyMessage);
    }
    EXPECT_TRUE(bus.setProperty("Volume", 0.1));
    EXPECT_TRUE(bus.setProperty("LoopStatus", "Playlist"));
    EXPECT_TRUE(bus.setProperty("Shuffle", true));
    bus.call(kMprisRootInterface, "Quit");
    EXPECT_TRUE(engine().calls.isEmpty());
    EXPECT_FLOAT_EQ(state().volume(), 0.5f);
    EXPECT_FALSE(state().repeat() || state().shuffle());
    EXPECT_TRUE(Form1->isVisible());

    box.hide();
    bus.call(kMprisPlayerInterface, "PlayPause");
    EXPECT_EQ(engine().fileName(), songs[0]);
}

TEST_F(MprisBus, OpenUriPlaysAFileAsTheOpenFileCommandAndLeavesThePlaylist) {
    // The URI as a client sends it, percent-encoded where needed; OpenUri has to turn it back into
    // the local path.
    const QString uri = QUrl::fromLocalFile(songs[2]).toString(QUrl::FullyEncoded);
    EXPECT_EQ(bus.call(kMprisPlayerInterface, "OpenUri", {uri}).type(), QDBusMessage::ReplyMessage);
    // The open is queued for the event loop and comes after the reply, so the test waits for the
    // engine to receive the file.
    ASSERT_TRUE(Eventually([&] { return engine().fileName() == songs[2]; }));
    EXPECT_EQ(state().mainCaption(), "Велпа.Плеер : Third Длительность 00:00:02");
    // The playlist is unchanged: the file is played, not added to the list.
    EXPECT_EQ(state().list.allEntries(), songs);
    EXPECT_EQ(bus.metadata().value("xesam:title").toString(), "Third");
}

// --- properties --------------------------------------------------------------

TEST_F(MprisBus, PlaybackStatusFollowsThePlayButton) {
    // Before any start the status is Stopped. The table follows the play button through pausing
    // and resuming by button and by key, the two Next steps to the last row, the End there that
    // stops playback, and bPause starting again.
    EXPECT_EQ(bus.property("PlaybackStatus").toString(), "Stopped");
    const struct {
        const char *step;
        const char *status;
    } steps[] = {
        {"bPause", "Playing"}, {"Space", "Paused"},   {"Space", "Playing"},
        {"bPause", "Paused"},  {"bPause", "Playing"}, {"bNext", "Playing"},
        {"bNext", "Playing"},  {"End", "Stopped"},    {"bPause", "Playing"},
    };
    for (const auto &s : steps) {
        perform(s.step);
        EXPECT_EQ(bus.property("PlaybackStatus").toString(), s.status) << s.step;
    }
}

TEST_F(MprisBus, MetadataNamesWhatTheCaptionNames) {
    const QVariantMap idle = bus.metadata();
    // With nothing loaded, the metadata holds only a track id, the NoTrack path.
    EXPECT_EQ(idle.keys(), QStringList{"mpris:trackid"});
    EXPECT_EQ(idle.value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");

    perform("bPause");
    const QVariantMap first = bus.metadata();
    EXPECT_EQ(first.value("xesam:title").toString(), "Первая песня");
    EXPECT_EQ(first.value("mpris:length").toLongLong(), 2'000'000) << "microseconds";

    perform("bNext");
    // Second's 123456780 engine units, kept as a float, become 123456784, because floats of that
    // size step by 8. A tenth of that is 12345678.4 µs, which is reported as 12345678.
    const QVariantMap second = bus.metadata();
    EXPECT_EQ(second.value("xesam:title").toString(), "Second");
    // The bar keeps the duration in single precision, as the window shows it.
    EXPECT_EQ(second.value("mpris:length").toLongLong(), 12'345'678);
    // Each track has its own id, so a client can tell that the track changed.
    EXPECT_NE(second.value("mpris:trackid").value<QDBusObjectPath>().path(),
              first.value("mpris:trackid").value<QDBusObjectPath>().path());

    // A stream URL has no file name to take a title from, so the URL itself is the title, as it is
    // in the caption.
    bus.call(kMprisPlayerInterface, "OpenUri", {"http://h/live.mp3"});
    ASSERT_TRUE(Eventually([&] { return engine().fileName() == "http://h/live.mp3"; }));
    EXPECT_EQ(state().mainCaption(), "Велпа.Плеер: http://h/live.mp3 (0x0px)");
    EXPECT_EQ(bus.metadata().value("xesam:title").toString(), "http://h/live.mp3");
}

// --- sound's tags and picture ---------------------------------------------

QImage Filled(QSize size, QColor colour) {
    // An opaque image of a single colour, so one pixel is enough to check a copy.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QString CoverFolder() {
    return TestHome() + "/.cache/velpa-player";
}

// System also lists sockets, FIFOs, device files and broken links, so a leftover of any kind is
// counted.
QStringList CoverFiles() {
    return QDir(CoverFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

TEST_F(MprisBus, SoundIsNamedByItsTagsAndAFilmByItsFile) {
    // Tags are given as title, artist and album, in that order.
    engine().tagsOf[songs[0]] = {"Заголовок", "Исполнитель", "Альбом"};
    engine().tagsOf[songs[1]] = {"", "Only the singer", ""};
    // The third file has a video size, so it counts as a film, and its tags are not used.
    engine().media[songs[2]] = {20'000'000, VideoSize{320, 240}, {}, false};
    engine().tagsOf[songs[2]] = {"A film's own title", "Director", "Series"};

    perform("bPause");
    const QVariantMap first = bus.metadata();
    EXPECT_EQ(first.value("xesam:title").toString(), "Заголовок");
    EXPECT_EQ(first.value("xesam:artist").toStringList(), QStringList{"Исполнитель"});
    EXPECT_EQ(first.value("xesam:album").toString(), "Альбом");

    perform("bNext");
    const QVariantMap second = bus.metadata();
    EXPECT_EQ(second.value("xesam:title").toString(), "Second") << "no title tag: the file name";
    EXPECT_EQ(second.value("xesam:artist").toStringList(), QStringList{"Only the singer"});
    // An empty tag is left out of the map rather than sent empty.
    EXPECT_FALSE(second.contains("xesam:album"));

    perform("bNext");
    const QVariantMap third = bus.metadata();
    EXPECT_EQ(third.value("xesam:title").toString(), "Third");
    EXPECT_FALSE(third.contains("xesam:artist"));
    EXPECT_FALSE(third.contains("xesam:album"));
}

TEST_F(MprisBus, TheCoverIsOneFileOfTheUsersReplacedPerTrackAndGoneAtExit) {
    // Larger than a copy is kept, and there from the start.
    engine().coverOf[songs[0]] = Filled({3000, 1500}, Qt::red);
    engine().media[songs[2]] = {20'000'000, VideoSize{320, 240}, {}, false};
    // The film also has a picture, and that picture must not become a cover.
    engine().coverOf[songs[2]] = Filled({64, 64}, Qt::blue);
    ChangeRecorder changes(bus.connection());

    perform("bPause");
    QString firstUrl;
    ASSERT_TRUE(Eventually([&] {
        firstUrl = bus.metadata().value("mpris:artUrl").toString();
        return !firstUrl.isEmpty();
    }));
    // The new artUrl is also sent out in a Metadata change, not only kept in the property.
    ASSERT_TRUE(changes.waitFor("Metadata"));
    EXPECT_EQ(qdbus_cast<QVariantMap>(changes.last("Metadata")).value("mpris:artUrl").toString(),
              firstUrl);
    const QString first = QUrl(firstUrl).toLocalFile();
    EXPECT_EQ(QFileInfo(first).absolutePath(), CoverFolder());
    EXPECT_EQ(CoverFiles(), QStringList{QFileInfo(first).fileName()});
    // The mask keeps only the permission bits. The file must be readable and writable by its owner
    // alone, with no execute bit and nothing for the group or others.
    EXPECT_EQ(QFileInfo(first).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QImage copy(first);
    // The 3000×1500 picture is scaled down to a width of 1024, keeping its 2:1 shape: 1024×512.
    EXPECT_EQ(copy.size(), QSize(1024, 512));
    EXPECT_EQ(copy.pixelColor(512, 256), QColor(Qt::red));

    // The next sound's picture is decoded a moment after it started.
    perform("bNext");
    // Until the second sound's picture arrives, the metadata has no cover at all rather than the
    // first one's.
    EXPECT_FALSE(bus.metadata().contains("mpris:artUrl"));
    engine().showCover(Filled({80, 60}, Qt::green));
    QString secondUrl;
    ASSERT_TRUE(Eventually([&] {
        secondUrl = bus.metadata().value("mpris:artUrl").toString();
        return !secondUrl.isEmpty();
    }));
    EXPECT_NE(secondUrl, firstUrl) << "a new picture, a new name";
    // Only the new file is left: the old copy goes when it is replaced.
    EXPECT_EQ(CoverFiles(), QStringList{QFileInfo(QUrl(secondUrl).toLocalFile()).fileName()});
    EXPECT_EQ(QImage(QUrl(secondUrl).toLocalFile()).size(), QSize(80, 60));

    // A film's picture is no cover.
    perform("bNext");
    // Moving to the film removes the cover file, even though the film has a picture of its own.
    ASSERT_TRUE(Eventually([&] { return CoverFiles().isEmpty(); }));
    EXPECT_FALSE(bus.metadata().contains("mpris:artUrl"));

    perform("bPrevious");
    engine().showCover(Filled({16, 16}, Qt::yellow));
    ASSERT_TRUE(Eventually([&] { return bus.metadata().contains("mpris:artUrl"); }));
    ASSERT_EQ(CoverFiles().size(), 1);
    // Destroying the service removes the last cover file.
    mpris.reset();
    EXPECT_EQ(CoverFiles(), QStringList{}) << "removed at exit";
}

// When the cache folder is a symbolic link, no cover is written through it. There is no event to
// wait for, so the test lets a full second pass, then checks that the link's target is still
// empty.
TEST_F(MprisBus, ACacheFolderThatIsALinkGetsNoCover) {
    const QString elsewhere = TestHome() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(TestHome() + "/.cache"));
    ASSERT_TRUE(QFile::link(elsewhere, CoverFolder()));
    engine().coverOf[songs[0]] = Filled({32, 32}, Qt::red);

    perform("bPause");
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(bus.metadata().contains("mpris:artUrl"));
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

// The bar runs the other way from the bus, bar = 1 − volume, and written values are clamped to
// 0..1. For example, 1.5 puts the bar at 0 and reads back 1.0, and −0.5 puts it at 1 and reads
// back 0. The engine's volume is 1 − bar, which shows that the bar's handler ran. A bar moved to
// 0.875 reads 0.125 over the bus.
TEST_F(MprisBus, VolumeIsTheVolumeBarTurnedRound) {
    EXPECT_DOUBLE_EQ(bus.property("Volume").toDouble(), 0.5);
    perform("bPause");
    const struct {
        double set;
        float bar;
        double read;
    } cases[] = {{0.25, 0.75f, 0.25},
                 {1.0, 0.0f, 1.0},
                 {1.5, 0.0f, 1.0},
                 {-0.5, 1.0f, 0.0},
                 {0.0, 1.0f, 0.0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(bus.setProperty("Volume", c.set)) << c.set;
        EXPECT_FLOAT_EQ(state().volume(), c.bar) << c.set;
        EXPECT_FLOAT_EQ(engine().volume(), 1.0f - c.bar) << "the bar's change handler ran";
        EXPECT_DOUBLE_EQ(bus.property("Volume").toDouble(), c.read) << c.set;
    }
    state().setVolume(0.875f); // the user moves the bar
    EXPECT_DOUBLE_EQ(bus.property("Volume").toDouble(), 0.125);
}

// A value from the bus is taken only when it has the property's own type
// and is a finite number: anything else is refused with InvalidArgs and
// changes nothing, neither the bars and switches nor what the next run gets.
TEST_F(MprisBus, WrongTypesAndNonFiniteNumbersAreRefused) {
    // Each value goes out as a variant of its own type. An int 1 or a bool true for Volume is
    // refused even though it would convert to a number, and −NaN is sent separately from NaN
    // because its sign bit differs.
    perform("bPause");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const struct {
        const char *name;
        QVariant value;
        QString error;
    } cases[] = {
        {"Volume", nan, invalid},
        {"Volume", -nan, invalid},
        {"Volume", inf, invalid},
        {"Volume", -inf, invalid},
        {"Volume", QStringLiteral("0.25"), invalid},
        {"Volume", 1, invalid},
        {"Volume", true, invalid},
        {"Rate", nan, invalid},
        {"Rate", QStringLiteral("1"), invalid},
        {"Shuffle", QStringLiteral("true"), invalid},
        {"Shuffle", 1, invalid},
        {"Shuffle", 1.0, invalid},
        {"LoopStatus", 1, invalid},
        {"LoopStatus", true, invalid},
        {"LoopStatus", QStringLiteral("Always"), invalid},
        {"Position", qlonglong(5), "org.freedesktop.DBus.Error.PropertyReadOnly"},
        {"Loudness", 0.5, "org.freedesktop.DBus.Error.UnknownProperty"},
    };
    // setPropertyError returns an empty string when a value is accepted, so each row also fails if
    // its value was taken.
    for (const auto &c : cases) {
        EXPECT_EQ(bus.setPropertyError(c.name, c.value), c.error)
            << c.name << " = " << c.value.toString().toStdString() << " (" << c.value.typeName()
            << ")";
    }
    // None of the refused writes left a trace in the bars, the switches, the engine or the values
    // read back.
    EXPECT_FLOAT_EQ(state().volume(), 0.5f);
    EXPECT_FLOAT_EQ(engine().volume(), 0.5f);
    EXPECT_FALSE(state().shuffle());
    EXPECT_FALSE(state().repeat());
    EXPECT_DOUBLE_EQ(bus.property("Volume").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(bus.property("Rate").toDouble(), 1.0);
    // The root interface has nothing to set.
    EXPECT_EQ(bus.setPropertyError("Identity", "x", kMprisRootInterface),
              "org.freedesktop.DBus.Error.PropertyReadOnly");

    // Arguments of the wrong type never reach a method.
    engine().calls.clear();
    // Both answers are errors rather than plain replies, and no engine call follows either of
    // them.
    EXPECT_EQ(bus.call(kMprisPlayerInterface, "Seek", {QStringLiteral("5000000")}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(bus.call(kMprisPlayerInterface, "OpenUri", {42}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(engine().calls, QStringList());

    // The right types are still taken.
    EXPECT_TRUE(bus.setProperty("Volume", 0.25));
    EXPECT_FLOAT_EQ(state().volume(), 0.75f);
    EXPECT_TRUE(bus.setProperty("Shuffle", true));
    EXPECT_TRUE(state().shuffle());
    EXPECT_TRUE(bus.setProperty("Rate", 1.0));
}

TEST_F(MprisBus, ChangesAreAnnouncedOnTheBus) {
    ChangeRecorder changes(bus.connection());
    bus.call(kMprisPlayerInterface, "PlayPause");
    ASSERT_TRUE(changes.waitFor("PlaybackStatus", "Playing"));
    ASSERT_TRUE(changes.waitFor("Metadata"));
    EXPECT_EQ(qdbus_cast<QVariantMap>(changes.last("Metadata")).value("xesam:title").toString(),
              "Первая песня");

    // A change made in the window, the bar set to 0.75, is announced as the bus's volume 1 − 0.75
    // = 0.25.
    state().setVolume(0.75f);
    ASSERT_TRUE(changes.waitFor("Volume"));
    EXPECT_DOUBLE_EQ(changes.last("Volume").toDouble(), 0.25);

    perform("bNext");
    perform("bNext");
    perform("Tick");
    // Two Next steps reach the last row; the Tick lets the window disable the button, which is
    // then announced as CanGoNext false.
    ASSERT_TRUE(changes.waitFor("CanGoNext", false));

    // Clicked directly, as the user would, rather than through perform.
    Form1->bPause->click();
    ASSERT_TRUE(changes.waitFor("PlaybackStatus", "Paused"));
}

TEST_F(MprisBus, RateIsTheSpeedThePlayerPlaysAt) {
    EXPECT_DOUBLE_EQ(bus.property("MinimumRate").toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(bus.property("MaximumRate").toDouble(), 2.0);
    ChangeRecorder changes(bus.connection());
    const struct {
        double set;
        double reads; // what the engine plays at afterwards
    } cases[] = {
        {1.5, 1.5},  {9.0, 2.0},
        {0.1, 0.5},  {0.0, 0.5}, // 0 pauses (nothing plays here) and keeps the speed
        {-1.0, 0.5}, {1.25, 1.25},
    };
    // Rates are clamped to 0.5..2, so 9 reads 2 and 0.1 reads 0.5. A rate of 0 keeps the last
    // speed, here the 0.5 left by the row before, and −1 also leaves 0.5.
    for (const auto &c : cases) {
        EXPECT_TRUE(bus.setProperty("Rate", c.set)) << c.set;
        EXPECT_DOUBLE_EQ(engine().speed(), c.reads) << c.set;
        EXPECT_DOUBLE_EQ(bus.property("Rate").toDouble(), c.reads) << c.set;
    }
    // The recorder was made before the table, so every announcement is already in it; only the
    // last write's is waited for.
    ASSERT_TRUE(changes.waitFor("Rate", 1.25));
    // A speed chosen in the menu on the video reads the same.
    engine().setSpeed(0.75);
    EXPECT_DOUBLE_EQ(bus.property("Rate").toDouble(), 0.75);
}

// A rate of 0 is a pause, as MPRIS has it: playback pauses with its speed
// kept, a paused one stays paused, and Play goes on at that speed.
TEST_F(MprisBus, RateZeroPauses) {
    perform("bPause");
    // Under way: at 0 the play button would start the entry again.
    engine().advanceTo(10'000'000);
    perform("Tick");
    ASSERT_TRUE(bus.setProperty("Rate", 1.5));
    // Done twice: a second 0 on a paused player keeps it paused instead of toggling it back to
    // playing, and the speed stays at 1.5.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(bus.setProperty("Rate", 0.0));
        EXPECT_EQ(bus.property("PlaybackStatus").toString(), "Paused") << i;
        EXPECT_EQ(engine().state(), MediaState::Stopped) << i;
        EXPECT_DOUBLE_EQ(bus.property("Rate").toDouble(), 1.5) << i;
    }
    // Play goes on at the kept 1.5.
    bus.call(kMprisPlayerInterface, "Play");
    EXPECT_EQ(bus.property("PlaybackStatus").toString(), "Playing");
    EXPECT_DOUBLE_EQ(engine().speed(), 1.5);
}

TEST_F(MprisBus, TheRootInterfaceDescribesTheApplication) {
    EXPECT_EQ(bus.property("Identity", kMprisRootInterface).toString(), "Velpa Player");
    EXPECT_EQ(bus.property("DesktopEntry", kMprisRootInterface).toString(), "velpa-player");
    EXPECT_TRUE(bus.property("CanQuit", kMprisRootInterface).toBool());
    EXPECT_TRUE(bus.property("CanRaise", kMprisRootInterface).toBool());
    EXPECT_FALSE(bus.property("HasTrackList", kMprisRootInterface).toBool());
    // Only file and http are offered.
    EXPECT_EQ(bus.property("SupportedUriSchemes", kMprisRootInterface).toStringList(),
              QStringList({"file", "http"}));
    const QVariantMap all = bus.allProperties(kMprisPlayerInterface);
    for (const char *name : {"CanPlay", "CanPause", "CanControl", "CanGoPrevious"})
        EXPECT_TRUE(all.value(name).toBool()) << name;
    EXPECT_FALSE(all.value("CanSeek").toBool()) << "nothing loaded";
    EXPECT_DOUBLE_EQ(all.value("Rate").toDouble(), 1.0);
    EXPECT_EQ(all.value("Position").toLongLong(), 0);
}

TEST_F(MprisBus, SeekAndSetPositionMoveThePositionBarAsTheUserDoes) {
    EXPECT_FALSE(bus.property("CanSeek").toBool()) << "nothing loaded";
    perform("bPause");
    perform("bNext"); // Second: 12.345678 s
    ASSERT_TRUE(bus.property("CanSeek").toBool());
    const QString track = bus.metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
    auto seek = [&](qlonglong offset) {
        bus.call(kMprisPlayerInterface, "Seek", {QVariant::fromValue(offset)});
    };
    auto setPosition = [&](const QString &id, qlonglong at) {
        bus.call(kMprisPlayerInterface, "SetPosition",
                 {QVariant::fromValue(QDBusObjectPath(id)), QVariant::fromValue(at)});
    };
    // Positions go to the engine in tenths of a microsecond, so 5 s is "seek 50000000". Seek is
    // relative and held at 0. SetPosition is absolute, and it is ignored for another track's id or
    // for a position outside 0..length. In the last row, 3 s + 10 s passes the 12.345678 s end and
    // is held at the length, the float's 123456784 units.
    const struct {
        const char *what;
        std::function<void()> call;
        QStringList seeks;  // what the bar's change handler asked of the engine
        qlonglong position; // the Position property after it, microseconds
    } cases[] = {
        {"5 s on", [&] { seek(5'000'000); }, {"seek 50000000"}, 5'000'000},
        {"10 s back, held at the start", [&] { seek(-10'000'000); }, {"seek 0"}, 0},
        {"to 3 s", [&] { setPosition(track, 3'000'000); }, {"seek 30000000"}, 3'000'000},
        {"another track",
         [&] { setPosition("/org/velpa/Player/Track/0", 1'000'000); },
         {},
         3'000'000},
        {"before the start", [&] { setPosition(track, -1); }, {}, 3'000'000},
        {"past the end", [&] { setPosition(track, 20'000'000); }, {}, 3'000'000},
        {"10 s on from 3 s", [&] { seek(10'000'000); }, {"seek 123456784"}, 12'345'678},
    };
    for (const auto &c : cases) {
        engine().calls.clear();
        c.call();
        EXPECT_EQ(engine().calls, c.seeks) << c.what;
        EXPECT_EQ(bus.property("Position").toLongLong(), c.position) << c.what;
    }
    // Reaching the end by a seek leaves the bar at its end, as a drag there would.
    EXPECT_TRUE(state().bar.atEnd()) << "the end check moves on as after a drag to the end";

    // Clients are told of every jump: from the bus, and the user's in the window.
    ChangeRecorder changes(bus.connection());
    setPosition(track, 1'000'000);
    EXPECT_TRUE(changes.waitFor("Seeked", qlonglong(1'000'000)));
    // A bar value of 40000000 units is 4 s, so Seeked carries 4000000 µs.
    emit Form1->TrackBar1->userChanged(40'000'000.0f);
    EXPECT_TRUE(changes.waitFor("Seeked", qlonglong(4'000'000)));

    // A length of 0 makes a stream that cannot be sought; a Seek on it asks nothing of the engine.
    engine().media["http://h/live.mp3"] = {0, VideoSize{}, {}};
    bus.call(kMprisPlayerInterface, "OpenUri", {"http://h/live.mp3"});
    EXPECT_FALSE(bus.property("CanSeek").toBool()) << "a stream without a length";
    engine().calls.clear();
    seek(5'000'000);
    EXPECT_EQ(engine().calls, QStringList());
}

// A live stream has no length, so its position bar stays at 0, but its
// clock runs: Position is what the clock shows.
TEST_F(MprisBus, PositionOnALiveStreamIsTheClocks) {
    engine().media["http://h/live.mp3"] = {0, VideoSize{}, {}, true};
    bus.call(kMprisPlayerInterface, "OpenUri", {"http://h/live.mp3"});
    ASSERT_EQ(bus.property("PlaybackStatus").toString(), "Playing");
    // 75000000 engine units are 7.5 s. The clock shows whole seconds, 00:00:07, while Position
    // gives 7500000 µs.
    engine().advanceTo(75'000'000);
    perform("Tick");
    ASSERT_EQ(state().clock(), "00:00:07");
    EXPECT_EQ(bus.property("Position").toLongLong(), 7'500'000);
    EXPECT_EQ(bus.allProperties(kMprisPlayerInterface).value("Position").toLongLong(), 7'500'000);
    EXPECT_FALSE(bus.property("CanSeek").toBool());
    EXPECT_FALSE(bus.metadata().contains("mpris:length"));

    // Paused, the clock and the position stand still.
    perform("Space");
    perform("Tick");
    EXPECT_EQ(state().clock(), "00:00:07");
    EXPECT_EQ(bus.property("Position").toLongLong(), 7'500'000);
}

TEST_F(MprisBus, LoopStatusAndShuffleAreTheSwitchesBothWays) {
    ChangeRecorder changes(bus.connection());
    EXPECT_EQ(bus.property("LoopStatus").toString(), "None");
    EXPECT_FALSE(bus.property("Shuffle").toBool());

    ASSERT_TRUE(bus.setProperty("LoopStatus", "Playlist"));
    // Playlist maps onto the repeat check box in the second window.
    EXPECT_TRUE(Form2->cRepeat->isChecked());
    ASSERT_TRUE(changes.waitFor("LoopStatus", "Playlist"));
    bus.setProperty("LoopStatus", "Track"); // not offered: nothing changes
    EXPECT_TRUE(Form2->cRepeat->isChecked());
    ASSERT_TRUE(bus.setProperty("LoopStatus", "None"));
    EXPECT_FALSE(Form2->cRepeat->isChecked());
    ASSERT_TRUE(bus.setProperty("Shuffle", true));
    EXPECT_TRUE(Form2->cShuffle->isChecked());
    EXPECT_TRUE(state().shuffle());

    // The user flips the switches in the window.
    Form2->cShuffle->click();
    ASSERT_TRUE(changes.waitFor("Shuffle", false));
    // Turning repeat on in the window is announced as Playlist, the one loop mode offered.
    Form2->cRepeat->click();
    ASSERT_TRUE(changes.waitFor("LoopStatus", "Playlist"));
    EXPECT_EQ(bus.property("LoopStatus").toString(), "Playlist");
    EXPECT_FALSE(bus.property("Shuffle").toBool());
}

TEST_F(MprisBus, RaiseBringsTheMainWindowBack) {
    // Minimized first, so that Raise has a state to undo.
    Form1->showMinimized();
    bus.call(kMprisRootInterface, "Raise");
    EXPECT_FALSE(Form1->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(MprisBus, QuitIsTheExitButton) {
    const QString settings = TestDocuments() + "/Velpa.Player.settings.ini";
    // The settings file is seeded with a Top that the main window's close has to overwrite with
    // its own top.
    WriteBytes(settings, "[Form]\r\nTop=-7\r\n");
    bus.call(kMprisRootInterface, "Quit");
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(ReadBytes(settings).contains("Top=" + QByteArray::number(Form1->top())))
        << "the main window's close wrote its settings";
}

// --- the name on the bus -------------------------------------------------------

TEST_F(MprisBus, TakesTheWellKnownNameAndASecondPlayerAnInstanceName) {
    // The first player takes the plain name. A second one on another connection of the same
    // process gets that name with ".instance" and the process id added.
    EXPECT_EQ(mpris->serviceName(), "org.mpris.MediaPlayer2.velpa");
    EXPECT_TRUE(bus.connection().interface()->isServiceRegistered(kMprisServiceName).value());

    const QString second = QStringLiteral("velpa-second-player");
    {
        Mpris other(*Form1);
        ASSERT_TRUE(
            other.publish(QDBusConnection::connectToBus(QDBusConnection::SessionBus, second)));
        const QString instance =
            kMprisServiceName + ".instance" + QString::number(QApplication::applicationPid());
        EXPECT_EQ(other.serviceName(), instance);
        EXPECT_TRUE(bus.connection().interface()->isServiceRegistered(instance).value());
    }
    // The second connection is closed only after the player on it has been destroyed.
    QDBusConnection::disconnectFromBus(second);

    // Destroying the first player frees the well-known name.
    mpris.reset();
    EXPECT_FALSE(bus.connection().interface()->isServiceRegistered(kMprisServiceName).value())
        << "the name goes with the player";
}

TEST_F(MprisBus, WithoutABusNothingIsPublishedAndThePlayerWorksOn) {
    mpris.reset();
    Mpris offline(*Form1);
    // publish fails on a connection to a socket that does not exist, leaves the service name
    // empty, and the player still plays the first file.
    EXPECT_FALSE(offline.publish(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "velpa-none")));
    EXPECT_TRUE(offline.serviceName().isEmpty());
    QDBusConnection::disconnectFromBus("velpa-none");
    perform("bPause");
    EXPECT_EQ(engine().fileName(), songs[0]);
}

} // namespace
