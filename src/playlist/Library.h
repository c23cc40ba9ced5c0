#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>

class QUrl;

// Media brought in from elsewhere: a folder of media files, or the playlist
// file of another player (M3U, M3U8, PLS). Both end as entries the playlist
// takes, existing files and "http:" links; the playlist file's own format is
// not touched.

// What a long intake shares with the thread that asked for it: a request to
// stop, which ends the walk or the read with what it found so far (the caller
// drops it), and the number of entries found so far, for a progress line.
struct IntakeProgress {
    std::atomic<bool> cancel{false};
    std::atomic<qint64> found{0};
    bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// Another player's playlist is text: a bigger file is not read. A million
// entries of a music folder (some 80 characters each) take 75 to 90 MiB.
constexpr qint64 kForeignPlaylistLimit = 128 * 1024 * 1024;
// A folder walk stops after this many media files (a link to "/" walks the
// whole file system).
constexpr qsizetype kFolderFilesLimit = 2'000'000;

// True for a name ending in ".m3u", ".m3u8" or ".pls", in any case.
bool IsForeignPlaylist(const QString &path);

// The media files inside the folder and its sub-folders, by the extensions
// of MediaFormats in any case, in natural name order of their paths below
// the folder ("2" before "10", letter case aside). Hidden files and folders are
// left out (such as the "._" shadows other systems leave beside media), and
// links to folders are not followed, so a loop of links cannot make the walk
// endless (the folder itself may be a link: it is walked). Names that cannot
// be a line of the playlist file (FitsOneLine) are left out.
QStringList MediaFilesInFolder(const QString &folder, IntakeProgress *progress = nullptr);

// The entries of a playlist file, in its order: comments ("#...") and blank
// lines skipped; "http:" links kept; "file:" URIs and paths (relative ones
// taken from the playlist's folder, "\" read as "/") kept when the file
// exists; any other scheme left out, as the link window takes only "http:".
// A PLS file gives its FileN keys in the order of N. Only a regular file of
// at most kForeignPlaylistLimit bytes is read (never a FIFO or a device).
// The text is UTF-16 after its byte-order mark, as the playlist file reads
// it, or without one where its zero bytes say so; else UTF-8 (a mark
// skipped), or Latin-1 where it is not valid UTF-8. "file://localhost/"
// names a local path too. Playlists listed in it are left out (no playlist
// inside another is read), and so are names with a line break or a NUL.
QStringList ForeignPlaylistEntries(const QString &path, IntakeProgress *progress = nullptr);

// The local path a "file:" URL names ("file:///x", "file://localhost/x");
// empty for any other URL.
QString LocalPathOf(const QUrl &url);

// Natural order: runs of digits compare by their value, the rest without
// regard to letter case.
bool NaturalLess(const QString &a, const QString &b);
