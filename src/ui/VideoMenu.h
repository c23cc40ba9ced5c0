#pragma once

#include <QMenu>

class Player;
class QAction;

// The menu on the video: audio track, subtitles, speed, chapters, mute, the resume
// switch and forgetting the places. Its content comes from BuildVideoMenu each time it
// opens; a choice goes to the engine or the player at once.
class VideoMenu : public QMenu {
    Q_OBJECT
public:
    VideoMenu(Player &player, QWidget *parent);

    // Brings the entries up to date with the engine and the player.
    void refresh();
    // Opens the menu with its top-left corner at `globalPos`, up to date.
    void openAt(QPoint globalPos);

    QMenu *audioMenu;
    QMenu *subtitlesMenu;
    QMenu *speedMenu;
    QMenu *chaptersMenu;
    QAction *muteAction;
    QAction *resumeAction;
    QAction *forgetAction;

private:
    void loadSubtitles();

    Player &m_player;
};
