#include "app/Application.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/MouseInput.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class MainWindow : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    OneFile files;
    QString song;

    void SetUp() override {
        SetFileDialogs(&files);
        song = TestDocuments() + "/Song.mp3";
        WriteBytes(song, "x");
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini", (song + "\r\n").toUtf8());
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
    }
    void TearDown() override {
        DestroyForms();
        SetFileDialogs(nullptr);
    }
    static void key(QWidget *target, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? " " : "");
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, k == Qt::Key_Space ? " " : "");
        QApplication::sendEvent(target, &release);
    }
    // A command key, as the window's shortcut fires it.
    static void command(const QKeySequence &keys) {
        int found = 0;
        for (QShortcut *s : Form1->findChildren<QShortcut *>()) {
            if (s->key() == keys) {
                ++found;
                emit s->activated();
            }
        }
        EXPECT_EQ(found, 1) << keys.toString().toStdString();
    }
};

TEST_F(MainWindow, PlayButtonStartsTheRestoredEntryAndShowsIt) {
    Form1->bPause->click();
    EXPECT_EQ(engine.fileName(), song);
    EXPECT_EQ(Form1->windowTitle(), "Велпа.Плеер : Song");
    EXPECT_EQ(Form2->windowTitle(), "Список воспроизведения. Играет 1 трек из 1");
    EXPECT_EQ(Form1->bPause->styleLookup(), "pausetoolbuttonbordered");

    engine.advanceTo(12'340'000);
    Form1->Timer1Timer();
    EXPECT_EQ(Form1->cTime->text(), "00:00:01");
    EXPECT_FALSE(Form1->bNext->isEnabled()) << "the only row is the last one";
    EXPECT_GT(Form1->TrackBar1->value(), 0);
    EXPECT_EQ(QApplication::focusWidget() == Form1->bPause || !Form1->isActiveWindow(), true);

    Form1->bPause->click();
    EXPECT_EQ(engine.state(), MediaState::Stopped);
    EXPECT_EQ(Form1->bPause->styleLookup(), "playtoolbuttonbordered");
    EXPECT_EQ(Form1->bPause->toolTip(), "Пауза");
}

TEST_F(MainWindow, SpaceTogglesOnceWhereverTheFocusIs) {
    Form1->bPause->click();
    for (QWidget *focus :
         {static_cast<QWidget *>(Form1->bPause), static_cast<QWidget *>(Form1->VolumeBar),
          static_cast<QWidget *>(Form1->bNext)}) {
        key(focus, Qt::Key_Space);
        EXPECT_EQ(engine.state(), MediaState::Stopped) << focus->objectName().toStdString();
        key(focus, Qt::Key_Space);
        EXPECT_EQ(engine.state(), MediaState::Playing) << focus->objectName().toStdString();
    }
    EXPECT_EQ(engine.calls.filter("open").size(), 1) << "Space never starts an entry";
}

TEST_F(MainWindow, OpenFileAndTheBars) {
    files.file = TestDocuments() + "/Clip.mp4";
    engine.media[files.file] = {20'000'000, {320, 240}, {}};
    Form1->bOpen->click();
    EXPECT_EQ(engine.fileName(), files.file);
    EXPECT_EQ(Form1->windowTitle(), "Велпа.Плеер : Clip (320x240px) Длительность 00:00:02");
    EXPECT_EQ(Form1->height(), 366) << "a small video leaves the window at its minimum";

    // The user lets go of the position thumb half way: a seek.
    engine.calls.clear();
    emit Form1->TrackBar1->userChanged(10'000'000.0f);
    EXPECT_EQ(engine.calls, QStringList{"seek 10000000"});

    // The volume bar: the player's volume is 1 minus its value.
    emit Form1->VolumeBar->userChanged(0.25f);
    EXPECT_FLOAT_EQ(engine.volume(), 0.75f);
    EXPECT_FLOAT_EQ(Form1->state().volume(), 0.25f);
}

