/*
 * Gives tests a second client of the session bus, on a connection of its own name, so calls reach
 * the player over the bus as they would from another process. Every call goes to the MPRIS service
 * name and object path. Property reads, writes and GetAll go through
 * org.freedesktop.DBus.Properties and unwrap the variants that interface packs values in.
 * ChangeRecorder listens on such a connection for PropertiesChanged and Seeked, keeps each
 * announcement of the player interface in the order it arrived, and lets a test wait for one or
 * read the newest value of a property.
 */
#include "desktop/MprisClient.h"

#include "app/Mpris.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QDeadlineTimer>

namespace {

// One fixed name: the constructor opens the connection under it, connection() finds it by it, and
// the destructor closes it by it.
const QString kClientName = QStringLiteral("velpa-test-client");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

// The returned connection is dropped here; Qt keeps it under the name until disconnectFromBus.
MprisClient::MprisClient() {
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientName);
}

MprisClient::~MprisClient() {
    QDBusConnection::disconnectFromBus(kClientName);
}

// A handle looked up by name on each call; every handle refers to the one connection the
// constructor opened.
QDBusConnection MprisClient::connection() const {
    return QDBusConnection(kClientName);
}

// Waits up to 5000 ms for the answer. On an error or a timeout the returned message is an
// ErrorMessage, and callers tell the cases apart by its type.
QDBusMessage MprisClient::call(const QString &interface, const QString &method,
                               const QVariantList &arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kMprisServiceName, kMprisObjectPath, interface, method);
    message.setArguments(arguments);
    // BlockWithGui keeps this thread's events going, so the player answers.
    return connection().call(message, QDBus::BlockWithGui, 5000);
}

QVariant MprisClient::property(const QString &name, const QString &interface) {
    const QDBusMessage reply =
        call(kProperties, QStringLiteral("Get"),
             {interface.isEmpty() ? kMprisPlayerInterface : interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// GetAll answers with a{sv}, which arrives as a QDBusArgument; qdbus_cast demarshals it into a
// map, and an error gives an empty map.
QVariantMap MprisClient::allProperties(const QString &interface) {
    const QDBusMessage reply = call(kProperties, QStringLiteral("GetAll"), {interface});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

// Always on the player interface; true exactly when setPropertyError returns an empty string.
bool MprisClient::setProperty(const QString &name, const QVariant &value) {
    return setPropertyError(name, value).isEmpty();
}

QString MprisClient::setPropertyError(const QString &name, const QVariant &value,
                                      const QString &interface) {
    const QDBusMessage reply = call(kProperties, QStringLiteral("Set"),
                                    {interface.isEmpty() ? kMprisPlayerInterface : interface, name,
                                     QVariant::fromValue(QDBusVariant(value))});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    return reply.errorName().isEmpty() ? QStringLiteral("no answer") : reply.errorName();
}

// Metadata is a map inside a variant: property() unwraps the variant, and a second qdbus_cast
// turns the QDBusArgument that is left into a map. A failed read gives an empty map.
QVariantMap MprisClient::metadata() {
    return qdbus_cast<QVariantMap>(property(QStringLiteral("Metadata")));
}

// An empty service matches these signals from any sender at that path. The SLOT strings have to
// match the slots' argument types exactly, or no signal is delivered.
ChangeRecorder::ChangeRecorder(QDBusConnection connection) {
    connection.connect(QString(), kMprisObjectPath, kProperties,
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    connection.connect(QString(), kMprisObjectPath, kMprisPlayerInterface, QStringLiteral("Seeked"),
                       this, SLOT(seeked(qlonglong)));
}

// Stored as a one-entry change named "Seeked", so waitFor and last treat it like any other
// property.
void ChangeRecorder::seeked(qlonglong position) {
    m_changes << QVariantMap{{QStringLiteral("Seeked"), position}};
}

// Changes of other interfaces are dropped; invalidated names carry no value and are not kept.
void ChangeRecorder::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                       const QStringList &) {
    if (interface == kMprisPlayerInterface)
        m_changes << changed;
}

// Looks through every change kept since construction, so an announcement that came in before this
// call also counts. With no value given (an invalid QVariant), any announcement of the property
// matches. Between passes it runs the event loop for up to 50 ms, which is what delivers the
// signals.
bool ChangeRecorder::waitFor(const QString &property, const QVariant &value) {
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        for (const QVariantMap &change : m_changes) {
            if (change.contains(property) && (!value.isValid() || change.value(property) == value))
                return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

// Searched from the newest change backwards, so after Volume 0.5 and then 0.25 it returns 0.25. An
// invalid QVariant means the property was never announced.
QVariant ChangeRecorder::last(const QString &property) const {
    for (auto it = m_changes.crbegin(); it != m_changes.crend(); ++it) {
        if (it->contains(property))
            return it->value(property);
    }
    return {};
}
