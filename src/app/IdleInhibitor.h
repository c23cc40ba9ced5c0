#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <chrono>

class MediaEngine;
class PlayerState;
class QDBusPendingCallWatcher;

// The desktop's portal and its older screen-saver interface, as the
// inhibitor calls them.
inline const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kPortalInhibitInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
inline const QString kPortalRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
inline const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
inline const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// The portal's flag for "the session must not go idle" (screen saver, blank
// screen, idle lock).
inline constexpr uint kPortalInhibitIdle = 8;

// Keeps the screen from blanking and locking while a video plays: not while
// it is paused or stopped, not without media, and not for sound alone. It
// asks the desktop's portal (org.freedesktop.portal.Inhibit) and, where the
// portal is missing or cannot inhibit, the screen saver
// (org.freedesktop.ScreenSaver); it lets go again as soon as the video no
// longer plays and at the latest when destroyed. The calls never wait on the
// GUI thread, except the last release at the end. Without a bus or without
// either service the player simply goes without it, silently.
//
// The engine reports no changes of its own; the inhibitor looks again
// whenever the shared state changes, once the handler that changed it has
// run: the play/pause button, the caption (a new entry), and the position
// bar, which the clock moves while media play and which stops when they stop.
class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    IdleInhibitor(PlayerState &state, const MediaEngine &engine, const QDBusConnection &bus,
                  QObject *parent = nullptr);
    ~IdleInhibitor() override;

    IdleInhibitor(const IdleInhibitor &) = delete;
    IdleInhibitor &operator=(const IdleInhibitor &) = delete;

    // Whether a video is playing now, which is when the idle must be held off.
    bool videoPlaying() const;
    // True while an inhibition is granted and not yet released.
    bool holding() const { return m_held != Held::Nothing; }
    // True while an answer of the bus is awaited.
    bool waiting() const { return m_pending != nullptr; }

    // Compares what is wanted with what is held and asks the bus for the
    // difference.
    void update();

    // The program's end: lets go of what is held, waiting at most `limit`
    // for the bus (an answer still awaited included), and asks for nothing
    // from then on.
    void finish(std::chrono::milliseconds limit);

private:
    enum class Held { Nothing, Portal, ScreenSaver };

    // Asks for what is wanted, or lets go of what is no longer wanted,
    // unless an answer is still awaited.
    void settle();
    void ask(Held by);
    void answered(QDBusPendingCallWatcher *watcher);
    void release(bool wait, int timeoutMs = -1);

    const MediaEngine &m_engine;
    QDBusConnection m_bus;
    bool m_wanted = false;
    bool m_updatePostponed = false; // a look put off until a command is over
    // A request is on its way; its answer decides what is held.
    QDBusPendingCallWatcher *m_pending = nullptr;
    Held m_pendingKind = Held::Nothing;
    Held m_held = Held::Nothing;
    QDBusObjectPath m_request; // the portal's handle of the inhibition
    uint m_cookie = 0;         // the screen saver's
    // The portal answered with an error once: this desktop has none that
    // inhibits, and the screen saver is asked straight away from then on.
    bool m_portalFailed = false;
    // Neither service answered: asked again only once the video has stopped
    // and plays anew.
    bool m_gaveUp = false;
    bool m_finished = false; // the program is ending
};
