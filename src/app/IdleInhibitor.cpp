#include "app/IdleInhibitor.h"

#include "engine/MediaEngine.h"
#include "playback/PlayerState.h"
#include "runtime/Responsive.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString kApplication = QStringLiteral("Velpa Player");
const QString kReason = QStringLiteral("Воспроизводится видео");

// How long an answer may take; the end of the program may wait for one.
constexpr int kAnswerTimeoutMs = 5000;
// How long the last release at the end may hold up the program's exit.
constexpr int kFinalReleaseTimeoutMs = 2000;

} // namespace

IdleInhibitor::IdleInhibitor(PlayerState &state, const MediaEngine &engine,
                             const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_engine(engine), m_bus(bus) {
    // Queued: a start changes the look and the caption before it plays, so
    // the engine is looked at once the handler has run to its end.
    connect(&state, &PlayerState::pauseButtonChanged, this, &IdleInhibitor::update,
            Qt::QueuedConnection);
    connect(&state, &PlayerState::mainCaptionChanged, this, &IdleInhibitor::update,
            Qt::QueuedConnection);
    connect(&state.bar, &PositionBar::changed, this, &IdleInhibitor::update, Qt::QueuedConnection);
    connect(&state.bar, &PositionBar::rangeChanged, this, &IdleInhibitor::update,
            Qt::QueuedConnection);
    update();
}

IdleInhibitor::~IdleInhibitor() {
    finish(std::chrono::milliseconds(kFinalReleaseTimeoutMs));
}

void IdleInhibitor::finish(std::chrono::milliseconds limit) {
    if (m_finished)
        return;
    m_finished = true;
    m_wanted = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (m_pending) {
        // Its answer may grant what has to be released now.
        QDBusPendingCallWatcher *pending = m_pending;
        pending->disconnect(this);
        pending->waitForFinished();
        answered(pending);
    }
    if (m_held != Held::Nothing) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // No time left: the release is still sent, without waiting.
        if (left.count() > 0)
            release(true, int(left.count()));
        else
            release(false);
    }
}

bool IdleInhibitor::videoPlaying() const {
    return m_engine.hasMedia() && m_engine.state() == MediaState::Playing &&
           m_engine.videoSize().hasVideo();
}

void IdleInhibitor::update() {
    if (m_finished)
        return;
    // Inside a command that keeps its windows alive the engine may be half
    // opened: it is looked at once the command is over.
    if (Responsive::Running()) {
        if (!m_updatePostponed) {
            m_updatePostponed = true;
            Responsive::WhenIdle([self = QPointer<IdleInhibitor>(this)] {
                if (self) {
                    self->m_updatePostponed = false;
                    self->update();
                }
            });
        }
        return;
    }
    const bool wanted = videoPlaying();
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    if (!wanted)
        m_gaveUp = false;
    settle();
}

void IdleInhibitor::settle() {
    if (m_pending || !m_bus.isConnected())
        return;
    if (m_wanted && m_held == Held::Nothing && !m_gaveUp) {
        if (m_portalFailed)
            ask(Held::ScreenSaver);
        else
            ask(Held::Portal);
    } else if (!m_wanted && m_held != Held::Nothing) {
        release(false);
    }
}

void IdleInhibitor::ask(Held by) {
    QDBusMessage call;
    if (by == Held::Portal) {
        call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInhibitInterface,
                                              QStringLiteral("Inhibit"));
        // No window identifier: the inhibition is the application's.
        call << QString() << kPortalInhibitIdle << QVariantMap{{QStringLiteral("reason"), kReason}};
    } else {
        call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                              kScreenSaverInterface, QStringLiteral("Inhibit"));
        call << kApplication << kReason;
    }
    m_pendingKind = by;
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAnswerTimeoutMs), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *watcher) {
                answered(watcher);
                settle();
            });
}

void IdleInhibitor::answered(QDBusPendingCallWatcher *watcher) {
    m_pending = nullptr;
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    const bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1;
    if (m_pendingKind == Held::Portal) {
        if (ok) {
            m_held = Held::Portal;
            m_request = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst());
        } else {
            // No portal, or one without an inhibiting back end: the screen
            // saver is the way on this desktop.
            m_portalFailed = true;
            if (m_wanted && m_bus.isConnected())
                ask(Held::ScreenSaver);
        }
    } else if (ok) {
        m_held = Held::ScreenSaver;
        m_cookie = reply.arguments().constFirst().toUInt();
    } else {
        // Neither is there: nothing more is asked until a video starts
        // playing again.
        m_gaveUp = true;
    }
}

void IdleInhibitor::release(bool wait, int timeoutMs) {
    QDBusMessage call;
    if (m_held == Held::Portal) {
        call = QDBusMessage::createMethodCall(kPortalService, m_request.path(),
                                              kPortalRequestInterface, QStringLiteral("Close"));
    } else {
        call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                              kScreenSaverInterface, QStringLiteral("UnInhibit"));
        call << m_cookie;
    }
    m_held = Held::Nothing;
    m_request = {};
    m_cookie = 0;
    if (wait)
        m_bus.call(call, QDBus::Block, timeoutMs);
    else
        m_bus.send(call);
}
