#pragma once

#include <QObject>

class Player;
class TForm1;

// The main window's command keys beside the ones its own handler takes (F11,
// Esc, F12, Space in TForm1::FormKeyDown): Ctrl+O, Ctrl+U, Ctrl+Q, Page Up
// and Page Down click their buttons; the arrows move the bars as the mouse
// does; Ctrl+Left and Ctrl+Right go to the previous and the next chapter;
// Home goes back to the start; Shift+F10 and the Menu key open the
// menu on the video. They act wherever the focus is in the window, ahead of
// the focused control, so the arrows seek and set the volume on the sliders
// too.
//
// M mutes and unmutes, [ and ] step the speed down and up through the menu's
// speeds, Backspace brings it back to 1. They come to the window as the
// focused control leaves them, so a text field would type them, and they are
// known by their key in a Russian layout too (Ь, Х, Ъ), where a shortcut
// would not always find the Latin letter.
class MainKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeekStepSeconds = 5;
    static constexpr int kVolumeStepPercent = 5;

    MainKeys(TForm1 &form, Player &player);

    // The position bar moved by whole seconds, which seeks as a move by the
    // user does, and the volume bar moved by whole percents of the volume.
    void seekBy(int seconds);
    void stepVolume(int percent);
    // The speed a step up (> 0), down (< 0) or back to 1 (0); nothing
    // without media or past the ends.
    void stepSpeed(int direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm1 &m_form;
    Player &m_player;
};

// The volume bar holds 1 minus the volume: the volume in whole percents.
int VolumePercent(float barValue);
