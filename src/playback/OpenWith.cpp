/*
 * Turns what the desktop hands over (command-line arguments, a drop's MIME data, a drop's URL
 * list) into entries, then routes one entry to the Player command a window would call. The drop
 * readers filter by FitsOneLine, existence and IsLink. The URL-list reader also expands folders
 * and foreign playlists and counts finds in an IntakeProgress that DropIntake polls from the UI
 * thread. PlayDroppedEntry diverts subtitle files to LoadSubtitleFile, and PlayOpenedEntry tests
 * link, "https" and existence in that order.
 */
#include "playback/OpenWith.h"

#include "engine/MediaEngine.h"
#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playlist/Library.h"
#include "playlist/MediaFormats.h"
#include "playlist/Playable.h"
#include "runtime/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A URI's scheme and "//": "a:b.mp3" stays a file name, "smb://host/x" does not.
bool HasUriScheme(const QString &text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return scheme.match(text).hasMatch();
}

} // namespace

QString EntryFromArgument(const QString &argument, const QString &workingDir) {
    // Empty text and links pass unchanged before the "file:" test, so a link is never resolved
    // against workingDir.
    if (argument.isEmpty() || IsLink(argument))
        return argument;
    if (argument.startsWith(QLatin1String("file:"))) {
        // File managers pass "file:" URIs for the %U of the desktop entry.
        const QString path = LocalPathOf(QUrl(argument));
        // An empty path from LocalPathOf keeps the URI as given rather than losing the argument.
        return path.isEmpty() ? argument : path;
    }
    if (HasUriScheme(argument) || QDir::isAbsolutePath(argument))
        return argument;
    // For example, workingDir "/home/u" and "../m/a.mp3" give "/home/u/../m/a.mp3", which
    // cleanPath turns into "/home/m/a.mp3".
    return QDir::cleanPath(QDir(workingDir).absoluteFilePath(argument));
}

QString OpenWithEntry(const QStringList &arguments, const QString &workingDir) {
    if (arguments.isEmpty())
        return {};
    // Only the first argument counts; any others are ignored.
    return EntryFromArgument(arguments.constFirst(), workingDir);
}

QStringList DroppedEntries(const QMimeData &mime) {
    QStringList entries;
    // Once a URL list is present, the text is never looked at, even when no URL passes.
    if (mime.hasUrls()) {
        for (const QUrl &url : mime.urls()) {
            if (const QString path = LocalPathOf(url); !path.isEmpty()) {
                // A local path that is missing or spans lines is dropped here. It is not tried as
                // a link, because the link branch only runs for a non-local URL.
                if (FitsOneLine(path) && FileExists(path))
                    entries << path;
            } else if (const QString link = url.toString(QUrl::FullyEncoded); IsLink(link)) {
                entries << link;
            }
        }
        return entries;
    }
    // A link dragged as selected text comes without a URL list.
    if (mime.hasText()) {
        // trimmed() below also removes the '\r' that CRLF text leaves at each line's end.
        const QStringList lines = mime.text().split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (const QString link = line.trimmed(); IsLink(link) && FitsOneLine(link))
                entries << link;
        }
    }
    return entries;
}

QStringList DroppedPlaylistEntries(const QList<QUrl> &urls, IntakeProgress *progress) {
    QStringList entries;
    for (const QUrl &url : urls) {
        // Cancel is checked between URLs here. Within a folder or playlist, the helpers get the
        // same progress.
        if (progress && progress->cancelled())
            return {};
        if (const QString path = LocalPathOf(url); !path.isEmpty()) {
            if (!FitsOneLine(path))
                continue;
            // A folder is tested first, then a foreign playlist, then a plain existing file.
            if (QFileInfo(path).isDir()) {
                entries << MediaFilesInFolder(path, progress);
            } else if (IsForeignPlaylist(path)) {
                entries << ForeignPlaylistEntries(path, progress);
            } else if (FileExists(path)) {
                entries << path;
                // Single files and links count one each. The folder and playlist helpers do their
                // own counting through progress.
                if (progress)
                    progress->found.fetch_add(1, std::memory_order_relaxed);
            }
        } else if (const QString link = url.toString(QUrl::FullyEncoded); IsLink(link)) {
            entries << link;
            if (progress)
                progress->found.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // A cancel during the last URL's walk still yields nothing, so a partial list never comes
    // back.
    if (progress && progress->cancelled())
        return {};
    return entries;
}

QStringList DroppedPlaylistEntries(const QMimeData &mime) {
    // Without URLs, only text links can come, exactly as DroppedEntries finds them.
    if (!mime.hasUrls())
        return DroppedEntries(mime);
    return DroppedPlaylistEntries(mime.urls());
}

bool DropOffersPlaylistEntries(const QMimeData &mime) {
    if (!mime.hasUrls())
        return !DroppedEntries(mime).isEmpty();
    for (const QUrl &url : mime.urls()) {
        if (const QString path = LocalPathOf(url); !path.isEmpty()) {
            const QFileInfo info(path);
            // Only the kind of file is checked, so a folder without media still offers entries.
            if (FitsOneLine(path) && (info.isDir() || info.isFile()))
                return true;
        } else if (IsLink(url.toString(QUrl::FullyEncoded))) {
            return true;
        }
    }
    return false;
}

void PlayOpenedEntry(Player &player, const QString &entry) {
    // Links go first, so a link is never treated as a file name.
    if (IsLink(entry)) {
        player.OpenLink(entry);
        return;
    }
    // The link window's test and message.
    if (entry.left(5) == QLatin1String("https")) {
        AppDialogs().error(kHttpsRefusedText);
        return;
    }
    // A name the playlist file cannot hold is left out as a missing file is.
    if (!FitsOneLine(entry) || !FileExists(entry)) {
        AppDialogs().information(MissingFileText(entry));
        return;
    }
    player.OpenFile(entry);
}

void PlayDroppedEntry(Player &player, const QString &entry) {
    // A link or a non-subtitle file plays as an opened entry.
    if (IsLink(entry) || !IsSubtitleFile(entry)) {
        PlayOpenedEntry(player, entry);
        return;
    }
    // Asked before anything else: opening subtitles as media would stop the film.
    const MediaEngine &engine = player.engine();
    // Media without video, such as audio alone, is refused as well as no media at all.
    if (!engine.hasMedia() || !engine.videoSize().hasVideo())
        throw AppError(CannotLoadSubtitlesText(entry, kNoVideoPlaysText));
    player.LoadSubtitleFile(entry);
}
