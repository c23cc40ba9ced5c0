#pragma once

#include <QPoint>

// Whether the window system tells the program where its windows stand. A
// Wayland client neither places its windows nor learns where the compositor
// put them: what Qt reports there is only what the program asked for, or 0.
bool WindowSystemTellsPositions();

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
