#pragma once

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
