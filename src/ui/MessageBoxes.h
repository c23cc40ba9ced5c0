#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// How a message box lays its text out: in lines at most `width` pixels wide,
// broken after a word where one ends on the line, and anywhere inside a word
// too long for a line (a path, a link); a line break of the text starts a new
// line. The number of lines it takes.
int WrappedLineCount(const QString &text, const QFont &font, int width);

// What a message box shows of a text, so that the box fits in `room` (in
// pixels) drawn in `font`. A text that fits, wrapped as above, is shown as it
// is: no line break is put into it, the box wraps it. Only a text taller than
// the room loses its middle to "…", so that its start and its end both show.
// The text itself (an entry, a link) is not changed; the standard-error copy
// keeps it whole.
QString FitMessageBoxText(const QString &text, const QFont &font, QSize room);
