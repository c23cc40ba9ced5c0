/*
 * Helpers for the platform's window handling: Wayland detection, frame repainting on focus changes
 * under Wayland, Motif hints on X11, frame margins, a check that a title bar would lie on a
 * screen, and FirstCentring. FirstCentring, parented to its window, centres the window over an
 * area with a guessed frame. If the window is not yet exposed, it watches the native window. On
 * the first exposure it centres again when the real frame size differs, then deletes itself. A
 * Hide before that also ends it, leaving the place as it was.
 */
#include "ui/WindowPlace.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {
bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

// False only for platform names starting with "wayland"; X11 and others count as telling
// positions.
bool WindowSystemTellsPositions() {
    return !OnWayland();
}

void RepaintFramesOnFocusChange() {
    if (!OnWayland())
        return;
    // Updates each top-level widget whose native window is the given one; a null window, the first
    // previous one or one cleared by QPointer, repaints nothing.
    auto repaint = [](QWindow *window) {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (window && widget->windowHandle() == window)
                widget->update();
    };
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp,
                     [repaint, last = QPointer<QWindow>()](QWindow *now) mutable {
                         // The window that lost focus and the one that gained it are repainted;
                         // last carries the previous window between signals.
                         repaint(last);
                         repaint(now);
                         last = now;
                     });
}

void AskForNoTitleBarButtons(QWidget &window) {
    // Only the X11 platform has these hints; elsewhere the call does nothing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    // A round trip to the server; the reply is heap-allocated and freed with std::free below.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    if (!atom)
        return;
    // Flags: the functions and the decorations are given. Functions: moving
    // only. Decorations: the border and the title.
    enum : uint32_t { kFunctions = 1, kDecorations = 2, kMove = 4, kBorder = 2, kTitle = 8 };
    // The last two words, input mode and status, stay zero.
    const uint32_t hints[5] = {kFunctions | kDecorations, kMove, kBorder | kTitle, 0, 0};
    // Replace mode overwrites any earlier hints; the atom also serves as the property type, with
    // five 32-bit items.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), atom->atom,
                        atom->atom, 32, 5, hints);
    std::free(atom);
    // Sends the request at once rather than leaving it buffered.
    xcb_flush(connection);
}

QMargins FrameMargins(const QWidget &window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    // E.g. frame left 100 and client left 105 give 5; frame top 70 and client top 100 give a
    // 30-pixel title bar.
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

bool TitleBarOnAScreen(const QWidget &window, QPoint place, const QMargins &frame) {
    // Without known positions there is nothing to check, so the place is accepted.
    if (!WindowSystemTellsPositions())
        return true;
    // A window manager that has framed nothing yet tells no frame: a title
    // bar as high as the style draws one stands in.
    const int title = std::max(frame.top(), window.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect bar(place, QSize(window.width() + frame.left() + frame.right(), title));
    const QList<QScreen *> screens = QGuiApplication::screens();
    // With no screens known, the place is accepted.
    return screens.isEmpty() ||
           std::any_of(screens.cbegin(), screens.cend(),
                       [&bar](const QScreen *s) { return s->geometry().intersects(bar); });
}

FirstCentring::FirstCentring(QWidget &window, std::function<QRect()> area,
                             std::function<void(QPoint)> placed)
    : QObject(&window), m_window(window), m_area(std::move(area)), m_placed(std::move(placed)) {}

void FirstCentring::place(const QMargins &guess) {
    // E.g. 610×97 with guessed margins (1, 30, 1, 1) is centred as 612×128.
    centre(m_window.size().grownBy(guess));
    // An already exposed window keeps this first centring and is not watched.
    if (QWindow *handle = m_window.windowHandle(); handle && !handle->isExposed())
        handle->installEventFilter(this);
}

bool FirstCentring::eventFilter(QObject *watched, QEvent *event) {
    QWindow *handle = m_window.windowHandle();
    if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
        handle->removeEventFilter(this);
        const QSize frame = m_window.frameGeometry().size();
        // Centres again only when the real frame differs from the size last used.
        if (frame != m_frame)
            centre(frame);
        deleteLater(); // placed for good
    } else if (watched == handle && event->type() == QEvent::Hide) {
        // Hidden before it was framed: a later showing keeps its place.
        handle->removeEventFilter(this);
        deleteLater();
    }
    // Never consumes the event; the window still gets its Expose and Hide.
    return QObject::eventFilter(watched, event);
}

void FirstCentring::centre(QSize frame) {
    m_frame = frame;
    const QRect area = m_area();
    // E.g. an area of (0, 0, 1920, 1080) and a 612×128 frame give (654, 476).
    const QPoint place(area.x() + (area.width() - frame.width()) / 2,
                       area.y() + (area.height() - frame.height()) / 2);
    m_window.move(place);
    // Before the window manager has framed the window Qt would place the
    // bare window there; the frame position goes to the window manager as
    // such.
    if (QWindow *handle = m_window.windowHandle(); handle && !handle->isExposed())
        handle->setFramePosition(place);
    // Reports each place, both the first and any correction after exposure.
    m_placed(place);
}
