#include "ui/VideoMenu.h"

#include "engine/MediaEngine.h"
#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playback/VideoMenuModel.h"
#include "ui/FileDialogs.h"

#include <QActionGroup>

namespace {

// "&" in a track's name is shown as it is, not taken as a mnemonic.
QString Shown(const QString &text) {
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

// A submenu's entries, one of them checked; `choose` gets the chosen entry.
template <class Choose>
void Fill(QMenu *menu, const QList<VideoMenuChoice> &choices, Choose choose) {
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const VideoMenuChoice &c : choices) {
        QAction *action = menu->addAction(Shown(c.text));
        action->setCheckable(c.enabled);
        action->setChecked(c.checked);
        action->setEnabled(c.enabled);
        if (c.enabled)
            group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu,
                         [choose, c] { RunHandler([&] { choose(c); }); });
    }
}

void Clear(QMenu *menu) {
    menu->clear();
    // The groups of the previous opening go with their actions.
    qDeleteAll(menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
}

} // namespace

VideoMenu::VideoMenu(Player &player, QWidget *parent) : QMenu(parent), m_player(player) {
    setObjectName(QStringLiteral("VideoMenu"));
    setTitle(QStringLiteral("Меню видео"));
    setAccessibleName(QStringLiteral("Меню видео"));
    // Mnemonics: Д, С, К, Г, Б, П, З.
    audioMenu = addMenu(QStringLiteral("Звуковая &дорожка"));
    audioMenu->setObjectName(QStringLiteral("AudioMenu"));
    subtitlesMenu = addMenu(QStringLiteral("&Субтитры"));
    subtitlesMenu->setObjectName(QStringLiteral("SubtitlesMenu"));
    speedMenu = addMenu(QStringLiteral("С&корость"));
    speedMenu->setObjectName(QStringLiteral("SpeedMenu"));
    chaptersMenu = addMenu(QStringLiteral("&Главы"));
    chaptersMenu->setObjectName(QStringLiteral("ChaptersMenu"));
    muteAction = addAction(QStringLiteral("&Без звука"));
    muteAction->setCheckable(true);
    addSeparator();
    resumeAction = addAction(QStringLiteral("&Продолжать с места остановки"));
    resumeAction->setCheckable(true);
    forgetAction = addAction(QStringLiteral("&Забыть все места"));
    const std::pair<QMenu *, const QString *> names[] = {{audioMenu, &kAudioMenuText},
                                                         {subtitlesMenu, &kSubtitlesMenuText},
                                                         {speedMenu, &kSpeedMenuText},
                                                         {chaptersMenu, &kChaptersMenuText}};
    for (const auto &[menu, name] : names) {
        menu->setAccessibleName(*name);
        menu->setWindowTitle(*name); // what the window system calls the open submenu
    }
    setWindowTitle(accessibleName());

    connect(muteAction, &QAction::triggered, this,
            [this](bool on) { RunHandler([&] { m_player.SetMuted(on); }); });
    connect(resumeAction, &QAction::triggered, this,
            [this](bool on) { RunHandler([&] { m_player.setResumeEnabled(on); }); });
    // Forgetting every place cannot be undone: it asks first, once the menu
    // has closed (the question is a window of its own).
    connect(
        forgetAction, &QAction::triggered, this,
        [this] {
            RunHandler([&] {
                if (AppDialogs().confirm(kForgetPlacesQuestion))
                    m_player.ForgetPlaces();
            });
        },
        Qt::QueuedConnection);
    // The entries are filled in at each opening: the resume switch is read
    // from the file of places then, never while the window is built.
}

void VideoMenu::refresh() {
    const VideoMenuContent content = BuildVideoMenu(m_player.engine(), m_player.resumeEnabled());
    Player &player = m_player;

    Clear(audioMenu);
    Fill(audioMenu, content.audio,
         [&player](const VideoMenuChoice &c) { player.SetAudioTrack(c.id); });

    Clear(subtitlesMenu);
    Fill(subtitlesMenu, content.subtitles,
         [&player](const VideoMenuChoice &c) { player.SetSubtitleTrack(c.id); });
    subtitlesMenu->addSeparator();
    QAction *load = subtitlesMenu->addAction(QStringLiteral("&Загрузить из файла..."));
    load->setEnabled(content.canLoadSubtitles);
    // Once the menu has closed: the dialog is a window of its own.
    connect(load, &QAction::triggered, this, &VideoMenu::loadSubtitles, Qt::QueuedConnection);
    // "Выключить" takes the mnemonic В.
    subtitlesMenu->actions().constFirst()->setText(QStringLiteral("&Выключить"));

    Clear(speedMenu);
    Fill(speedMenu, content.speeds,
         [&player](const VideoMenuChoice &c) { player.SetSpeed(c.speed); });

    Clear(chaptersMenu);
    Fill(chaptersMenu, content.chapters,
         [&player](const VideoMenuChoice &c) { player.SeekChapter(c.id); });

    muteAction->setChecked(content.muted);
    resumeAction->setChecked(content.resume);
}

void VideoMenu::openAt(QPoint globalPos) {
    refresh();
    popup(globalPos);
}

void VideoMenu::loadSubtitles() {
    if (!m_player.engine().hasMedia())
        return;
    const QString path = ChooseSubtitleFile(parentWidget());
    if (path.isEmpty())
        return;
    RunHandler([&] { m_player.LoadSubtitleFile(path); });
}
