// The controls under the hand: the bars under the mouse and the wheel, the
// double click on the video, mute, the speed keys, Enter and Delete in the
// playlist, the buttons' names as tooltips, and the tip kept within the
// window.
#include "app/Application.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/VideoMenuModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/MouseInput.h"
#include "support/PlayerFixture.h"
#include "support/TestSupport.h"
#include "ui/MainKeys.h"
#include "ui/SeekTip.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/VideoArea.h"
#include "ui/VideoMenu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr MediaTime Seconds(qint64 seconds) {
    return seconds * 10'000'000;
}

// --- without a window -------------------------------------------------------

TEST(SpeedSteps, GoThroughTheMenusSpeeds) {
    const struct {
        double from;
        int direction;
        std::optional<double> to;
    } cases[] = {
        {1.0, 1, 1.25},    {1.0, -1, 0.75}, {0.5, 1, 0.75},    {2.0, -1, 1.5},
        {0.5, -1, {}},     {2.0, 1, {}},    {1.1, 1, 1.25},    {1.1, -1, 1.0},
        {0.6, -1, 0.5},    {1.9, 1, 2.0},   {1.0004, 1, 1.25}, {0.9996, -1, 0.75},
        {1.004, -1, 0.75}, {1.01, -1, 1.0}, {1.0, 0, {}},      {std::nan(""), 1, {}},
        {0.1, -1, {}},     {0.1, 1, 0.5},   {9.0, -1, 2.0},    {9.0, 1, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NextSpeedStep(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

QWheelEvent WheelTurn(QPoint delta, bool inverted = false) {
    return QWheelEvent(QPointF(), QPointF(), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, inverted);
}

// Whole notches, summed over the events: a touchpad's small deltas add up, a
// turn the other way starts afresh, sideways to the right is forward.
TEST(WheelSteps, CountWholeNotches) {
    const struct {
        const char *what;
        QList<QPoint> deltas;
        QList<int> steps;
        bool inverted = false;
    } cases[] = {
        {"a notch up", {{0, 120}}, {1}},
        {"a notch down", {{0, -120}}, {-1}},
        {"two notches at once", {{0, 240}}, {2}},
        {"a touchpad", {{0, 30}, {0, 30}, {0, 30}, {0, 30}, {0, 30}}, {0, 0, 0, 1, 0}},
        {"back and forth", {{0, 90}, {0, -90}, {0, 90}}, {0, 0, 0}},
        {"sideways to the right", {{-120, 0}}, {1}},
        {"sideways to the left", {{120, 0}}, {-1}},
        {"natural scrolling", {{0, -120}}, {1}, true},
        {"a hostile delta", {{0, 2'000'000'000}}, {100}},
        {"nothing", {{0, 0}}, {0}},
    };
    for (const auto &c : cases) {
        WheelSteps wheel;
        QList<int> steps;
        for (QPoint d : c.deltas)
            steps << wheel.add(WheelTurn(d, c.inverted));
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}

class Mute : public PlayerFixture {
protected:
    QStringList notices;
    void SetUp() override {
        PlayerFixture::SetUp();
        QObject::connect(&state, &PlayerState::noticeRequested,
                         [this](const QString &text) { notices << text; });
    }
};

// The engine's switch: the volume stays 1 minus the bar, the switch holds
// from entry to entry, and any change of the bar unmutes.
TEST_F(Mute, HoldsAcrossEntriesAndAVolumeChangeUnmutes) {
    makeList("pp");
    state.setVolume(0.25f);
    player.ToggleMute();
    EXPECT_TRUE(engine.muted());
    state.list.selectRow(0);
    player.PlaySelectedRow();
    player.Next();
    EXPECT_EQ(openedRow(), 1);
    EXPECT_TRUE(engine.muted()) << "held across entries";
    EXPECT_FLOAT_EQ(engine.volume(), 0.75f) << "the volume stays as the bar says";
    EXPECT_FLOAT_EQ(state.volume(), 0.25f);

    state.setVolume(0.5f); // the bar, a key, the wheel, MPRIS alike
    EXPECT_FALSE(engine.muted());
    EXPECT_FLOAT_EQ(engine.volume(), 0.5f);
    state.setVolume(0.4f);
    player.ToggleMute();
    player.ToggleMute();
    EXPECT_FALSE(engine.muted());
    EXPECT_EQ(notices,
              QStringList({"Звук выключен", "Звук включён", "Звук выключен", "Звук включён"}));
}

// --- in the windows ---------------------------------------------------------

class Hand : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    OneFile files;
    QStringList rows;

    void SetUp() override {
        SetFileDialogs(&files);
        for (const char *name : {"One.mp3", "Two.mp3", "Three.mp3"}) {
            rows << TestDocuments() + "/" + name;
            WriteBytes(rows.last(), "x");
        }
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini",
                   (rows.join("\r\n") + "\r\n").toUtf8());
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
    }
    void TearDown() override {
        QToolTip::hideText();
        DestroyForms();
        SetFileDialogs(nullptr);
    }

    PositionBar &bar() { return Form1->state().bar; }

    // Sound of the given length opened as the page button opens it, playing
    // at `at`.
    void openSound(MediaTime length, MediaTime at = 0) {
        files.file = TestDocuments() + "/Sound.mp3";
        WriteBytes(files.file, "x");
        engine.media[files.file] = {length, {}, {}};
        Form1->bOpen->click();
        ASSERT_EQ(engine.fileName(), files.file);
        engine.advanceTo(at);
        Form1->Timer1Timer();
    }

    static void key(QWidget *target, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    bool autoRepeat = false) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &release);
    }

    static QPoint middle(const QWidget *w) { return w->rect().center(); }
};

// The 100 ms tick goes on setting the bar's value, which the end check and
// MPRIS read; the thumb under the hand stays until it is let go, and the
// release seeks once, to where it stands. Only held, it seeks nothing.
TEST_F(Hand, AThumbHeldThroughTicksSeeksOnceWhereItIsLetGo) {
    openSound(Seconds(150), Seconds(2));
    TrackBar *trackBar = Form1->TrackBar1;
    const int half = trackBar->width() / 2;
    const struct {
        const char *what;
        QList<int> path;
        bool seeks;
    } cases[] = {
        {"dragged to the middle", {half}, true},
        {"dragged away and back to where it was taken", {half, ThumbCentre(trackBar).x()}, true},
        {"only held", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        engine.seek(Seconds(2));
        Form1->Timer1Timer();
        const int taken = trackBar->sliderPosition();
        engine.calls.clear();
        int held = -1;
        DragThumb(trackBar, c.path, [&] {
            held = trackBar->sliderPosition();
            for (int tick = 1; tick <= 10; ++tick) {
                engine.advanceTo(Seconds(2 + tick));
                Form1->Timer1Timer();
                EXPECT_EQ(bar().value(), float(Seconds(2 + tick))) << "the tick sets the value";
                EXPECT_EQ(trackBar->sliderPosition(), held) << "the thumb stays in the hand";
            }
        });
        const QStringList seeks = engine.calls.filter("seek ");
        if (!c.seeks) {
            EXPECT_EQ(seeks, QStringList());
            EXPECT_NE(trackBar->sliderPosition(), taken) << "shows the tick's value again";
            continue;
        }
        ASSERT_EQ(seeks.size(), 1);
        const QPoint letGo(c.path.last(), ThumbCentre(trackBar).y());
        EXPECT_EQ(seeks[0].mid(5).toLongLong(),
                  MediaTime(std::nearbyint(double(trackBar->valueAt(letGo)))));
        EXPECT_EQ(trackBar->sliderPosition(), held);
    }
}

// A press away from the thumb puts it under the pointer: a click on the
// position bar seeks to the point the tip names; on the volume bar it sets
// the volume there at once.
TEST_F(Hand, AClickAwayFromTheThumbGoesToThePoint) {
    openSound(Seconds(150));
    for (TrackBar *b : {Form1->TrackBar1, Form1->VolumeBar}) {
        const int w = b->width();
        for (int x : {1, 5, w / 4, w / 2, 3 * w / 4, w - 2}) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2 of %3").arg(b->objectName()).arg(x).arg(w).toStdString());
            // The thumb first stands at the far end, away from the point.
            const bool leftHalf = x < w / 2;
            if (b == Form1->TrackBar1)
                bar().setValue(leftHalf ? bar().max() : 0.0f);
            else
                Form1->state().setVolume(leftHalf ? 0.0f : 1.0f); // drawn turned round
            const QPoint at(x, b->height() / 2);
            const float expected = b->valueAt(at);
            engine.calls.clear();
            Click(b, at);
            if (b == Form1->TrackBar1) {
                EXPECT_EQ(engine.calls.filter("seek "),
                          QStringList{"seek " + QString::number(
                                                    MediaTime(std::nearbyint(double(expected))))});
            } else {
                EXPECT_FLOAT_EQ(Form1->state().volume(), expected);
                EXPECT_FLOAT_EQ(engine.volume(), 1.0f - expected);
            }
        }
    }
}

// The wheel over the position bar steps as Left and Right, over the volume
// bar and the video as Up and Down; full screen alike.
TEST_F(Hand, TheWheelStepsAsTheArrowsDo) {
    openSound(Seconds(150), Seconds(60));
    QWidget *video = Form1->MediaPlayerControl1;
    const struct {
        QWidget *over;
        int notches;
        int seconds;
        int percent;
    } cases[] = {
        {Form1->TrackBar1, 1, 65, 50},
        {Form1->TrackBar1, -2, 50, 50},
        {Form1->VolumeBar, 1, 60, 55},
        {Form1->VolumeBar, -3, 60, 35},
        {video, 2, 60, 60},
        {Form1->Rectangle2, -1, 60, 45},
    };
    for (bool fullScreen : {false, true}) {
        if (fullScreen)
            Form1->enterFullScreen();
        for (const auto &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, %2 notches%3")
                             .arg(c.over->objectName())
                             .arg(c.notches)
                             .arg(fullScreen ? ", full screen" : "")
                             .toStdString());
            engine.seek(Seconds(60));
            Form1->Timer1Timer();
            Form1->state().setVolume(0.5f);
            Wheel(c.over, middle(c.over), QPoint(0, 120 * c.notches));
            EXPECT_EQ(engine.currentTime(), Seconds(c.seconds));
            EXPECT_EQ(VolumePercent(Form1->state().volume()), c.percent);
        }
    }
}

// The fourth switch: FullScreen tested as the tool bar's double click tests
// it, entered by the common sequence, left by F11's (the bars shown first,
// the sizeable frame). A single click does nothing.
TEST_F(Hand, ADoubleClickOnTheVideoSwitchesFullScreen) {
    QWidget *video = Form1->MediaPlayerControl1;
    Click(video, middle(video));
    EXPECT_FALSE(Form1->state().fullScreen());
    for (bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "from a maximized window" : "from a normal window");
        if (maximized)
            Form1->showMaximized();
        DoubleClick(video, middle(video));
        EXPECT_TRUE(Form1->state().fullScreen());
        EXPECT_TRUE(Form1->fullScreenSwitch());
        EXPECT_TRUE(Form1->hide->isActive());
        EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::None);
        Form1->hideTimer();
        ASSERT_FALSE(Form1->ToolBar1->isVisible());
        DoubleClick(video, middle(video));
        EXPECT_FALSE(Form1->state().fullScreen());
        EXPECT_FALSE(Form1->hide->isActive());
        EXPECT_TRUE(Form1->ToolBar1->isVisible());
        EXPECT_TRUE(Form1->Rectangle3->isVisible());
        EXPECT_EQ(Form1->borderStyle(), TForm1::BorderStyle::Sizeable);
        EXPECT_TRUE(Form1->windowStateNormal());
    }
}

// M mutes and unmutes, [ and ] step the speed, Backspace brings back 1, in a
// Latin layout and in the Russian one (Ь, Х, Ъ), wherever the focus is in
// the window; with a modifier, or held, they do nothing. The menu shows both.
TEST_F(Hand, TheLetterKeysInEitherLayout) {
    openSound(Seconds(150));
    const int softSign = 0x042C, ha = 0x0425, hardSign = 0x042A;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        double speed;
        bool muted;
    } cases[] = {
        {Qt::Key_BracketRight, Qt::NoModifier, false, 1.25, false},
        {hardSign, Qt::NoModifier, false, 1.5, false},
        {Qt::Key_BracketRight, Qt::NoModifier, true, 2.0, false},
        {hardSign, Qt::NoModifier, false, 2.0, false},
        {Qt::Key_Backspace, Qt::NoModifier, false, 1.0, false},
        {ha, Qt::NoModifier, false, 0.75, false},
        {Qt::Key_BracketLeft, Qt::NoModifier, false, 0.5, false},
        {Qt::Key_BracketLeft, Qt::NoModifier, false, 0.5, false},
        {Qt::Key_M, Qt::NoModifier, false, 0.5, true},
        {softSign, Qt::NoModifier, false, 0.5, false},
        {Qt::Key_M, Qt::NoModifier, true, 0.5, false},
        {Qt::Key_M, Qt::ControlModifier, false, 0.5, false},
        {Qt::Key_BracketRight, Qt::ShiftModifier, false, 0.5, false},
        {Qt::Key_Backspace, Qt::AltModifier, false, 0.5, false},
        {softSign, Qt::NoModifier, false, 0.5, true},
    };
    QWidget *focus[] = {Form1->bPause, Form1->VolumeBar, Form1->TrackBar1};
    int i = 0;
    for (const auto &c : cases) {
        QWidget *target = focus[i++ % 3];
        SCOPED_TRACE(QStringLiteral("key %1 on %2")
                         .arg(c.key, 0, 16)
                         .arg(target->objectName())
                         .toStdString());
        key(target, c.key, c.modifiers, c.autoRepeat);
        EXPECT_DOUBLE_EQ(engine.speed(), c.speed);
        EXPECT_EQ(engine.muted(), c.muted);
    }
    VideoMenu *menu = Form1->videoArea->menu();
    menu->refresh();
    EXPECT_TRUE(menu->muteAction->isChecked());
    EXPECT_EQ(menu->speedMenu->actions().constFirst()->isChecked(), true) << "0,5×";

    // Nothing loaded: no speed to step; mute still switches.
    engine.clear();
    key(Form1->bPause, Qt::Key_BracketRight);
    key(Form1->bPause, Qt::Key_M);
    EXPECT_DOUBLE_EQ(engine.speed(), 0.5);
    EXPECT_FALSE(engine.muted());
}

