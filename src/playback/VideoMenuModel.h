#pragma once

#include "engine/MediaTypes.h"

#include <QList>
#include <QString>
#include <optional>

class MediaEngine;

// What the menu on the video offers, worked out without a window: the texts,
// which entry is checked and which can be chosen. The menu keeps its shape:
// a list with nothing to choose holds one disabled "нет" entry.
struct VideoMenuChoice {
    QString text;
    int id = 0; // a track's id (0: subtitles off); a chapter's index
    bool checked = false;
    bool enabled = true;
    double speed = 1.0; // a speed entry's speed
};

struct VideoMenuContent {
    QList<VideoMenuChoice> audio;
    QList<VideoMenuChoice> subtitles; // "Выключить" first
    bool canLoadSubtitles = false;
    // The steps, and a speed that is none of them (set from the desktop's
    // media controls) as one more entry in its place, checked.
    QList<VideoMenuChoice> speeds;
    // The chapters, the playing one checked.
    QList<VideoMenuChoice> chapters;
    bool muted = false;
    bool resume = true;
};

// The speeds on offer, slowest first.
const QList<double> &VideoMenuSpeeds();
// The next speed on offer up (direction > 0) or down from `speed`; from a
// speed between two of them, the nearer one that way. None past the ends.
std::optional<double> NextSpeedStep(double speed, int direction);
// "0,5×", "1×", "1,25×": a speed as the menu writes it.
QString SpeedText(double speed);
// A track as its file names it: "rus: Дубляж", the language or the title
// alone, a subtitle file's name, else "Дорожка N". A name comes from the
// file and may be hostile: characters that would break the line are
// blanks; direction controls (which would show it reversed) and invisible
// spaces go, the joiners that emoji and scripts need stay; a name with
// nothing visible left counts as none; one over 60 characters is cut
// between two of them (never inside an emoji) and ends in "…".
QString TrackLabel(const MediaTrack &track);

// A chapter as the file names it, made safe as a track's name is; a chapter
// without a name is "Глава N", N counting from 1.
QString ChapterLabel(const MediaChapters &chapters, int index);
// The chapter that `time` lies in: the last one starting at or before it;
// -1 before the first one (or without chapters).
int ChapterAt(const MediaChapters &chapters, MediaTime time);
// The chapter playing at `position`. A seek to a chapter's start may land a
// hair before it (the position bar's single precision, a frame's time), so
// a chapter counts as playing from kChapterLead before its start.
inline constexpr MediaTime kChapterLead = 1'000'000; // 0.1 s
int PlayingChapter(const MediaChapters &chapters, MediaTime position);
// Where Ctrl+Right (direction > 0) and Ctrl+Left (< 0) go from `position`:
// the chapter after the playing one; the start of the playing one when more
// than kChapterRestart has played of it, else the one before it (or its own
// start for the first one). None without chapters, after the last one, or
// back from before the first one.
inline constexpr MediaTime kChapterRestart = 10'000'000; // 1 s
std::optional<int> NextChapterStep(const MediaChapters &chapters, MediaTime position,
                                   int direction);

VideoMenuContent BuildVideoMenu(const MediaEngine &engine, bool resumeEnabled);

// The menu's fixed texts.
inline const QString kAudioMenuText = QStringLiteral("Звуковая дорожка");
inline const QString kSubtitlesMenuText = QStringLiteral("Субтитры");
inline const QString kSubtitlesOffText = QStringLiteral("Выключить");
inline const QString kLoadSubtitlesText = QStringLiteral("Загрузить из файла...");
inline const QString kSpeedMenuText = QStringLiteral("Скорость");
inline const QString kChaptersMenuText = QStringLiteral("Главы");
inline const QString kMuteText = QStringLiteral("Без звука");
inline const QString kResumeText = QStringLiteral("Продолжать с места остановки");
inline const QString kForgetPlacesText = QStringLiteral("Забыть все места");
inline const QString kForgetPlacesQuestion = QStringLiteral("Забыть все места?");
inline const QString kNothingText = QStringLiteral("нет");
