#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

// One copy of the picture of the sound playing, for the desktop's media
// controls (MPRIS's art URL): a PNG file in the player's cache folder
// (StateFolder::CachePath()), mode 0600, written atomically and never
// through a link. Each picture gets a file of its own name, which replaces
// the one before (clients keep pictures by their URL); the last one goes
// when the object goes. The scaling, encoding and writing run on a thread of
// their own, one picture after the other.
class CoverFile : public QObject {
    Q_OBJECT
public:
    // The copy is held within kLongestSide pixels on its longer side.
    static constexpr int kLongestSide = 1024;

    explicit CoverFile(QObject *parent = nullptr);
    ~CoverFile() override;
    CoverFile(const CoverFile &) = delete;
    CoverFile &operator=(const CoverFile &) = delete;

    // Replaces the copy with this picture; a null one just removes it. The
    // URL is empty from now until the new copy is written.
    void show(const QImage &picture);
    // "file://" and the copy's path; empty while there is none.
    const QString &url() const { return m_url; }

signals:
    // The URL changed.
    void changed();

private:
    void setUrl(const QString &url);

    QThreadPool m_writer;
    quint64 m_serial = 0;
    QString m_url;
    // The writer thread's own: the file it last wrote, if it is still there.
    QString m_onDisk;
};
