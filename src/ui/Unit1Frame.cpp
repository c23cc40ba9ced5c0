// The main window's frame: where it stands, its kind (sizeable, fixed or
// none), maximize and full screen with the bars that hide by themselves.
#include "playback/PlayerState.h"
#include "ui/Unit1.h"

#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>

void TForm1::moveFrame(int left, int top) {
    m_place.asked(QPoint(left, top));
    if (left == x() && top == y())
        return; // the same place is no move
    m_centring = false;
    move(left, top);
    // Before the window manager has framed the window Qt knows no frame and
    // would place the client area there; the frame position goes to the
    // window manager as such.
    if (QWindow *window = windowHandle(); window && !window->isExposed())
        window->setFramePosition(QPoint(left, top));
}

void TForm1::centreOnWorkArea() {
    m_centring = true;
    centreFrame();
}

void TForm1::centreFrame() {
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize frame = frameGeometry().size();
        move(area.x() + (area.width() - frame.width()) / 2,
             area.y() + (area.height() - frame.height()) / 2);
        m_place.asked(pos());
    }
}

bool TForm1::windowStateNormal() const {
    return !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

void TForm1::setWindowStateNormal() {
    // Leaving the platform's full screen already brought the window back.
    if (!m_fullScreenSwitch)
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

void TForm1::setWindowStateMaximized() {
    // While the platform's full screen is on, the window is already as large
    // as the screen; the state is kept for leaving it.
    if (!m_fullScreenSwitch)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void TForm1::setBorderStyle(BorderStyle style) {
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    applyFrame();
}

void TForm1::applyFrame() {
    // A fixed frame holds the window at its present size; the sizeable one
    // brings back the minimum.
    if (m_borderStyle == BorderStyle::Single) {
        // The size the window has as a normal window: the window manager may
        // not yet have answered the way back from full screen, and a
        // maximized window goes back to its normal size.
        QSize fixed = size();
        if (m_restoreSize.isValid())
            fixed = m_restoreSize;
        else if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            fixed = normalGeometry().size();
        fixed = fixed.expandedTo(QSize(kMinClientWidth, kMinClientHeight));
        // Fixed while the window manager still holds the window in full
        // screen, the frame would keep it from bringing the window's place
        // back: the frame is fixed once the window has its size again.
        if (m_restoreSize.isValid() && size() != fixed) {
            m_fixOnceRestored = fixed;
            QTimer::singleShot(1000, this, [this] { fixRestoredFrame(); });
        } else {
            m_fixOnceRestored = QSize();
            setFixedSize(fixed);
        }
    } else {
        m_fixOnceRestored = QSize();
        setMinimumSize(kMinClientWidth, kMinClientHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // In the platform's full screen the window manager already drops the
    // frame; changing the flags there would re-create the native window and
    // can lose the window manager's answer to the full-screen request.
    const bool frameless = m_borderStyle == BorderStyle::None && !m_fullScreenSwitch;
    if (bool(windowFlags() & Qt::FramelessWindowHint) != frameless) {
        const bool shown = isVisible();
        setWindowFlag(Qt::FramelessWindowHint, frameless);
        if (shown)
            show(); // a change of flags hides a top-level window
    }
}

void TForm1::fixRestoredFrame() {
    if (m_fixOnceRestored.isValid() && m_borderStyle == BorderStyle::Single)
        setFixedSize(std::exchange(m_fixOnceRestored, QSize()));
}

void TForm1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The compositor's answers to a full-screen switch come as resizes; the
    // whole window is painted once more after each, so that no control keeps
    // what the surface held before (under weston the tool bar was seen to stay
    // black, only the controls that repaint by themselves coming back).
    if (m_switchedAt.isValid() && !m_switchedAt.hasExpired(kSwitchSettleMs))
        QTimer::singleShot(0, this, [this] { update(); });
    if (m_fixOnceRestored.isValid() && size() == m_fixOnceRestored)
        fixRestoredFrame();
}

void TForm1::rememberForFullScreen() {
    m_switchedAt.start();
    m_savedBorder = m_borderStyle;
    m_savedMaximized = windowState() & Qt::WindowMaximized;
    m_savedSize = windowStateNormal() ? size() : QSize();
    m_fullScreenSwitch = true;
    m_restoreSize = QSize();
    m_borderStyle = BorderStyle::None;
    applyFrame();
}

void TForm1::setFullScreenSwitch(bool on) {
    if (on == m_fullScreenSwitch)
        return;
    if (on) {
        rememberForFullScreen();
        setWindowState(windowState() | Qt::WindowFullScreen);
        return;
    }
    m_switchedAt.start();
    m_fullScreenSwitch = false;
    // The window manager brings the place and size back itself; the size is
    // kept for a fixed frame set before it has answered. Setting the
    // geometry here as well would race its answer and leave a request that
    // moves the window at the user's next resize.
    m_restoreSize = m_savedSize;
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    m_borderStyle = m_savedBorder;
    applyFrame();
    if (m_savedMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Told by the window system, not by the program's own switch.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous())
        followWindowManager();
}

void TForm1::followWindowManager() {
    // The window manager switched full screen by itself (a key or a menu of
    // its own, a pager): the program follows, so that what it counts is what
    // the window shows and F11, Esc and the double click go on working.
    const bool full = windowState() & Qt::WindowFullScreen;
    if (full == m_fullScreenSwitch)
        return;
    if (full) {
        // As the enter sequence, the window being already full screen.
        hide->start();
        rememberForFullScreen(); // the window manager brings the size back itself
        m_state.setFullScreen(true);
        return;
    }
    // As leaving by F11, the window being already back: the frame it had.
    setBarsVisible(true);
    hide->stop();
    m_switchedAt.start();
    m_fullScreenSwitch = false;
    m_state.setFullScreen(false);
    m_restoreSize = m_savedSize;
    m_borderStyle = m_savedBorder;
    applyFrame();
    m_restoreSize = QSize();
}

void TForm1::setBarsVisible(bool visible) {
    ToolBar1->setVisible(visible);
    Rectangle3->setVisible(visible);
}

void TForm1::enterFullScreen() {
    hide->start();
    setFullScreenSwitch(true);
    m_state.setFullScreen(true);
    setWindowStateMaximized();
    setBorderStyle(BorderStyle::None);
}

void TForm1::leaveFullScreenByF11() {
    setBarsVisible(true);
    leaveFullScreenByDblClick();
}

void TForm1::leaveFullScreenByDblClick() {
    hide->stop();
    setFullScreenSwitch(false);
    m_state.setFullScreen(false);
    setWindowStateNormal();
    setBorderStyle(BorderStyle::Sizeable);
    m_restoreSize = QSize(); // only this way back uses it
}

void TForm1::leaveFullScreenByEsc() {
    setBarsVisible(true);
    hide->stop();
    setFullScreenSwitch(false);
    m_state.setFullScreen(false);
    // The frame first, then the normal state: a maximized window returns to
    // its normal place and size, held there by the fixed frame. The window
    // manager is told the place too: a frame fixed before it has answered
    // keeps it from bringing the place back by itself.
    const bool maximized = windowState() & Qt::WindowMaximized;
    const QRect normal = normalGeometry();
    setBorderStyle(BorderStyle::Single);
    setWindowStateNormal();
    if (maximized && normal.isValid())
        setGeometry(normal);
    m_restoreSize = QSize();
}

void TForm1::ToolBar1DblClick() {
    if (m_fullScreenSwitch)
        leaveFullScreenByDblClick();
    else
        enterFullScreen();
}

void TForm1::hideTimer() {
    setBarsVisible(false);
}

void TForm1::FormMouseMove(QPoint pos) {
    // Only the bare band around Panel1 counts: over the video, the strip or
    // the tool bar the window itself is not under the pointer.
    if (!Panel1->geometry().contains(pos))
        setBarsVisible(true);
}

void TForm1::mouseMoveEvent(QMouseEvent *event) {
    FormMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}
