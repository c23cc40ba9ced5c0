#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The kinds of file the player takes, in one table: what the file dialogs'
// first filters name, what a folder dropped on the playlist window gives, and
// what the desktop entry, the AppStream data and MPRIS offer the player for.

// One kind of media file: its extension (lower case, without the dot) and the
// names the MIME databases of the supported releases give it (shared-mime-info
// 2.2 and 2.4: some types go by their registered names from 2.3 on).
struct MediaFormat {
    QString extension;
    QStringList mimeTypes;
};

// The formats, the eight the open dialogs' first filter lists first, in its
// order, then the other common ones the engine plays (Matroska, WebM, Ogg,
// Opus, FLAC, M4A, AAC, MPEG-TS, 3GP, MPEG, FLV). Playlists are not among them.
const QList<MediaFormat> &MediaFormats();

// Their extensions, in the table's order.
const QStringList &MediaExtensions();

// Every MIME type of the table once, in the table's order.
QStringList MediaMimeTypes();

// The extensions of subtitle files (lower case, without the dot).
const QStringList &SubtitleExtensions();

// True for a name ending in a subtitle extension, in any letter case.
bool IsSubtitleFile(const QString &path);
