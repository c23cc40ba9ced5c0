#pragma once

#include <QString>

// The folder where the user last chose a file in one of the file dialogs
// (open, add, subtitles share it), kept between runs in the state folder's
// "last-folder": the folder's path in UTF-8 and a line end. Read only when a
// dialog opens, never at start-up; written when a file was chosen. Neither
// raises nor reports.
namespace LastFolder {

// Where a dialog opens: the kept folder while it still is a folder, else the
// user's home.
QString Where();

// The folder of a chosen file is kept for the next dialog.
void Remember(const QString &chosenFile);

// Longer files are not read; a path has at most 4096 bytes on Linux.
constexpr qint64 kSizeLimit = 16 * 1024;

} // namespace LastFolder
