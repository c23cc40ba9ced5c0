#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// What a message box shows of a text, so that the box fits in `room` (in
// pixels) drawn in `font`: a line too wide loses its middle to "…", so that
// both its start and its end show, and lines past what fits are left out
// after a last "…". The text itself (an entry, a link) is not changed; the
// standard-error copy keeps it whole.
QString FitMessageBoxText(const QString &text, const QFont &font, QSize room);
