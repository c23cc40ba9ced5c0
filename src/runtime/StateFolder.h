#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace StateFolder {

// The player's own folder for what it keeps about the user's viewing:
// $XDG_STATE_HOME/velpa-player (an absolute $XDG_STATE_HOME only, else
// ~/.local/state/velpa-player); on Windows the local application data
// folder's velpa-player. Nothing is created here.
QString Path();

// Creates the folder (and those above it); the folder itself is the user's
// alone (0700). False when it cannot be made.
bool MakePrivate(const QString &folder);

// A file the player keeps in the folder, named without a path ("places",
// "last-folder"). Reading gives a regular file's content within `limit`
// bytes, nothing otherwise; writing replaces the file atomically, mode 0600,
// making the folder first, and is false when that could not be done.
// Neither raises nor reports.
std::optional<QByteArray> ReadFile(const QString &name, qint64 limit);
bool WriteFile(const QString &name, const QByteArray &bytes);

} // namespace StateFolder
