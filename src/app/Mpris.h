#pragma once

#include "app/CoverFile.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class FrontEnd;
class Player;
class PlayerState;

inline const QString kMprisServiceName = QStringLiteral("org.mpris.MediaPlayer2.velpa");
inline const QString kMprisObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kMprisRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kMprisPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The desktop entry's name, without ".desktop".
inline const QString kDesktopEntryName = QStringLiteral("velpa-player");

// The player as an MPRIS 2 media player on the session bus, which is how media
// keys, the desktop's media controls and applets reach it. Every method runs
// the command of the button it stands for, through the same error report, so
// the bus adds no rules of its own. While a message box or a file dialog is
// open the windows take no clicks, and the bus's calls are dropped likewise.
class Mpris : public QObject {
    Q_OBJECT
public:
    explicit Mpris(FrontEnd &front, QObject *parent = nullptr);
    ~Mpris() override;

    // Exports the object and takes the well-known name; a second player takes
    // the name with ".instance<pid>" after it, as the MPRIS rules ask. Returns
    // false, with nothing left on the bus, when the bus is not there.
    bool publish(const QDBusConnection &bus);
    // The name taken; empty until published.
    const QString &serviceName() const { return m_service; }
    // The bus it is published on.
    const QDBusConnection &connection() const { return m_bus; }

    // org.mpris.MediaPlayer2
    void raise();
    void quit();

    // org.mpris.MediaPlayer2.Player
    void playPause();
    void play();
    void pause();
    void stop();
    void next();
    void previous();
    // Answers at once; the open follows from the event loop.
    void openUri(const QString &uri);

    // "Playing", "Paused" or "Stopped", as the play/pause button shows it.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    // The playback speed, as the menu on the video sets it (0.5 to 2); a
    // rate of 0 pauses.
    double rate() const;
    void setRate(double rate);
    bool canGoNext() const;
    qlonglong position() const; // microseconds
    // Loaded media with a length; a live stream has none to seek in.
    bool canSeek() const;
    // Both move the position bar as the user does, so its change handler
    // seeks: by an offset, held within the media; to a place in the track
    // named, ignored for another track or a place outside it.
    void seek(qlonglong offset);
    void setPosition(const QString &trackId, qlonglong position);
    // The repeat switch as "Playlist" or "None"; the player repeats no
    // single track, so "Track" is refused and changes nothing.
    QString loopStatus() const;
    void setLoopStatus(const QString &status);
    bool shuffle() const;
    void setShuffle(bool on);

signals:
    // The position jumped (a seek from the bus or in the window).
    void seeked(qlonglong position);

private:
    Player &player() const;
    PlayerState &state() const;
    bool blocked() const;
    // A call that comes while a command runs (the bus is served while the
    // windows are kept alive) is carried out once that command is over, with
    // its arguments copied into `again`. True when it was put off. Quit is
    // never put off: it cuts the command short, as the window's close does.
    bool postponed(std::function<void()> again);
    void openNow(const QString &uri);
    QString trackId() const;
    void moveBar(double position); // media time units
    // Tells the bus which properties changed since it was last told.
    void refresh();
    // Sound whose picture the engine has: its copy for the art URL.
    void updateCover();

    FrontEnd &m_front;
    QDBusConnection m_bus{QString()};
    QString m_service;
    quint64 m_track = 0;
    QString m_sentStatus;
    QVariantMap m_sentMetadata;
    double m_sentVolume = -1;
    double m_sentRate = 1.0;
    bool m_sentCanGoNext = false;
    bool m_sentCanSeek = false;
    QString m_sentLoopStatus;
    bool m_sentShuffle = false;
    CoverFile m_cover;
    qint64 m_coverKey = 0; // the picture copied (QImage::cacheKey), 0 for none
};
