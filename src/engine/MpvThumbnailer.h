#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

// Small pictures of a local video at given times, for the position bar's
// tip. A libmpv instance of its own, apart from the playing one, decodes the
// key frame nearest each asked time on a worker thread, without sound or
// subtitles, and the picture comes back to the thread that owns this object.
//
// Requests coalesce: while one is being made only the latest asked one waits,
// and a picture made for a time that is no longer the latest asked is
// dropped. Only a regular file is opened, handed over as one argument.
// Destroying the object returns at once; the worker ends on its own.
class MpvThumbnailer : public QObject {
    Q_OBJECT
public:
    explicit MpvThumbnailer(QObject *parent = nullptr);
    ~MpvThumbnailer() override;

    // Asks for a picture of `file` at `seconds`, `size` pixels large (the
    // video is fitted inside with black bars where the shapes differ).
    void request(const QString &file, double seconds, QSize size);

    // Worker instances alive in the whole program (they outlive their objects
    // briefly while libmpv shuts down).
    static int liveWorkers();

    // What the object and its worker share (MpvThumbnailer.cpp).
    struct Shared;

signals:
    // The picture for the latest request; a null image when the file cannot
    // give one (missing, not a regular file, not a video, unreadable).
    void ready(const QString &file, double seconds, const QImage &picture);

private:
    std::shared_ptr<Shared> m_shared;
};
