// Holding off the screen saver while a video plays, against a fake portal and
// screen saver (FakeIdleService) on the test's private session bus.
#include "app/Application.h"
#include "app/IdleInhibitor.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/TestSupport.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString kFakeName = QStringLiteral("org.velpa.test.IdleService");
const QString kReasonText = QStringLiteral("Воспроизводится видео");

// Processes events until the condition holds, for up to ten seconds.
bool WaitUntil(const std::function<bool()> &done) {
    const QDeadlineTimer deadline(10'000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The main window over the fake engine, with a playlist of a film and a song.
class IdleInhibit : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    QProcess service;
    QString film, song;

    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: run the tests under dbus-run-session";
        film = TestDocuments() + "/Фильм.mp4";
        song = TestDocuments() + "/song.mp3";
        WriteBytes(film, "x");
        WriteBytes(song, "x");
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini",
                   (film + "\r\n" + song + "\r\n").toUtf8());
        engine.media[film] = {20'000'000, VideoSize{320, 240}, {}};
        engine.media[song] = {20'000'000, VideoSize{}, {}};
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
        // Steps are taken by the tests, not by the clock.
        Form1->Timer1->stop();
        Form1->Timer2->stop();
    }
    void TearDown() override {
        DestroyForms();
        if (service.state() != QProcess::NotRunning) {
            service.kill();
            service.waitForFinished();
        }
    }

    // Starts the fake desktop with the given services and waits until it is
    // on the bus.
    void startService(const QStringList &services) {
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(QStringLiteral(VELPA_FAKE_IDLE_SERVICE), services);
        ASSERT_TRUE(WaitUntil([] {
            return QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(kFakeName)
                .value();
        })) << "the fake service did not come up";
    }
    QVariant ask(const char *method) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kFakeName, "/", kFakeName, method), QDBus::Block, 5000);
        return reply.arguments().value(0);
    }
    QStringList calls() { return ask("Calls").toStringList(); }
    int active() { return ask("Active").toInt(); }
    // Waits until the fake holds as many inhibitions as the player has
    // asked for and kept.
    bool settlesAt(const IdleInhibitor &inhibitor, int held) {
        return WaitUntil([&] {
            return !inhibitor.waiting() && active() == held && int(inhibitor.holding()) == held;
        });
    }

    void perform(const QString &step) {
        if (step == "bPause")
            Form1->bPause->click();
        else if (step == "bNext")
            Form1->bNext->click();
        else if (step == "bPrevious")
            Form1->bPrevious->click();
        else if (step == "Space")
            Form1->FormKeyDown(Qt::Key_Space);
        else if (step == "End") { // the entry plays to its end and the checks see it
            engine.playToEnd();
            Form1->Timer1Timer();
            Form1->Timer2Timer();
        } else
            ADD_FAILURE() << "unknown step " << step.toStdString();
    }
};

struct Step {
    const char *step;
    bool held; // the screen may not go idle afterwards
};

