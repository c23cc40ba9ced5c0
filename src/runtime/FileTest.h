#pragma once

#include <QString>

// True only for an existing regular file; symbolic links are followed.
bool FileExists(const QString &path);
// The same test on a name already in the file system's encoding.
bool IsRegularFile(const char *path);
