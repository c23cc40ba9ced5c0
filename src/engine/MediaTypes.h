#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Media time: 100 ns units, 10,000,000 a second.
using MediaTime = qint64;

// Video size as the engine reports it; both are truncated toward zero, and the
// media has video exactly when the truncated height is positive.
struct VideoSize {
    double width = 0;
    double height = 0;
    qint32 w() const;
    qint32 h() const;
    bool hasVideo() const { return h() > 0; }
};

// An audio or subtitle track of the loaded media, as the file (or the
// subtitle file loaded beside it) names it.
struct MediaTrack {
    int id = 0;           // the engine's track number, 1 and up
    QString language;     // as the file names it ("rus"), or empty
    QString title;        // as the file names it ("Дубляж"), or empty
    QString externalFile; // a track loaded from a file of its own, else empty
    bool selected = false;
};
using MediaTracks = QList<MediaTrack>;

// A chapter of the loaded media, as the file marks it: where it starts and
// its title (may be empty; it comes from the file and may be hostile).
struct MediaChapter {
    MediaTime start = 0;
    QString title;
    bool operator==(const MediaChapter &) const = default;
};
// In the order they start; at most kMostChapters.
using MediaChapters = QList<MediaChapter>;
inline constexpr int kMostChapters = 1000;
// A chapter title longer than this (UTF-16 units) is cut before any other use.
inline constexpr int kLongestChapterTitle = 1000;

// The playback speeds an engine plays at (the pitch kept), slowest to fastest.
inline constexpr double kSlowestSpeed = 0.5;
inline constexpr double kFastestSpeed = 2.0;

// Why a subtitle file could not be loaded, as the user is told: the file and
// the reason (a sentence of its own).
QString CannotLoadSubtitlesText(const QString &path, const QString &reason);
