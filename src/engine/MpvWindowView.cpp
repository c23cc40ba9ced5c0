#include "engine/MpvWindowView.h"

#include "runtime/Errors.h"
#include "runtime/Responsive.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

MpvWindowView::MpvWindowView(MpvEngine &engine, QWidget *parent)
    : QWidget(parent), m_engine(&engine) {
    // A window of our own inside the main window, and only that one: native
    // ancestors would give every panel an X window.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    engine.attachView(this);
}

MpvWindowView::~MpvWindowView() {
    // Usually done already: the native window goes before the widget.
    releaseWindow();
    if (m_engine)
        m_engine->detachView(this);
}

bool MpvWindowView::isSupported() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace {

// What the X server and the machine offer for OpenGL, asked of the X server
// and the file system only: loading an OpenGL driver to ask it would cost
// the start-up tens of milliseconds and the process the driver's memory.
// Xvfb, VNC servers and remote displays render nothing directly (no DRI3 or
// DRI2); OpenGL there is Mesa's software renderer.
MpvWindowView::Graphics MachineGraphics() {
    MpvWindowView::Graphics graphics;
    // Mesa's switches that force its software renderer.
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    const QByteArray gallium = qgetenv("GALLIUM_DRIVER");
    graphics.softwareForced = (!forced.isEmpty() && forced != "0" && forced != "false") ||
                              gallium == "llvmpipe" || gallium == "softpipe" || gallium == "swr";
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return graphics;
    for (const char *name : {"DRI3", "DRI2"}) {
        const xcb_query_extension_cookie_t cookie =
            xcb_query_extension(connection, uint16_t(std::strlen(name)), name);
        if (xcb_query_extension_reply_t *reply =
                xcb_query_extension_reply(connection, cookie, nullptr)) {
            graphics.directRendering = graphics.directRendering || reply->present;
            std::free(reply);
        }
    }
    const QDir dri(QStringLiteral("/dev/dri"));
    for (const QString &node : dri.entryList({QStringLiteral("renderD*")}, QDir::System))
        if (access(QFile::encodeName(dri.filePath(node)).constData(), R_OK | W_OK) == 0)
            graphics.renderNode = true;
    return graphics;
}

} // namespace

// mpv's OpenGL output refuses a software renderer and falls back to the next
// output, but Mesa 25's failed attempt can break the process's own X
// connection, and mpv's OpenGL on a software renderer shows a black or broken
// picture now and then (both on Debian 13). Where OpenGL would run on the
// processor, XVideo or plain X11 drawing cost less: no shaders run on the
// processor and the picture is scaled once, straight into the window. There
// is no graphics card to decode on either, and asking for one (VA-API,
// VDPAU) only costs the start time.
MpvWindowView::VideoChoice MpvWindowView::chooseVideo(const Graphics &graphics) {
    if (graphics.directRendering && graphics.renderNode && !graphics.softwareForced)
        return {"gpu,xv,x11", "auto-safe"};
    return {"xv,x11", "no"};
}

MpvWindowView::VideoChoice MpvWindowView::videoChoice() {
    static const VideoChoice choice = chooseVideo(MachineGraphics());
    return choice;
}

void MpvWindowView::paintEvent(QPaintEvent *) {
    // The black under mpv's window, and all there is without video: the X
    // server keeps our drawing off mpv's child window.
    QPainter(this).fillRect(rect(), Qt::black);
    // The engine waits until the window's first picture is on the screen:
    // loading libmpv and starting its core would hold the picture back.
    // Never inside a command that keeps its windows alive: after it.
    if (!m_window)
        QTimer::singleShot(0, this, [this] {
            Responsive::WhenIdle([view = QPointer<MpvWindowView>(this)] {
                if (view)
                    view->ensureRenderContext();
            });
        });
}

void MpvWindowView::ensureRenderContext() {
    if (m_window || !m_engine)
        return;
    m_window = winId();
    // Our native window can go while the widget stays: closing the main
    // window destroys its native window and those inside it. The engine has
    // to let go of mpv's window before that.
    m_windowHandle = windowHandle();
    if (m_windowHandle)
        m_windowHandle->installEventFilter(this);
    try {
        m_engine->handle();
        m_rendering = true;
    } catch (const AppError &) {
        // No engine, no video; the engine reports why when asked to play.
    }
    m_engine->viewInitialized(m_rendering);
}

bool MpvWindowView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_windowHandle && event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        releaseWindow();
    return QWidget::eventFilter(watched, event);
}

void MpvWindowView::releaseWindow() {
    if (!m_window)
        return;
    if (m_windowHandle)
        m_windowHandle->removeEventFilter(this);
    m_windowHandle = nullptr;
    // A new native window for the view, once painted, starts the engine
    // again.
    if (m_engine)
        m_engine->viewWindowGoing(this);
    m_window = 0;
    m_rendering = false;
}
