// A stand-in for the desktop's idle inhibitors on a test's private session
// bus: the portal's org.freedesktop.portal.Inhibit (--portal) and the screen
// saver's org.freedesktop.ScreenSaver (--screensaver), either or both. It
// keeps the inhibitions it granted and what it was asked, and tells both over
// org.velpa.test.IdleService. Unlike a real desktop it does not drop an
// inhibition when its owner leaves the bus: a release has to be asked for.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {

// The one state the portal, the screen saver and the control object share. calls is every call in
// the order it came, as text that the tests compare word for word. active holds each inhibition
// still granted, keyed by the portal request's path or by the screen saver's cookie as a decimal
// string, with the caller's unique bus name as its value.
class Record {
public:
    QStringList calls;
    QMap<QString, QString> active; // handle or cookie -> who holds it
};

// A function-local static, so the three objects made separately in main all read and write the
// same record; it lasts until the process ends.
Record &record() {
    static Record r;
    return r;
}

// The object the portal hands back for one inhibition; a client lets the inhibition go by calling
// Close on it at its path.
class PortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    PortalRequest(QString path, QObject *parent) : QObject(parent), m_path(std::move(path)) {}

public slots:
    // Logs the call, drops the inhibition keyed by this object's path, and takes the object off
    // the bus so a later call finds nothing there. The object deletes itself only once control is
    // back in the event loop, because this slot is still running on it.
    void Close() {
        record().calls << QStringLiteral("portal Close");
        record().active.remove(m_path);
        QDBusConnection::sessionBus().unregisterObject(m_path);
        deleteLater();
    }

private:
    QString m_path;
};

class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public slots:
    // Logs the window id (an empty one as "-"), the flags and the options' reason, for example
    // "portal Inhibit - 8 <reason>". Each call gets a new request path with its own exported
    // Close, and the caller's unique name, read from the message through QDBusContext, is recorded
    // as the holder.
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options) {
        record().calls << QStringLiteral("portal Inhibit %1 %2 %3")
                              .arg(window.isEmpty() ? QStringLiteral("-") : window)
                              .arg(flags)
                              .arg(options.value(QStringLiteral("reason")).toString());
        // The pre-increment makes the first path end in /1. Paths are not reused within a run, so
        // closing an old request cannot remove a newer one.
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/fake/%1").arg(++m_serial);
        // Parented to the portal, so any request never closed is deleted along with the portal
        // when main returns.
        auto *request = new PortalRequest(path, this);
        QDBusConnection::sessionBus().registerObject(path, request,
                                                     QDBusConnection::ExportAllSlots);
        record().active.insert(path, message().service());
        return QDBusObjectPath(path);
    }

private:
    int m_serial = 0;
};

class ScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    // Cookies count up from 1 within a run, so 0 is never handed out. The log joins the
    // application and the reason with spaces, for example "screensaver Inhibit Velpa Player
    // <reason>".
    uint Inhibit(const QString &application, const QString &reason) {
        record().calls << QStringLiteral("screensaver Inhibit %1 %2").arg(application, reason);
        ++m_cookie;
        record().active.insert(QString::number(m_cookie), message().service());
        return m_cookie;
    }
    // A cookie that is not held, whether never granted or already released, changes nothing but is
    // logged under its own text, so a second release shows up in the call list.
    void UnInhibit(uint cookie) {
        const bool known = record().active.remove(QString::number(cookie)) > 0;
        record().calls << (known ? QStringLiteral("screensaver UnInhibit")
                                 : QStringLiteral("screensaver UnInhibit unknown cookie"));
    }

private:
    uint m_cookie = 0;
};

// The tests' view of the record, on its own interface at "/": Calls returns the log in order, and
// Active returns how many inhibitions anyone still holds.
class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velpa.test.IdleService")
public slots:
    QStringList Calls() const { return record().calls; }
    int Active() const { return int(record().active.size()); }
};

// Takes a well-known name without queueing and without letting another connection replace it. Any
// other outcome, a failed call included, counts as failure, and main then exits with 1.
bool take(const QString &name) {
    const auto reply = QDBusConnection::sessionBus().interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

} // namespace

// Each service is set up only when its flag is among the arguments. Every object is registered
// before its name is taken, so a client that sees the name can already call the object behind it.
// With no session bus the process says so on stderr and exits with 1.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("fake idle service: no session bus\n", stderr);
        return 1;
    }
    const QStringList args = app.arguments();
    Portal portal;
    ScreenSaver screenSaver;
    Control control;
    if (args.contains(QStringLiteral("--portal"))) {
        bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                           QDBusConnection::ExportAllSlots);
        if (!take(QStringLiteral("org.freedesktop.portal.Desktop")))
            return 1;
    }
    if (args.contains(QStringLiteral("--screensaver"))) {
        bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                           QDBusConnection::ExportAllSlots);
        if (!take(QStringLiteral("org.freedesktop.ScreenSaver")))
            return 1;
    }
    // Taken last: once it is there, the rest is.
    bus.registerObject(QStringLiteral("/"), &control, QDBusConnection::ExportAllSlots);
    if (!take(QStringLiteral("org.velpa.test.IdleService")))
        return 1;
    // Runs until the process is killed; nothing in it ends the loop.
    return app.exec();
}

#include "FakeIdleService.moc"
