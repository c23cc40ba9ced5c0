#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes to a temporary file beside the target, flushes it to disk
// and renames it over the target, so that a crash, a kill or a full disk in
// the middle leaves the previous content whole. The temporary file gets its
// name only once it is complete, so a kill leaves no half-written file
// beside the target either (where the system has nameless files). A symbolic link is followed
// and its target replaced. The replaced file's mode is kept, and its owner and group where the
// process may set them. A file this user may not write is left alone (EACCES), like one in a
// folder where the temporary file cannot be made or renamed. Returns 0 or the errno of the step
// that failed.
int WriteFileAtomically(const QString &path, const QByteArray &bytes);
// The same, and the written file gets exactly this mode (0600 for a file
// that is the user's alone), whatever the replaced file had.
int WriteFileAtomically(const QString &path, const QByteArray &bytes, unsigned mode);
// The same for a file named in an open folder, without following a link:
// the temporary file, the rename and every test are made relative to the
// folder, and the name must be a regular file or nothing. A symbolic link
// there (ELOOP), a folder (EISDIR) or anything else (EEXIST) is left as it
// is and never written through. The new file is this user's, with exactly
// this mode.
int WriteFileAtomicallyAt(int folder, const char *name, const QByteArray &bytes, unsigned mode);
