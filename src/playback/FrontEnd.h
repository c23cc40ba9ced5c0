#pragma once

class Player;

// How the desktop's ways in (media keys, the desktop's media controls) reach
// the player: the same Player commands the windows call, and the two things
// only the window in front can do. Whatever stands in front serves it; the
// desktop code names no window.
class FrontEnd {
public:
    virtual Player &player() = 0;
    // Brings the player to the user: no longer minimised, shown, raised and
    // active.
    virtual void bringToFront() = 0;
    // As the exit button: the main window closes, which ends the program.
    virtual void exit() = 0;

protected:
    ~FrontEnd() = default;
};