TEST_F(IdleInhibit, HeldExactlyWhileAVideoPlays) {
    startService({"--portal", "--screensaver"});
    IdleInhibitor inhibitor(Form1->state(), engine, QDBusConnection::sessionBus());
    const Step steps[] = {
        {"bPause", true},    // the film starts
        {"bPause", false},   // paused
        {"bPause", true},    // resumed
        {"Space", false},    // paused by the key
        {"Space", true},     // and resumed
        {"bNext", false},    // the song: sound only
        {"Space", false},    // paused song
        {"bPrevious", true}, // the film again
        {"End", false},      // it ended and the song plays
        {"bPrevious", true}, // the film once more
        {"bNext", false},    // the song, the list's last entry
        {"End", false},      // the end of the list: stopped
        {"bPause", false},   // starts the song again
        {"bPrevious", true}, // and the film
    };
    for (const Step &s : steps) {
        perform(s.step);
        const auto where = [&] {
            return "after step " + std::to_string(&s - steps + 1) + ", " + s.step + "; calls:\n" +
                   calls().join('\n').toStdString();
        };
        EXPECT_EQ(inhibitor.videoPlaying(), s.held) << where();
        EXPECT_TRUE(settlesAt(inhibitor, s.held ? 1 : 0)) << where();
    }
    const QString inhibit = "portal Inhibit - 8 " + kReasonText;
    const QStringList oneRound{inhibit, "portal Close"};
    EXPECT_EQ(calls(), oneRound + oneRound + oneRound + oneRound + oneRound + QStringList{inhibit});
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(IdleInhibit, ReleasedAtTheEndEvenWhileTheAnswerIsAwaited) {
    startService({"--portal"});
    {
        IdleInhibitor inhibitor(Form1->state(), engine, QDBusConnection::sessionBus());
        perform("bPause");
        ASSERT_TRUE(settlesAt(inhibitor, 1));
    }
    EXPECT_EQ(active(), 0);
    {
        IdleInhibitor inhibitor(Form1->state(), engine, QDBusConnection::sessionBus());
        perform("Space");
        perform("Space"); // playing again: asked, and the answer not yet in
    }
    EXPECT_EQ(active(), 0);
    EXPECT_EQ(calls().filter("Close").size(), 2) << calls().join('\n').toStdString();
}

TEST_F(IdleInhibit, TheEndLetsGoAtOnceAndAsksForNothingMore) {
    // The program's end lets go as soon as the settings are written, before
    // the engine's teardown, which may hang; the window still mirrors the
    // state meanwhile, and nothing it does asks again.
    startService({"--portal"});
    IdleInhibitor inhibitor(Form1->state(), engine, QDBusConnection::sessionBus());
    perform("bPause");
    ASSERT_TRUE(settlesAt(inhibitor, 1));
    inhibitor.finish(std::chrono::milliseconds(2000));
    EXPECT_FALSE(inhibitor.holding());
    EXPECT_EQ(active(), 0) << "released before finish() returned";
    perform("bPause");
    perform("bPause"); // the film plays again
    QCoreApplication::processEvents();
    EXPECT_FALSE(inhibitor.waiting());
    EXPECT_FALSE(inhibitor.holding());
    EXPECT_EQ(calls(), (QStringList{"portal Inhibit - 8 " + kReasonText, "portal Close"}));
}

TEST_F(IdleInhibit, TheScreenSaverWhereThereIsNoPortal) {
    startService({"--screensaver"});
    IdleInhibitor inhibitor(Form1->state(), engine, QDBusConnection::sessionBus());
    for (const Step &s : {Step{"bPause", true}, Step{"bPause", false}, Step{"bPause", true}}) {
        perform(s.step);
        EXPECT_TRUE(settlesAt(inhibitor, s.held ? 1 : 0)) << "after " << s.step;
    }
    const QString inhibit = "screensaver Inhibit Velpa Player " + kReasonText;
    EXPECT_EQ(calls(), (QStringList{inhibit, "screensaver UnInhibit", inhibit}));
}

TEST_F(IdleInhibit, WithoutServiceOrBusTheFilmPlaysOnSilently) {
    for (const bool withBus : {true, false}) {
        SCOPED_TRACE(withBus ? "a bus without either service" : "no bus");
        const QDBusConnection bus = withBus ? QDBusConnection::sessionBus()
                                            : QDBusConnection(QStringLiteral("no such bus"));
        IdleInhibitor inhibitor(Form1->state(), engine, bus);
        perform("bPause");
        EXPECT_TRUE(inhibitor.videoPlaying());
        // Both services are asked and neither answers with more than an
        // error; nothing is held and nothing is shown.
        QCoreApplication::processEvents();
        EXPECT_TRUE(WaitUntil([&] { return !inhibitor.waiting(); }));
        EXPECT_FALSE(inhibitor.holding());
        EXPECT_EQ(engine.state(), MediaState::Playing);
        EXPECT_TRUE(dialogs.shown.isEmpty());
        perform("bPause");
    }
}

} // namespace
