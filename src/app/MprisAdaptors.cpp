/*
 * Serves org.freedesktop.DBus.Properties for the MPRIS adaptors by hand. Get, GetAll and Set find
 * the adaptor by its "D-Bus Interface" class info and the property through Qt's meta-object, then
 * read or write that property on the adaptor, whose accessors hand over to Mpris. An empty
 * interface name searches every adaptor. Every refusal goes through refuse(), which sends an error
 * on the Mpris object's bus in place of the slot's own reply.
 */
#include "app/MprisAdaptors.h"

#include <QDBusMetaType>
#include <cmath>

namespace {

// Reads the name from the adaptor's Q_CLASSINFO, such as "org.mpris.MediaPlayer2.Player" for the
// player adaptor.
QString InterfaceName(const QDBusAbstractAdaptor *adaptor) {
    const QMetaObject *meta = adaptor->metaObject();
    return QString::fromLatin1(meta->classInfo(meta->indexOfClassInfo("D-Bus Interface")).value());
}

} // namespace

QDBusVariant MprisPropertiesAdaptor::Get(const QString &interface, const QString &name,
                                         const QDBusMessage &call) {
    const auto [adaptor, property] = find(call, interface, name);
    // find() has already answered the call with an error, so this empty variant is never sent.
    if (!adaptor)
        return {};
    return QDBusVariant(property.read(adaptor));
}

QVariantMap MprisPropertiesAdaptor::GetAll(const QString &interface, const QDBusMessage &call) {
    QVariantMap all;
    bool known = interface.isEmpty();
    for (QDBusAbstractAdaptor *adaptor : m_interfaces) {
        if (!interface.isEmpty() && interface != InterfaceName(adaptor))
            continue;
        known = true;
        const QMetaObject *meta = adaptor->metaObject();
        // Starting at propertyOffset skips inherited properties such as objectName, so only the
        // adaptor's own declared properties are listed.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.isReadable())
                all.insert(QString::fromLatin1(property.name()), property.read(adaptor));
        }
    }
    // When no adaptor matches, the map stays empty and the caller gets only the error sent by
    // refuse().
    if (!known)
        refuse(call, QDBusError::UnknownInterface,
               QStringLiteral("No interface %1 here").arg(interface));
    return all;
}

void MprisPropertiesAdaptor::Set(const QString &interface, const QString &name,
                                 const QDBusVariant &value, const QDBusMessage &call) {
    const auto [adaptor, property] = find(call, interface, name);
    if (!adaptor)
        return;
    if (!property.isWritable()) {
        refuse(call, QDBusError::PropertyReadOnly,
               QStringLiteral("Property %1 is read-only").arg(name));
        return;
    }
    const QVariant v = value.variant();
    // The type must match exactly. For example, an int32 sent for Volume is refused, and the
    // message names the signature "d".
    if (v.metaType() != property.metaType()) {
        refuse(call, QDBusError::InvalidArgs,
               QStringLiteral("Property %1 takes a value of type \"%2\"")
                   .arg(name,
                        QString::fromLatin1(QDBusMetaType::typeToSignature(property.metaType()))));
        return;
    }
    // NaN or infinity for Volume or Rate stops here, before it reaches Mpris.
    if (v.metaType() == QMetaType::fromType<double>() && !std::isfinite(v.toDouble())) {
        refuse(call, QDBusError::InvalidArgs,
               QStringLiteral("Property %1 takes a finite number").arg(name));
        return;
    }
    // "Track" passes this check, and the Mpris setter then leaves the loop state as it is.
    if (name == QLatin1String("LoopStatus") &&
        !QStringList{QStringLiteral("None"), QStringLiteral("Track"), QStringLiteral("Playlist")}
             .contains(v.toString())) {
        refuse(call, QDBusError::InvalidArgs,
               QStringLiteral("LoopStatus is \"None\", \"Track\" or \"Playlist\""));
        return;
    }
    property.write(adaptor, v);
}

MprisPropertiesAdaptor::Found MprisPropertiesAdaptor::find(const QDBusMessage &call,
                                                           const QString &interface,
                                                           const QString &property) {
    bool known = interface.isEmpty();
    for (QDBusAbstractAdaptor *adaptor : m_interfaces) {
        if (!interface.isEmpty() && interface != InterfaceName(adaptor))
            continue;
        known = true;
        const QMetaObject *meta = adaptor->metaObject();
        // indexOfProperty gives -1 for an unknown name, and an index below propertyOffset is
        // inherited. Both cases fall through to the next adaptor.
        const int index = meta->indexOfProperty(property.toUtf8().constData());
        if (index >= meta->propertyOffset())
            return {adaptor, meta->property(index)};
    }
    // A wrong interface gives UnknownInterface. A matching interface without the name gives
    // UnknownProperty.
    if (!known)
        refuse(call, QDBusError::UnknownInterface,
               QStringLiteral("No interface %1 here").arg(interface));
    else
        refuse(call, QDBusError::UnknownProperty,
               QStringLiteral("No property %1 here").arg(property));
    return {};
}

void MprisPropertiesAdaptor::refuse(const QDBusMessage &call, QDBusError::ErrorType error,
                                    const QString &text) {
    // A delayed reply stops QtDBus from sending the slot's return value, so the caller receives
    // only this error.
    call.setDelayedReply(true);
    m_mpris->connection().send(call.createErrorReply(error, text));
}
