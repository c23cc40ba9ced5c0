#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <atomic>
#include <optional>

// A name's bytes as the file system keeps them: UTF-8, where a byte kept
// from a line that was not UTF-8 (U+DC80 + byte, see DecodeUtf8KeepingBytes)
// is that byte again, so that such a line names the file it named.
QByteArray FileNameBytes(QStringView name);

// True only for an existing regular file; symbolic links are followed. A name
// with a NUL in it names no file (the system would read it cut at the NUL).
bool FileExists(const QString &path);
// The same test on a name already in the file system's encoding.
bool IsRegularFile(const char *path);

// The whole content of a regular file of at most `limit` bytes; nothing for
// anything else. A FIFO, a device or a link to one is never opened, so the
// read cannot block on it or run without end, and a file that grows past the
// limit while it is read is refused too. `cancel`, when set, ends the read
// between two blocks with nothing.
std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 limit,
                                          const std::atomic<bool> *cancel = nullptr);
// The same for a file named in an open folder: a symbolic link at the name is
// not followed (nothing is read through it), and neither is anything but a
// regular file opened.
std::optional<QByteArray> ReadRegularFileAt(int folder, const char *name, qint64 limit);
