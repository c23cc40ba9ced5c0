#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QWidget;

// Whether the window system tells the program where its windows stand. A
// Wayland client neither places its windows nor learns where the compositor
// put them: what Qt reports there is only what the program asked for, or 0.
bool WindowSystemTellsPositions();

// Where the program draws its windows' frames itself (a Wayland client), Qt
// paints a frame only together with the window's content. A window that gets
// the keyboard back from a menu it opened, with nothing in it changing (a
// paused film), would keep a title bar drawn as inactive. From this call on,
// a window of the program is painted again whenever it gets or loses the
// keyboard. Elsewhere the window manager draws the frames and this does
// nothing.
void RepaintFramesOnFocusChange();

// A window's position as the settings file keeps it. Where the window system
// tells positions, that is where the window stands. Where it does not, it is
// the last place the program asked for (the one read from the settings file,
// or the first showing's centring), so that a run there hands the next run
// on another system the positions it was given, not zeros or guesses.
class KeptPosition {
public:
    explicit KeptPosition(QPoint asked = {}) : m_asked(asked) {}
    void asked(QPoint place) { m_asked = place; }
    QPoint read(QPoint reported) const { return WindowSystemTellsPositions() ? reported : m_asked; }

private:
    QPoint m_asked;
};

// Asks the window manager for a frame with a title and no buttons: no window
// menu, minimize, maximize or close, and no resizing, for a window of a fixed
// size that closes by its own controls. Qt's flags say so of the buttons
// drawn but leave the window's functions unsaid, which a window manager
// takes as all of them; on X11 the Motif hints are set here in full. Called
// before the window is mapped (its show event). A window manager may still
// draw what its theme has (openbox draws its buttons whatever a window asks
// for); the close it offers then asks the window, as any close does.
void AskForNoTitleBarButtons(QWidget &window);

// The margins the window manager's frame adds around a framed window.
QMargins FrameMargins(const QWidget &window);

// Whether a place kept from an earlier run can be used: the title bar of
// `window`, its frame's top-left corner at `place`, would lie at least in
// part on one of the screens there are now (a monitor unplugged since leaves
// it on none, and the user could not find the window). `frame` is the frame
// the window manager gives, or guesses it where it has framed nothing yet.
// Where the window system tells no positions nothing is placed, and every
// place can be used.
bool TitleBarOnAScreen(const QWidget &window, QPoint place, const QMargins &frame);

// Centres a window's frame over an area at its first showing. Until the
// window manager has framed the window Qt knows no frame, and centring the
// bare window leaves the frame half a title bar off: the frame is guessed
// from another window's, already framed, and once the window is exposed the
// centre is taken again with its own frame when that differs.
class FirstCentring : public QObject {
public:
    // area: what to centre over, asked at each placing; placed: told after
    // each move, with the frame position.
    FirstCentring(QWidget &window, std::function<QRect()> area, std::function<void(QPoint)> placed);

    // At the first showing, before the window is mapped.
    void place(const QMargins &guess);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre(QSize frame);

    QWidget &m_window;
    std::function<QRect()> m_area;
    std::function<void(QPoint)> m_placed;
    QSize m_frame;
};
