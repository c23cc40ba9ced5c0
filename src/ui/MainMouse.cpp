/*
 * Turns pointer input on the main window into player commands. The bars' wheel steps become
 * MainKeys seeks and volume steps, so `m_form.keys` must exist by the time one arrives. One event
 * filter sits on the video area and on each of its descendants: wheel turns there step the volume,
 * a left double click switches full screen, and enters and moves show the pointer. A single-shot
 * timer, restarted by each move while in full screen, hides the pointer by giving every watched
 * widget a blank cursor. `m_pointerHidden` is shared by all these paths, so a widget watched later
 * follows the current state.
 */
#include "ui/MainMouse.h"

#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "ui/MainKeys.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"
#include "ui/VideoArea.h"
#include "ui/VideoMenu.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <utility>

MainMouse::MainMouse(TForm1 &form, Player &player)
    : QObject(&form), m_form(form), m_player(player), m_video(form.Rectangle2) {
    connect(form.TrackBar1, &TrackBar::wheelStepped, this,
            [this](int steps) { m_form.keys->seekBy(steps * MainKeys::kSeekStepSeconds); });
    connect(form.VolumeBar, &TrackBar::wheelStepped, this,
            [this](int steps) { m_form.keys->stepVolume(steps * MainKeys::kVolumeStepPercent); });

    // The video and its present descendants are watched here; ones added later arrive through
    // ChildAdded.
    watch(m_video);
    m_pointerTimer.setSingleShot(true);
    m_pointerTimer.setInterval(kPointerHideMs);
    connect(&m_pointerTimer, &QTimer::timeout, this, &MainMouse::hidePointer);
    // Any switch shows the pointer; the hide countdown runs only while full screen is on.
    connect(&player.state(), &PlayerState::fullScreenChanged, this, [this](bool on) {
        showPointer();
        if (on)
            m_pointerTimer.start();
        else
            m_pointerTimer.stop();
    });
    // A menu keeps the pointer.
    connect(form.videoArea->menu(), &QMenu::aboutToShow, this, &MainMouse::showPointer);

    // The play button's tooltip is its hint; the other icon buttons tell
    // their names.
    for (StyledButton *b :
         {form.bOpen, form.bList, form.bPrevious, form.bNext, form.bInfo, form.bExit})
        b->setNameTip(true);
}

// The recursion over direct children reaches every present descendant. Each watched widget then
// also reports its own ChildAdded events.
void MainMouse::watch(QWidget *widget) {
    widget->installEventFilter(this);
    // Moves without a button reach a widget only while it tracks the mouse.
    widget->setMouseTracking(true);
    // A widget that appears while the pointer is hidden gets the blank cursor too, so the pointer
    // does not show over it.
    if (m_pointerHidden)
        widget->setCursor(Qt::BlankCursor);
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        watch(child);
}

bool MainMouse::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // A view put into the video area, watched once it is whole: a child
        // may be added from its own constructor.
        QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
        QPointer<QObject> parent = watched;
        // Deferred to the next pass of the event loop. The QPointer copies turn into null if the
        // child or the parent is deleted meanwhile. The parent check skips a child that was moved
        // elsewhere.
        QTimer::singleShot(0, this, [this, child, parent] {
            auto *widget = qobject_cast<QWidget *>(child.data());
            if (widget && parent && widget->parent() == parent.data() && !widget->isWindow())
                watch(widget);
        });
        break;
    }
    case QEvent::Enter:
    case QEvent::MouseMove:
        pointerMoved();
        break;
    // Only leaving the video itself stops the countdown; leaving a child of it does not.
    case QEvent::Leave:
        if (watched == m_video)
            m_pointerTimer.stop();
        break;
    // The wheel over the video is always consumed. Only a nonzero step count changes the volume: 2
    // steps call stepVolume(10).
    case QEvent::Wheel:
        if (const int steps = m_videoWheel.add(*static_cast<QWheelEvent *>(event)))
            m_form.keys->stepVolume(steps * MainKeys::kVolumeStepPercent);
        return true;
    case QEvent::MouseButtonDblClick:
        // Only a left double click is taken; any other button passes on.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            RunHandler([this] { VideoDblClick(); });
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void MainMouse::VideoDblClick() {
    if (m_form.fullScreenSwitch())
        m_form.leaveFullScreenByF11();
    else
        m_form.enterFullScreen();
}

void MainMouse::pointerMoved() {
    showPointer();
    if (m_player.state().fullScreen())
        m_pointerTimer.start();
}

void MainMouse::showPointer() {
    // std::exchange clears the flag and returns its old value, so when the pointer already shows,
    // a move costs nothing.
    if (!std::exchange(m_pointerHidden, false))
        return;
    m_video->unsetCursor();
    for (QWidget *w : m_video->findChildren<QWidget *>())
        w->unsetCursor();
}

void MainMouse::hidePointer() {
    if (!m_player.state().fullScreen() || m_pointerHidden)
        return;
    // Not while a menu is open; the bars and the tip have cursors of their
    // own, which the video's does not touch.
    if (QApplication::activePopupWidget()) {
        m_pointerTimer.start();
        return;
    }
    m_pointerHidden = true;
    m_video->setCursor(Qt::BlankCursor);
    // Each descendant is set explicitly, since one with a cursor of its own would keep showing a
    // pointer.
    for (QWidget *w : m_video->findChildren<QWidget *>())
        w->setCursor(Qt::BlankCursor);
}