// The volume follows the thumb while it is dragged; the position bar seeks
// only when the thumb is let go.
TEST_F(MainWindow, TheVolumeFollowsADragAndThePositionWaitsForTheRelease) {
    files.file = TestDocuments() + "/Clip.mp4";
    engine.media[files.file] = {20'000'000, {320, 240}, {}};
    Form1->bOpen->click();

    Form1->state().setVolume(0.5f);
    float duringDrag = -1.0f;
    DragThumb(Form1->VolumeBar, {2}, [&] { duringDrag = Form1->state().volume(); });
    EXPECT_GT(duringDrag, 0.9f) << "the left end, drawn inverted, is silence";
    EXPECT_FLOAT_EQ(engine.volume(), 1.0f - Form1->state().volume());

    engine.calls.clear();
    QStringList seeksDuringDrag;
    DragThumb(Form1->TrackBar1, {Form1->TrackBar1->width() / 2},
              [&] { seeksDuringDrag = engine.calls; });
    EXPECT_EQ(seeksDuringDrag, QStringList());
    ASSERT_EQ(engine.calls.size(), 1);
    EXPECT_TRUE(engine.calls[0].startsWith("seek ")) << engine.calls[0].toStdString();
}

// A double click of the left button where the list shows a row or below the
// last row, as the mouse gives it: press, release, double click, release.
void DoubleClickList(QPoint at) {
    QWidget *viewport = Form2->ListView->viewport();
    const QPointF global = viewport->mapToGlobal(QPointF(at));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, QPointF(at), global, Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
}

TEST_F(MainWindow, DoubleClickOnARowPlaysIt) {
    Form2->show();
    DoubleClickList(Form2->ListView->visualRect(Form2->state().list.index(0)).center());
    EXPECT_EQ(engine.fileName(), song);
    EXPECT_EQ(Form2->iiCheck->text(), "0");
    EXPECT_EQ(Form1->nextRL->text(), "0");
}

