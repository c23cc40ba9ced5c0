#pragma once

#include "engine/MediaTypes.h"

#include <QList>
#include <QString>

class MediaEngine;

// What the menu on the video offers, worked out without a window: the texts,
// which entry is checked and which can be chosen. The menu keeps its shape:
// a list with nothing to choose holds one disabled "нет" entry.
struct VideoMenuChoice {
    QString text;
    int id = 0; // a track's id (0: subtitles off); a speed's index in VideoMenuSpeeds()
    bool checked = false;
    bool enabled = true;
};

struct VideoMenuContent {
    QList<VideoMenuChoice> audio;
    QList<VideoMenuChoice> subtitles; // "Выключить" first
    bool canLoadSubtitles = false;
    QList<VideoMenuChoice> speeds;
    bool resume = true;
};

// The speeds on offer, slowest first.
const QList<double> &VideoMenuSpeeds();
// "0,5×", "1×", "1,25×": a speed as the menu writes it.
QString SpeedText(double speed);
// A track as its file names it: "rus: Дубляж", the language or the title
// alone, a subtitle file's name, else "Дорожка N". Characters that would
// break the line are blanks, and a very long name is cut with "…".
QString TrackLabel(const MediaTrack &track);

VideoMenuContent BuildVideoMenu(const MediaEngine &engine, bool resumeEnabled);

// The menu's fixed texts.
inline const QString kAudioMenuText = QStringLiteral("Звуковая дорожка");
inline const QString kSubtitlesMenuText = QStringLiteral("Субтитры");
inline const QString kSubtitlesOffText = QStringLiteral("Выключить");
inline const QString kLoadSubtitlesText = QStringLiteral("Загрузить из файла...");
inline const QString kSpeedMenuText = QStringLiteral("Скорость");
inline const QString kResumeText = QStringLiteral("Продолжать с места остановки");
inline const QString kForgetPlacesText = QStringLiteral("Забыть все места");
inline const QString kNothingText = QStringLiteral("нет");
