#pragma once

#include <QString>

namespace StateFolder {

// The player's own folder for what it keeps about the user's viewing:
// $XDG_STATE_HOME/velpa-player (an absolute $XDG_STATE_HOME only, else
// ~/.local/state/velpa-player); on Windows the local application data
// folder's velpa-player. Nothing is created here.
QString Path();

// Creates the folder (and those above it); the folder itself is the user's
// alone (0700). False when it cannot be made.
bool MakePrivate(const QString &folder);

} // namespace StateFolder
