/*
 * Builds the video menu, the position-bar tip and the notice line for the main window, all
 * parented to the form, and takes over the form's context-menu events. The constructor connects
 * PlayerState::noticeRequested to the notice and installs this object as the form's event filter.
 * The filter sends a mouse request over Rectangle2 to openMenu at the pointer, and a keyboard
 * request to openMenuByKey at the middle of the video. openMenu does nothing while
 * Responsive::Running() reports a command in progress.
 */
#include "ui/VideoArea.h"

#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playlist/Playable.h"
#include "runtime/Responsive.h"
#include "ui/SeekTip.h"
#include "ui/Unit1.h"
#include "ui/VideoMenu.h"
#include "ui/VideoNotice.h"

#include <QContextMenuEvent>

VideoArea::VideoArea(TForm1 &form, Player &player)
    : QObject(&form), m_form(form), m_player(player) {
    m_menu = new VideoMenu(player, &form);
    // Links and sound alone show the time only.
    m_tip = new SeekTip(form.TrackBar1, [this] {
        const MediaEngine &engine = m_player.engine();
        SeekTip::Subject subject;
        // The time counts as known only with media loaded, a known length and a positive duration.
        subject.timeKnown = engine.hasMedia() && !engine.lengthUnknown() && engine.duration() > 0;
        subject.chapters = engine.chapters();
        const QString file = engine.fileName();
        const VideoSize size = engine.videoSize();
        // A preview picture needs a known time, a video stream and a local file, not a link.
        if (subject.timeKnown && size.hasVideo() && !IsLink(file)) {
            subject.pictureFile = file;
            subject.videoSize = QSize(size.w(), size.h());
        }
        return subject;
    });
    m_notice = new VideoNotice(form.Rectangle2);
    connect(&player.state(), &PlayerState::noticeRequested, m_notice, &VideoNotice::showText);
    form.installEventFilter(this);
}

void VideoArea::openMenu(QPoint globalPos) {
    if (Responsive::Running())
        return;
    m_menu->openAt(globalPos);
}

void VideoArea::openMenuByKey() {
    QWidget *video = m_form.Rectangle2;
    openMenu(video->mapToGlobal(video->rect().center()));
}

bool VideoArea::eventFilter(QObject *watched, QEvent *event) {
    // Returning false lets every other event, and every other watched object, pass on untouched.
    if (watched != &m_form || event->type() != QEvent::ContextMenu)
        return false;
    auto *menuEvent = static_cast<QContextMenuEvent *>(event);
    if (menuEvent->reason() == QContextMenuEvent::Mouse) {
        // The video area only: not the position strip nor the tool bar.
        QWidget *video = m_form.Rectangle2;
        if (!video->rect().contains(video->mapFromGlobal(menuEvent->globalPos()))) {
            // Returning true keeps the form from handling the click; ignore marks it unaccepted,
            // and no menu opens.
            menuEvent->ignore();
            return true;
        }
        openMenu(menuEvent->globalPos());
    } else {
        // Any reason other than the mouse, such as Shift+F10 or the Menu key, opens at the video's
        // centre.
        openMenuByKey();
    }
    menuEvent->accept();
    return true;
}
