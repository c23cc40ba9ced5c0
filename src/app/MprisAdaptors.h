#pragma once

// The MPRIS 2 interfaces as QtDBus adaptors of an Mpris object: each property
// and method hands over to Mpris, which holds the rules.
#include "app/Mpris.h"
#include "engine/MediaTypes.h"
#include "playlist/MediaFormats.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QMetaProperty>
#include <QStringList>
#include <QVariantMap>
#include <utility>

// The root interface: the application as a whole.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ uriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
    explicit MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Velpa Player"); }
    QString desktopEntry() const { return kDesktopEntryName; }
    QStringList uriSchemes() const { return {QStringLiteral("file"), QStringLiteral("http")}; }
    // The types the desktop entry names: those of the media formats.
    QStringList mimeTypes() const { return MediaMimeTypes(); }

public slots:
    void Raise() { m_mpris->raise(); }
    void Quit() { m_mpris->quit(); }

private:
    Mpris *m_mpris;
};

// The player interface: the play/pause, next and previous buttons and the
// volume bar.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

    QString playbackStatus() const { return m_mpris->playbackStatus(); }
    // The speed the engine plays at; a client that interpolates the
    // position needs it.
    double rate() const { return m_mpris->rate(); }
    void setRate(double rate) { m_mpris->setRate(rate); }
    double minimumRate() const { return kSlowestSpeed; }
    double maximumRate() const { return kFastestSpeed; }
    QVariantMap metadata() const { return m_mpris->metadata(); }
    double volume() const { return m_mpris->volume(); }
    void setVolume(double volume) { m_mpris->setVolume(volume); }
    qlonglong position() const { return m_mpris->position(); }
    bool canGoNext() const { return m_mpris->canGoNext(); }
    bool canSeek() const { return m_mpris->canSeek(); }
    QString loopStatus() const { return m_mpris->loopStatus(); }
    void setLoopStatus(const QString &status) { m_mpris->setLoopStatus(status); }
    bool shuffle() const { return m_mpris->shuffle(); }
    void setShuffle(bool on) { m_mpris->setShuffle(on); }
    bool yes() const { return true; }

public slots:
    void PlayPause() { m_mpris->playPause(); }
    void Play() { m_mpris->play(); }
    void Pause() { m_mpris->pause(); }
    void Stop() { m_mpris->stop(); }
    void Next() { m_mpris->next(); }
    void Previous() { m_mpris->previous(); }
    void OpenUri(const QString &uri) { m_mpris->openUri(uri); }
    void Seek(qlonglong offset) { m_mpris->seek(offset); }
    void SetPosition(const QDBusObjectPath &track, qlonglong position) {
        m_mpris->setPosition(track.path(), position);
    }

signals:
    void Seeked(qlonglong position);

private:
    Mpris *m_mpris;
};

// org.freedesktop.DBus.Properties for the two interfaces above. QtDBus's own
// converts a value of another type where it can (a string or a number to
// the shuffle switch) and lets no setter refuse a value; here a value must
// have the property's own type, be a finite number and, for LoopStatus, be
// one of the statuses MPRIS names, or the caller gets InvalidArgs and
// nothing changes.
class MprisPropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // QtDBus describes the standard interface itself.
    Q_CLASSINFO("D-Bus Introspection", "<!-- org.freedesktop.DBus.Properties: standard -->")
public:
    MprisPropertiesAdaptor(Mpris *mpris, QList<QDBusAbstractAdaptor *> interfaces)
        : QDBusAbstractAdaptor(mpris), m_mpris(mpris), m_interfaces(std::move(interfaces)) {}

public slots:
    QDBusVariant Get(const QString &interface, const QString &name, const QDBusMessage &call);
    QVariantMap GetAll(const QString &interface, const QDBusMessage &call);
    void Set(const QString &interface, const QString &name, const QDBusVariant &value,
             const QDBusMessage &call);

private:
    struct Found {
        QDBusAbstractAdaptor *adaptor = nullptr;
        QMetaProperty property;
    };
    // The property asked for; with an error sent when there is none.
    Found find(const QDBusMessage &call, const QString &interface, const QString &property);
    // Answers the call with an error in place of the slot's return value.
    void refuse(const QDBusMessage &call, QDBusError::ErrorType error, const QString &text);

    Mpris *m_mpris;
    QList<QDBusAbstractAdaptor *> m_interfaces;
};