TEST_F(MainWindow, DoubleClickBelowTheRowsPlaysTheSelectedRow) {
    Form2->show();
    Form2->state().list.selectRow(0);
    const QRect last =
        Form2->ListView->visualRect(Form2->state().list.index(Form2->state().list.count() - 1));
    DoubleClickList(QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(engine.fileName(), song);
    EXPECT_EQ(Form2->iiCheck->text(), "0");
}

TEST_F(MainWindow, AnOpenErrorIsReportedAndTheProgramGoesOn) {
    engine.media[song].error = "Cannot play \"" + song + "\". Unrecognized file format";
    engine.calls.clear();
    Form1->bPause->click();
    EXPECT_EQ(dialogs.shown, QStringList{"report: " + engine.media[song].error});
    EXPECT_EQ(engine.calls, QStringList({"stop", "clear", "open " + song}));
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(MainWindow, PageKeysPressRewindAndForwardAndADisabledButtonStaysInert) {
    const QString second = TestDocuments() + "/Second.mp3";
    WriteBytes(second, "x");
    Form1->state().list.setEntries({song, second}, TextEncoding::Plain);
    Form1->bPause->click();
    ASSERT_EQ(engine.fileName(), song);

    command(QKeySequence(Qt::Key_PageDown));
    EXPECT_EQ(engine.fileName(), second);
    Form1->Timer1Timer(); // the last row without repeat: forward is disabled
    ASSERT_FALSE(Form1->bNext->isEnabled());
    engine.calls.clear();
    command(QKeySequence(Qt::Key_PageDown));
    EXPECT_EQ(engine.calls, QStringList()) << "a disabled button does nothing";
    command(QKeySequence(Qt::Key_PageUp));
    EXPECT_EQ(engine.fileName(), song);
}

TEST_F(MainWindow, CtrlOAndCtrlUOpenAFileAndTheLinkWindow) {
    files.file = TestDocuments() + "/Clip.mp4";
    command(QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(engine.fileName(), files.file);
    command(QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->windowTitle(), "Открыть ссылку");
}

TEST_F(MainWindow, LeftAndRightSeekFiveSecondsThroughThePositionBar) {
    command(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(Form1->state().bar.value(), 0.0f) << "nothing loaded: the bar stays";
    files.file = TestDocuments() + "/Clip.mp4";
    engine.media[files.file] = {200'000'000, {320, 240}, {}}; // 20 s
    Form1->bOpen->click();
    struct Case {
        MediaTime at;
        Qt::Key key;
        QStringList seeks;
    } cases[] = {
        {100'000'000, Qt::Key_Right, {"seek 150000000"}},
        {100'000'000, Qt::Key_Left, {"seek 50000000"}},
        {30'000'000, Qt::Key_Left, {"seek 0"}},           // not before the start
        {0, Qt::Key_Left, {}},                            // already there: no move
        {180'000'000, Qt::Key_Right, {"seek 200000000"}}, // up to the end
    };
    for (const Case &c : cases) {
        engine.advanceTo(c.at);
        Form1->Timer1Timer();
        engine.calls.clear();
        command(QKeySequence(c.key));
        EXPECT_EQ(engine.calls, c.seeks) << c.at;
    }
    // The end reached by the key is an end as a drag there is one.
    EXPECT_TRUE(Form1->state().bar.atEnd());
}

TEST_F(MainWindow, UpAndDownStepTheVolumeByWholePercents) {
    // The volume bar holds 1 minus the volume.
    struct Case {
        float bar;
        Qt::Key key;
        float after;
    } cases[] = {
        {0.5f, Qt::Key_Up, 0.45f},   {0.5f, Qt::Key_Down, 0.55f}, {0.333f, Qt::Key_Up, 0.28f},
        {0.02f, Qt::Key_Up, 0.0f},   {0.0f, Qt::Key_Up, 0.0f},    {1.0f, Qt::Key_Down, 1.0f},
        {0.97f, Qt::Key_Down, 1.0f},
    };
    for (const Case &c : cases) {
        Form1->state().setVolume(c.bar);
        command(QKeySequence(c.key));
        EXPECT_FLOAT_EQ(Form1->state().volume(), c.after) << c.bar << " " << c.key;
        EXPECT_FLOAT_EQ(engine.volume(), 1.0f - c.after);
    }
}

// What the application delivers while it runs: paint events per widget and
// timer events per timer, from the moment it is made.
class Deliveries : public QObject {
public:
    Deliveries() { qApp->installEventFilter(this); }
    ~Deliveries() override { qApp->removeEventFilter(this); }
    QStringList painted, timers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QString name = watched->objectName().isEmpty()
                                 ? QString::fromLatin1(watched->metaObject()->className())
                                 : watched->objectName();
        if (event->type() == QEvent::Paint)
            painted << name;
        else if (event->type() == QEvent::Timer)
            timers << name;
        return false;
    }
};

// Whatever an update asked for is painted now: the window asks for its
// picture a few milliseconds after the update.
void PaintPending() {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 25) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

// The tick sets the bar, the clock, the Next button and the focus as ever;
// where none of them changed it paints nothing: paused, stopped at the end
// of the list, a stream that stands still while playing, a control reached
// with Tab, and no entry at all.
TEST_F(MainWindow, ATickThatChangesNothingPaintsNothing) {
    files.file = TestDocuments() + "/Clip.mp4";
    engine.media[files.file] = {600'000'000, {320, 240}, {}};
    const struct {
        const char *what;
        std::function<void()> arrange;
    } cases[] = {
        {"nothing loaded", [] {}},
        {"paused",
         [&] {
             Form1->bOpen->click();
             engine.advanceTo(123'400'000);
             Form1->Timer1Timer();
             Form1->bPause->click();
             ASSERT_EQ(engine.state(), MediaState::Stopped);
         }},
        {"playing, the position standing still",
         [&] {
             Form1->bOpen->click();
             engine.advanceTo(61'000'000);
         }},
        {"paused, the volume bar reached with Tab",
         [&] {
             Form1->bOpen->click();
             Form1->bPause->click();
             Form1->activateWindow();
             Form1->VolumeBar->setFocus(Qt::TabFocusReason);
         }},
        {"stopped at the end of the list",
         [&] {
             Form1->bOpen->click();
             engine.playToEnd();
             Form1->Timer1Timer();
             Form1->Timer2Timer();
             ASSERT_EQ(Form1->cTime->text(), "00:00:00");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        Form1->Timer1Timer();
        PaintPending();
        const QString clock = Form1->cTime->text();
        const float value = Form1->state().bar.value();
        QWidget *focus = QApplication::focusWidget();
        Deliveries deliveries;
        for (int tick = 0; tick < 10; ++tick) {
            Form1->Timer1Timer();
            PaintPending();
        }
        EXPECT_EQ(deliveries.painted, QStringList());
        EXPECT_EQ(Form1->cTime->text(), clock);
        EXPECT_EQ(Form1->state().bar.value(), value) << "the tick still sets the bar";
        EXPECT_EQ(QApplication::focusWidget(), focus);
    }

    // A change is still shown: the next second on the clock.
    Form1->bOpen->click();
    engine.advanceTo(10'000'000);
    Form1->Timer1Timer();
    PaintPending();
    Deliveries deliveries;
    engine.advanceTo(20'000'000);
    Form1->Timer1Timer();
    PaintPending();
    EXPECT_EQ(Form1->cTime->text(), "00:00:02");
    EXPECT_TRUE(deliveries.painted.contains("cTime")) << deliveries.painted.join(' ').toStdString();
}

// While a long film plays, the bar's value changes at many ticks where its
// thumb stays on the same pixel: the bar is painted when the thumb moves,
// and then only.
TEST_F(MainWindow, WhilePlayingTheBarIsPaintedWhenItsThumbMoves) {
    constexpr MediaTime second = 10'000'000;
    files.file = TestDocuments() + "/Film.mp4";
    engine.media[files.file] = {10 * 3600 * second, {320, 240}, {}};
    Form1->bOpen->click();
    engine.advanceTo(1000 * second);
    Form1->Timer1Timer();
    PaintPending();
    TrackBar *bar = Form1->TrackBar1;
    int steps = 0, moves = 0;
    for (int tick = 1; tick <= 41; ++tick) {
        const QPoint thumb = ThumbCentre(bar);
        const int step = bar->value();
        Deliveries deliveries;
        // Half a second a tick, and at the end an hour at once.
        engine.advanceTo(tick <= 40 ? 1000 * second + tick * second / 2 : 5000 * second);
        Form1->Timer1Timer();
        PaintPending();
        const bool moved = ThumbCentre(bar) != thumb;
        steps += bar->value() != step;
        moves += moved;
        EXPECT_EQ(deliveries.painted.contains(bar->objectName()), moved) << "tick " << tick;
        EXPECT_EQ(Form1->state().bar.value(), float(engine.currentTime()));
    }
    EXPECT_GT(steps, moves) << "some of the bar's steps leave the thumb where it is";
    EXPECT_GE(moves, 1);
}

// Paused, the event loop wakes for the main window's own timers alone: the
// 100 ms tick and the end check every 3 s (the bars' auto-hide only in full
// screen). Nothing else is polled.
TEST_F(MainWindow, PausedOnlyTheWindowsOwnTimersRun) {
    files.file = TestDocuments() + "/Clip.mp4";
    engine.media[files.file] = {600'000'000, {320, 240}, {}};
    Form1->bOpen->click();
    engine.advanceTo(50'000'000);
    Form1->bPause->click();
    ASSERT_EQ(engine.state(), MediaState::Stopped);
    Form1->Timer1Timer(); // the focus back on the play button, the Next button set
    PaintPending();

    QEventLoop loop;
    QTimer end;
    end.setObjectName(QStringLiteral("end of the wait"));
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    Deliveries deliveries;
    end.start(3300);
    loop.exec();

    QStringList others = deliveries.timers;
    others.removeAll(QStringLiteral("Timer1"));
    others.removeAll(QStringLiteral("Timer2"));
    others.removeAll(end.objectName());
    EXPECT_EQ(others, QStringList());
    EXPECT_GE(deliveries.timers.count(QStringLiteral("Timer1")), 20);
    EXPECT_EQ(deliveries.timers.count(QStringLiteral("Timer2")), 1);
    EXPECT_EQ(deliveries.painted, QStringList());
}

} // namespace
