#include "ui/MainDrops.h"

#include "playback/Dialogs.h"
#include "playback/OpenWith.h"
#include "runtime/Responsive.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

MainDrops::MainDrops(QWidget &window, Player &player)
    : QObject(&window), m_window(window), m_player(player) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

bool MainDrops::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &m_window)
        return false;
    if (event->type() == QEvent::DragEnter) {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (!DroppedEntries(*enter->mimeData()).isEmpty())
            enter->acceptProposedAction();
        return false;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList entries = DroppedEntries(*drop->mimeData());
        if (entries.isEmpty())
            return false;
        drop->acceptProposedAction();
        // Played once the drop is over: the drag source waits for the drop to
        // be taken, and a link may take seconds to load.
        QMetaObject::invokeMethod(
            this,
            [this, entry = entries.constFirst()] {
                Responsive::WhenIdle([this, entry] {
                    RunHandler([this, &entry] { PlayDroppedEntry(m_player, entry); });
                });
            },
            Qt::QueuedConnection);
    }
    // The window's own handlers, which do nothing, run after this.
    return false;
}