// Up at full volume leaves the bar where it is, and still unmutes.
TEST_F(Hand, AVolumeStepAtTheEndUnmutes) {
    Form1->state().setVolume(0.0f); // full volume
    Form1->keys->stepVolume(MainKeys::kVolumeStepPercent);
    EXPECT_FALSE(engine.muted());
    Form1->player().SetMuted(true);
    Form1->keys->stepVolume(MainKeys::kVolumeStepPercent);
    EXPECT_FALSE(engine.muted());
    EXPECT_FLOAT_EQ(Form1->state().volume(), 0.0f);
}

// In the list, Enter plays the selected row as a double click does and
// Delete asks as the delete button does; in the search box they type.
TEST_F(Hand, EnterAndDeleteInTheList) {
    Form2->show();
    PlaylistModel &list = Form2->state().list;
    QWidget *view = Form2->ListView;
    list.selectRow(-1);
    key(view, Qt::Key_Return);
    EXPECT_FALSE(engine.hasMedia()) << "no row selected: nothing";
    EXPECT_EQ(Form2->iiCheck->text(), "0") << "the current entry stays";

    list.selectRow(1);
    key(view, Qt::Key_Return);
    EXPECT_EQ(engine.fileName(), rows[1]);
    EXPECT_EQ(Form2->iiCheck->text(), "1");
    EXPECT_EQ(Form1->nextRL->text(), "1");

    list.selectRow(2);
    key(view, Qt::Key_Delete); // answered No
    EXPECT_EQ(list.count(), 3);
    dialogs.answers = {true};
    key(view, Qt::Key_Delete);
    EXPECT_EQ(dialogs.shown, QStringList({"confirm: Удалить ?", "confirm: Удалить ?"}));
    EXPECT_EQ(list.allEntries(), rows.mid(0, 2));
    EXPECT_EQ(Form2->iiCheck->text(), "1") << "as the delete button sets it";

    engine.calls.clear();
    list.selectRow(0);
    Form2->SearchBox1->setFocus();
    key(Form2->SearchBox1, Qt::Key_Return);
    key(Form2->SearchBox1, Qt::Key_Delete);
    EXPECT_EQ(engine.calls, QStringList());
    EXPECT_EQ(dialogs.shown.size(), 2);
}

