/*
 * Fixed caption and clock strings, with functions that turn media times, paths and playlist
 * positions into displayed text.
 */
#pragma once

#include "engine/MediaTypes.h"

#include <QString>

// Fixed texts of the two main captions and the clock.
inline const QString kIdleCaption = QStringLiteral("Велпа.Плеер ");
inline const QString kMainDesignCaption = QStringLiteral("Велпа плеер");
inline const QString kListDesignCaption = QStringLiteral("Список воспроизведения.");
inline const QString kClockZero = QStringLiteral("00:00:00");

QString DurationText(MediaTime duration);
QString ClockText(MediaTime position);
QString DisplayName(const QString &path);
QString PlaylistCaption(int index, int count);

// The two WithDuration forms differ only by a space before the colon; SpacedWithoutDuration omits
// the duration, and LinkWindow always adds the size.
enum class CaptionForm {
    SpacedWithDuration,
    TightWithDuration,
    SpacedWithoutDuration,
    LinkWindow,
};

QString MainCaption(CaptionForm form, const QString &subject, VideoSize size,
                    const QString &durationText);
