#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

// The short line over the video that tells what changed where no control
// shows it: a start that continued where the entry was left, the speed, an
// audio or subtitle track, the sound switched off. It shows for a few
// seconds at the video area's top-left corner, in a window and in full
// screen, over a film and over sound alone.
//
// It is a child of the video area, never a window of its own: it takes no
// focus, no mouse input, and leaves the caption alone. On X11, where mpv
// draws into a native window of its own, the line is a native window too,
// stacked over it; elsewhere Qt composes it over the video.
//
// A screen reader hears each line: it is an alert whose name is the line,
// which shows (and renames itself while it shows); where Qt has
// announcements (6.8) it is also announced.
class VideoNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownMs = 3000;
    static constexpr int kMargin = 12;
    // A dark blue no other part of the windows uses, so that the line can be
    // told apart on the screen.
    static constexpr QColor kBackground{0x1b, 0x1d, 0x26};

    explicit VideoNotice(QWidget *videoArea);

    const QString &text() const { return m_text; }
    // Shows `text` for kShownMs, in place of a line still showing.
    void showText(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QString m_text;
    QTimer *m_hide;
};