// What a tooltip shows over each button, "" for none.
QString TipOver(QWidget *button) {
    // QToolTip::hideText() would let the last tip linger a while.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel"))
            w->hide();
    const QPoint at = button->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The icon buttons tell their names; their hints stay empty. The play button
// shows its hint only, as ever.
TEST_F(Hand, IconButtonsTellTheirNames) {
    EXPECT_EQ(TipOver(Form1->bPause), "");
    const std::pair<StyledButton *, const char *> named[] = {
        {Form1->bOpen, "Открыть файл"},   {Form1->bList, "Список воспроизведения"},
        {Form1->bPrevious, "Предыдущий"}, {Form1->bNext, "Следующий"},
        {Form1->bInfo, "Информация"},     {Form1->bExit, "Выход"},
        {Form2->bApp, "Добавить файлы"},  {Form2->bDel, "Удалить"},
        {Form2->bErase, "Очистить"},      {Form2->bExit, "Выход"},
    };
    Form2->show();
    for (const auto &[button, name] : named) {
        EXPECT_EQ(TipOver(button), QString::fromUtf8(name)) << name;
        EXPECT_EQ(button->hint(), "") << name;
    }
    EXPECT_EQ(TipOver(Form1->bURL), "") << "it shows its text";
    Form1->bPause->click(); // starts the current entry
    Form1->bPause->click(); // pauses: the hint
    EXPECT_EQ(Form1->bPause->hint(), "Пауза");
    EXPECT_EQ(TipOver(Form1->bPause), "Пауза");
}

// The tip stands within the window, in full screen the screen, centred on
// the pointer where there is room.
TEST_F(Hand, TheTipStaysWithinTheWindow) {
    openSound(Seconds(150));
    TrackBar *b = Form1->TrackBar1;
    SeekTip *tip = b->findChild<SeekTip *>();
    ASSERT_NE(tip, nullptr);
    for (bool fullScreen : {false, true}) {
        if (fullScreen)
            Form1->enterFullScreen();
        QCoreApplication::processEvents();
        // The window, as much of it as the screen shows.
        const QRect window(Form1->mapToGlobal(QPoint(0, 0)), Form1->size());
        const QRect area = window.intersected(fullScreen ? Form1->screen()->geometry()
                                                         : Form1->screen()->availableGeometry());
        for (int x : {0, 1, 20, b->width() / 2, b->width() - 20, b->width() - 1}) {
            SCOPED_TRACE(QStringLiteral("x %1%2")
                             .arg(x)
                             .arg(fullScreen ? ", full screen" : "")
                             .toStdString());
            const QPointF at(x, b->height() / 2);
            QEnterEvent enter(at, at, b->mapToGlobal(at));
            QApplication::sendEvent(b, &enter);
            SendMouse(b, QEvent::MouseMove, at.toPoint(), Qt::NoButton, Qt::NoButton);
            ASSERT_TRUE(tip->isVisible());
            const QRect placed = tip->geometry();
            EXPECT_TRUE(area.contains(placed)) << placed.x() << " " << placed.right();
            const int pointer = b->mapToGlobal(at.toPoint()).x();
            const bool room = pointer - placed.width() / 2 >= area.left() &&
                              pointer + placed.width() / 2 <= area.right();
            if (room) {
                EXPECT_LE(std::abs(placed.center().x() - pointer), 1);
            }
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(b, &leave);
        }
    }
}

} // namespace
