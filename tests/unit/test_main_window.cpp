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
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionSlider>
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

} // namespace
