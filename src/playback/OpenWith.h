#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Player;
class QUrl;
struct IntakeProgress;
class QMimeData;

// How media reach the player from the desktop rather than through its own
// dialogs: a file manager's "Open with", a drop, or a media-control applet.
// Each ends in a command the windows already have, so the desktop adds no
// rules of its own.

// What one command-line argument or URI names, as the player keeps entries:
// an "http:" link as given, a local file as an absolute path (a "file:" URI is
// turned into its path, a relative path is taken from workingDir). Anything
// else with a scheme, such as "https:", is kept as given.
QString EntryFromArgument(const QString &argument, const QString &workingDir);

// The entry the command line asks to play: the first argument (the program's
// name excluded); empty when there is none. Further arguments are not used.
QString OpenWithEntry(const QStringList &arguments, const QString &workingDir);

// The entries a drop carries, in the order the drag source gave them: existing
// regular files and "http:" links. Everything else is left out, names with a
// line break or a NUL too (FitsOneLine): the playlist file cannot hold them.
QStringList DroppedEntries(const QMimeData &mime);

// The entries a drop on the playlist window adds: as DroppedEntries, but a
// folder gives the media files inside it and a playlist file of another
// player (.m3u, .m3u8, .pls) its entries (see playlist/Library.h), each in
// its place in the drop.
QStringList DroppedPlaylistEntries(const QMimeData &mime);
// The same for a drop's URL list; it may run on a thread of its own, and a
// cancel through `progress` ends it with nothing.
QStringList DroppedPlaylistEntries(const QList<QUrl> &urls, IntakeProgress *progress = nullptr);

// What a drop on the playlist window that adds nothing says, once.
inline const QString kDropAddsNothingText = QStringLiteral(
    "Ничего не добавлено: в перетащенном нет ни файлов для воспроизведения, ни ссылок http:.");

// Whether a drop may add anything to the playlist, judged without reading
// folders or files, as a drag passes over the window.
bool DropOffersPlaylistEntries(const QMimeData &mime);

// An entry dropped on the main window. A subtitle file (IsSubtitleFile) is
// loaded for the video that is loaded, playing or paused, as the menu on the
// video loads one (Player::LoadSubtitleFile): nothing is stopped or
// unloaded. Without a video it is refused with the same message, saying
// that no video plays (kNoVideoPlaysText). Anything else plays as
// PlayOpenedEntry plays it. Raises AppError as those do.
void PlayDroppedEntry(Player &player, const QString &entry);
inline const QString kNoVideoPlaysText = QStringLiteral("Видео не воспроизводится.");

// Plays an entry without touching the playlist: a link as the link window
// opens one, an "https:" link refused with the link window's message, a file
// as the open-file command plays the file its dialog gave, a missing file
// reported as a missing playlist entry is (and so is a name with a line break
// or a NUL, which the playlist file could not hold). Raises AppError as those do.
void PlayOpenedEntry(Player &player, const QString &entry);
