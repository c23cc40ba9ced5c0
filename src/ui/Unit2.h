#pragma once

#include "persistence/Lifecycle.h"
#include "playback/DropIntake.h"
#include "ui/WindowPlace.h"

#include <QCheckBox>
#include <QListView>
#include <QWidget>

class Player;
class PlayerState;
class StyledButton;
class QLabel;
class QLineEdit;
class QFrame;
class QMimeData;

class PlaylistModel;

// The list of rows. A row pressed and dragged onto another row moves to that
// row's place (while a search is in effect, within the full list) and
// becomes the selected row.
class PlaylistView : public QListView {
    Q_OBJECT
public:
    PlaylistView(PlaylistModel &model, QWidget *parent);

signals:
    // A double click with the left button anywhere in the list: on a row or
    // on the empty area below the rows.
    void listDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PlaylistModel &m_model;
    int m_pressedRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
};

// A switch whose whole area, caption included, toggles it.
class SwitchBox : public QCheckBox {
    Q_OBJECT
public:
    SwitchBox(const QString &objectName, QWidget *parent);

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    // Its caption is a label of its own, so the style's focus mark around the
    // text never shows: the frame goes round the whole switch.
    void paintEvent(QPaintEvent *event) override;
};

// The playlist window: the list with its search box, the repeat and shuffle
// switches and the commands that edit the list. Closing it only hides it.
class TForm2 : public QWidget, public FramePlace {
    Q_OBJECT
public:
    static constexpr int kDesignTop = 242;
    static constexpr int kDesignLeft = 467;

    explicit TForm2(Player &player);

    PlayerState &state() { return m_state; }

    // Frame position in screen pixels. A move made before the first showing
    // is honoured there in place of centring over the main window. See
    // KeptPosition for a window system that tells none.
    int top() const override { return m_place.read(pos()).y(); }
    int left() const override { return m_place.read(pos()).x(); }
    void setTop(int top) override;
    void setLeft(int left) override;

    QWidget *Rectangle1;
    QFrame *Panel1;
    QWidget *ToolBar1;
    QWidget *ListBox1;
    PlaylistView *ListView;
    QLineEdit *SearchBox1;
    StyledButton *bApp, *bURL, *bDel, *Button2, *bErase, *bExit, *Button1, *sep;
    SwitchBox *cShuffle, *cRepeat;
    QLabel *Label1, *Label2, *iiCheck;
    // The progress line of a drop that takes a while, over the list's foot.
    QLabel *Label3;

    // What a drop brings is read on a thread of its own.
    DropIntake &intake() { return m_intake; }

    // Handlers.
    void FormClose(); // raises on an error, which abandons the close
    void bExitClick();
    void bAppClick();
    void bURLClick();
    void bDelClick();
    void bEraseClick();
    void SearchBox1Click();
    void FormKeyDown(int key);
    void ListBox1DblClick();

    // Lays the rows out again (after the search text changed).
    void realignContent();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Files dropped from the desktop are appended as bApp appends them, in
    // the order of the drop; an "http:" link as the link window's add mode
    // appends one; a folder adds the media files inside it and another
    // player's playlist file its entries. Folders and playlists are read on a
    // thread of its own: the window answers meanwhile, shows a busy pointer
    // and the count found so far once it takes longer than half a second, and
    // Esc (or hiding the window) cancels, adding nothing. The rows come in
    // one piece; a drop that adds nothing says so.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Appends what a drop brings.
    void dropEntries(const QMimeData &data);

private:
    void buildControls();
    void bindState();
    void bindIntake();
    void moveBeforeShow(int left, int top);

    Player &m_player;
    PlayerState &m_state;
    bool m_shownOnce = false;
    bool m_movedBeforeShow = false;
    KeptPosition m_place{QPoint(kDesignLeft, kDesignTop)};
    bool m_syncingSelection = false;
    DropIntake m_intake;
};

extern TForm2 *Form2;
