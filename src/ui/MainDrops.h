#pragma once

#include <QObject>

class Player;
class QWidget;

// Drops on the main window: a file or "http:" link dropped from the desktop
// plays as the open-file command plays a file; the playlist stays as it is.
// Only the first entry of a drop plays, as with several files given on the
// command line. A subtitle file is loaded for the video that plays instead
// (PlayDroppedEntry).
class MainDrops : public QObject {
    Q_OBJECT
public:
    // Takes the drops made on `window`.
    MainDrops(QWidget &window, Player &player);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    Player &m_player;
};
