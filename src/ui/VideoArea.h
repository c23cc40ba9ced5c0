#pragma once

#include <QObject>
#include <QPoint>

class Player;
class SeekTip;
class TForm1;
class VideoMenu;
class VideoNotice;

// What the main window offers over its video area beyond its design: the
// menu on the video (a right click on the video, Shift+F10, the Menu key),
// the tip over the position bar (the time under the pointer, with a
// picture for a local video) and the line over the video that says what a
// start or a choice changed (PlayerState::announce).
class VideoArea : public QObject {
    Q_OBJECT
public:
    VideoArea(TForm1 &form, Player &player);

    VideoMenu *menu() const { return m_menu; }
    SeekTip *tip() const { return m_tip; }
    VideoNotice *notice() const { return m_notice; }

    // Opens the menu at a point on the screen; nothing during a command.
    void openMenu(QPoint globalPos);
    // At the middle of the video area, as the pointer may be anywhere.
    void openMenuByKey();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm1 &m_form;
    Player &m_player;
    VideoMenu *m_menu;
    SeekTip *m_tip;
    VideoNotice *m_notice;
};
