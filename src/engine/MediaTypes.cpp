/*
 * Turns an engine's floating-point video size into whole pixels, and builds the Russian text shown
 * when subtitles fail to load.
 */
#include "engine/MediaTypes.h"

#include <cmath>
#include <limits>

namespace {

// A non-finite value gives 0, and the result is held within qint32. For example, 1919.9 gives 1919
// and 0.5 gives 0, so hasVideo() needs a height of at least 1.
qint32 Truncate(double v) {
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    if (t >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (t <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(t);
}

} // namespace

qint32 VideoSize::w() const {
    return Truncate(width);
}
qint32 VideoSize::h() const {
    return Truncate(height);
}

QString CannotLoadSubtitlesText(const QString &path, const QString &reason) {
    return QStringLiteral("Не удалось загрузить субтитры из файла %1. %2").arg(path, reason);
}
