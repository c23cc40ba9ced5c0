#pragma once

#include <QString>
#include <QStringList>

// Media brought in from elsewhere: a folder of media files, or the playlist
// file of another player (M3U, M3U8, PLS). Both end as entries the playlist
// takes, existing files and "http:" links; the playlist file's own format is
// not touched.

// The extensions the file dialogs offer, in lower case, without the dot.
const QStringList &MediaExtensions();

// True for a name ending in ".m3u", ".m3u8" or ".pls", in any case.
bool IsForeignPlaylist(const QString &path);

// The media files inside the folder and its sub-folders, by the file dialogs'
// extensions in any case, in natural name order of their paths below the
// folder ("2" before "10", letter case aside). Hidden files and folders are
// left out (such as the "._" shadows other systems leave beside media), and
// links to folders are not followed, so a loop of links cannot make the walk
// endless.
QStringList MediaFilesInFolder(const QString &folder);

// The entries of a playlist file, in its order: comments ("#...") and blank
// lines skipped; "http:" links kept; "file:" URIs and paths (relative ones
// taken from the playlist's folder, "\" read as "/") kept when the file
// exists; any other scheme left out, as the link window takes only "http:".
// A PLS file gives its FileN keys in the order of N. The text is UTF-8, or
// Latin-1 where it is not valid UTF-8.
QStringList ForeignPlaylistEntries(const QString &path);

// Natural order: runs of digits compare by their value, the rest without
// regard to letter case.
bool NaturalLess(const QString &a, const QString &b);
