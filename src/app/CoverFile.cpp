/*
 * Keeps a PNG copy of a picture in the cache folder and publishes its file URL. show() bumps a
 * serial, clears the URL and queues a job on the one-thread pool. The job removes the previous
 * file, then scales, encodes and writes the new one. It posts the URL back to the object's thread,
 * where only the newest serial is taken.
 */
#include "app/CoverFile.h"

#include "runtime/StateFolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QUrl>

CoverFile::CoverFile(QObject *parent) : QObject(parent) {
    // One thread: the jobs run in order, and m_onDisk is never touched by two at once.
    m_writer.setMaxThreadCount(1);
}

CoverFile::~CoverFile() {
    // Queued jobs are dropped and the running one is awaited, so m_onDisk is settled before the
    // file is removed.
    m_writer.clear();
    m_writer.waitForDone();
    if (!m_onDisk.isEmpty())
        StateFolder::Folder(StateFolder::CachePath()).remove(m_onDisk);
}

void CoverFile::setUrl(const QString &url) {
    if (url == m_url)
        return;
    m_url = url;
    emit changed();
}

void CoverFile::show(const QImage &picture) {
    const quint64 serial = ++m_serial;
    setUrl({});
    const QString name =
        QStringLiteral("cover-%1-%2.png").arg(QCoreApplication::applicationPid()).arg(serial);
    m_writer.start([this, picture, serial, name] {
        const StateFolder::Folder folder(StateFolder::CachePath(), !picture.isNull());
        if (!m_onDisk.isEmpty()) {
            folder.remove(m_onDisk);
            m_onDisk.clear();
        }
        if (picture.isNull())
            return;
        // A 2048×1024 picture becomes 1024×512; one of 800×600 is kept as it is.
        const QImage copy = picture.width() > kLongestSide || picture.height() > kLongestSide
                                ? picture.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation)
                                : picture;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!copy.save(&buffer, "PNG") || !folder.write(name, bytes))
            return;
        m_onDisk = name;
        const QString url = QUrl::fromLocalFile(StateFolder::CachePath() + QLatin1Char('/') + name)
                                .toString(QUrl::FullyEncoded);
        // The object outlives this job (it waits for it); an answer still
        // queued when it goes is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, serial, url] {
                // After show(A) with serial 1 and show(B) with serial 2, A's late answer carries 1
                // and is ignored.
                if (serial == m_serial)
                    setUrl(url);
            },
            Qt::QueuedConnection);
    });
}
