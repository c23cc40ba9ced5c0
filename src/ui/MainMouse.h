#pragma once

#include "ui/TrackBar.h"

#include <QObject>
#include <QTimer>

class Player;
class TForm1;
class QWidget;

// What the main window gives the pointer beyond its design: the wheel over
// the position bar seeks as Left and Right do, over the volume bar and the
// video it sets the volume as Up and Down do; a double click on the video
// switches full screen; in full screen the pointer hides over the video after
// a while without movement and comes back with any movement; the icon buttons
// tell their names as tooltips. The video is the black area and whatever view
// is put into it.
class MainMouse : public QObject {
    Q_OBJECT
public:
    static constexpr int kPointerHideMs = 2000;

    MainMouse(TForm1 &form, Player &player);

    // A double click on the video: full screen on, or off by the F11 way
    // (the bars shown first, the sizeable frame), as FullScreen reads.
    void VideoDblClick();

    // Whether the pointer is hidden over the video.
    bool pointerHidden() const { return m_pointerHidden; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    void pointerMoved();
    void showPointer();
    void hidePointer();

    TForm1 &m_form;
    Player &m_player;
    // The video area, filtered until it goes, which may be while the window
    // is destroyed.
    QWidget *m_video;
    QTimer m_pointerTimer;
    bool m_pointerHidden = false;
    WheelSteps m_videoWheel;
};
