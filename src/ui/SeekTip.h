#pragma once

#include "engine/MediaTypes.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class MpvThumbnailer;
class QLabel;
class TrackBar;

// The small window that follows the pointer over the position bar: the time
// at the pointer's point, written as the clock writes it, and for a local
// video a picture of the film there; under the time the chapter there, if the
// media have chapters. It takes no focus and no mouse input and
// leaves the bar's own behaviour as it is. The picture helper (a second
// engine instance) lives while the pointer is over the bar and a few seconds
// after it left.
class SeekTip : public QWidget {
    Q_OBJECT
public:
    // What the bar shows, asked each time the pointer comes or moves.
    struct Subject {
        bool timeKnown = false; // media with a known length: a time to tell
        QString pictureFile;    // a local video's file; empty for the time alone
        QSize videoSize;        // its size, for the picture's shape
        MediaChapters chapters; // named under the time
    };
    static constexpr int kPictureWidth = 160;
    static constexpr int kHelperLingerMs = 3000;

    SeekTip(TrackBar *bar, std::function<Subject()> subject);
    ~SeekTip() override;

    // The time the tip tells (empty while it is hidden), and whether it shows
    // a picture.
    QString timeText() const;
    // The chapter under the pointer, named under the time (empty while the
    // tip is hidden, or where no chapter is).
    QString chapterText() const;
    bool showsPicture() const;
    // The picture helper, while it lives.
    MpvThumbnailer *helper() const { return m_helper.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pointerAt(QPoint barPoint);
    void pointerGone();
    void releaseHelper();
    void place(QPoint barPoint);
    QRect bounds() const; // where the tip may stand, on the screen
    void pictureReady(const QString &file, double seconds, const QImage &picture);
    void showPicture(const QImage &picture);

    TrackBar *m_bar;
    std::function<Subject()> m_subject;
    QLabel *m_picture;
    QLabel *m_time;
    QLabel *m_chapter;
    std::unique_ptr<MpvThumbnailer> m_helper;
    QTimer m_linger;
    QString m_file;        // the file pictures are asked of
    double m_seconds = -1; // the latest time asked
    QSize m_pictureSize;
    std::map<qint64, QImage> m_pictures; // recent pictures by whole second
};
