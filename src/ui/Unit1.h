#pragma once

#include "persistence/Lifecycle.h"
#include "playback/FrontEnd.h"
#include "ui/WindowPlace.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <exception>
#include <utility>

class Player;
class PlayerState;
class StyledButton;
class TrackBar;
class QCheckBox;
class QLabel;
class QTimer;
class QFrame;
class MainDrops;
class MainKeys;
class MainMouse;
class VideoArea;

// The main player window: video area, position strip and tool bar. Closing
// it ends the program.
class TForm1 : public QWidget, public FramePlace, public FrontEnd {
    Q_OBJECT
public:
    static constexpr int kMinClientWidth = 817;
    static constexpr int kMinClientHeight = 366;

    explicit TForm1(Player &player);

    Player &player() override { return m_player; }
    PlayerState &state() { return m_state; }

    // Puts the video view in place of the black area.
    void setVideoView(QWidget *view);
    // Sets the window's height, frame included, as a video start asks.
    void setFrameHeight(int height);

    // Frame position in screen pixels, as the settings file keeps it (see
    // KeptPosition for a window system that tells none).
    int top() const override { return m_place.read(pos()).y(); }
    int left() const override { return m_place.read(pos()).x(); }
    void setTop(int top) override { moveFrame(left(), top); }
    void setLeft(int left) override { moveFrame(left, top()); }

    // The first showing's place: the frame centred on the screen's work
    // area. The frame's size is known only once the window manager has
    // framed the window, so the centre is taken again then, unless the
    // restore sequence has placed the window meanwhile.
    void centreOnWorkArea();
    // The restore sequence runs at the first showing, before the window is
    // mapped, so that the window manager places the frame where the settings
    // say. Its error, if any, is kept for the caller of show().
    std::exception_ptr takeRestoreError() { return std::exchange(m_restoreError, nullptr); }

    // Controls, by the names the rest of the program uses.
    QFrame *Panel1;
    QWidget *Rectangle1, *Rectangle2, *Rectangle3;
    QWidget *MediaPlayerControl1;
    TrackBar *TrackBar1; // the position bar ("TrackBar")
    QLabel *cTime;
    QWidget *ToolBar1;
    StyledButton *bOpen, *bURL, *bPause, *bList, *bPrevious, *bNext, *bExit, *bInfo;
    TrackBar *VolumeBar;
    QLabel *nextRL;
    QCheckBox *fScreen;
    QTimer *Timer1, *Timer2, *hide;

    // Handlers. FormShow is the restore sequence, run once at the first
    // showing before any other event; it raises on an error.
    void FormShow();
    bool FormClose(); // false when the close is abandoned
    void bExitClick();
    void exit() override { bExitClick(); }
    void bringToFront() override;
    void bOpenClick();
    void bPauseClick();
    void bNextClick();
    void bPreviousClick();
    void Timer1Timer();
    void Timer2Timer();
    void bInfoClick();
    void bListClick();
    void bURLClick();
    void FormKeyDown(int key);

    // Full screen. The frame kind and the platform's full-screen switch are
    // kept here as the sequences set them; Qt's window follows.
    enum class BorderStyle { None, Single, Sizeable };
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    bool fullScreenSwitch() const { return m_fullScreenSwitch; } // FullScreen
    void setFullScreenSwitch(bool on);
    bool windowStateNormal() const;
    void setWindowStateNormal();
    void setWindowStateMaximized();
    void setBarsVisible(bool visible); // ToolBar1 and Rectangle3 together

    void enterFullScreen();
    void leaveFullScreenByF11();
    void leaveFullScreenByDblClick();
    void leaveFullScreenByEsc();
    void ToolBar1DblClick();
    void hideTimer();
    void FormMouseMove(QPoint pos);

    // What the window has beyond its design, each in a file of its own: the
    // command keys besides F11, Esc, F12 and Space; the wheel, the double
    // click on the video, the pointer in full screen and the buttons' names
    // as tooltips; the menu on the video and the tip over the position bar
    // (while the menu is open the full-screen bars do not hide); drops from
    // the desktop.
    MainKeys *keys;
    MainMouse *mouse;
    VideoArea *videoArea;
    MainDrops *drops;

signals:
    // The close was accepted and what it keeps is written: the program ends
    // now. `started` is when the close began.
    void quitting(std::chrono::steady_clock::time_point started);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The window manager's own switch of full screen is followed.
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void bindState();
    void keepKeyboardFocus();

    void applyFrame();
    void rememberForFullScreen();
    void followWindowManager();
    void fixRestoredFrame();
    void moveFrame(int left, int top);
    void centreFrame();

    bool m_shownOnce = false;
    bool m_centring = false;
    bool m_settingsCreated = false; // by the restore sequence: a first run
    KeptPosition m_place;
    std::exception_ptr m_restoreError;

    BorderStyle m_borderStyle = BorderStyle::Sizeable;
    bool m_fullScreenSwitch = false;
    // What entering full screen remembered, for leaving it.
    BorderStyle m_savedBorder = BorderStyle::Sizeable;
    bool m_savedMaximized = false;
    QSize m_savedSize;       // invalid when entered from a maximized window
    QSize m_fixOnceRestored; // the fixed frame's size, waiting for the window manager
    QSize m_restoreSize;     // the normal size full screen gave back
    // When full screen was last switched: the resizes that follow for a
    // while are the compositor's answer.
    QElapsedTimer m_switchedAt;
    static constexpr int kSwitchSettleMs = 3000;

    // The control the user last went to with Tab, which the tick leaves
    // focused; any other focus goes back to the play button.
    QPointer<QWidget> m_tabbedTo;

    Player &m_player;
    PlayerState &m_state;
};

extern TForm1 *Form1;
