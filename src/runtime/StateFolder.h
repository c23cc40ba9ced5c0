#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <sys/stat.h>

namespace StateFolder {

// The player's own folder for what it keeps about the user's viewing:
// $XDG_STATE_HOME/velpa-player (an absolute $XDG_STATE_HOME only, else
// ~/.local/state/velpa-player); on Windows the local application data
// folder's velpa-player. Nothing is created here.
QString Path();
// The player's folder for copies it can make again:
// $XDG_CACHE_HOME/velpa-player (an absolute $XDG_CACHE_HOME only, else
// ~/.cache/velpa-player); on Windows the local cache folder's velpa-player.
// Used through Folder, as Path() is.
QString CachePath();

// The folder opened once and then used through its descriptor: every file
// in it is read and replaced relative to the folder that was checked, and
// never through a link. The folder is used only when it is a real directory
// (not a link to one) owned by this user; one that the group or others may
// write is made the user's alone (0700) first, unless it is shared on
// purpose (the sticky bit, as /tmp has), which is not used. Otherwise it
// stays closed, and nothing is read or written there.
class Folder {
public:
    // create: makes the folder (0700) and those above it where missing.
    explicit Folder(const QString &path = Path(), bool create = false);
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

    // Names are plain file names ("places"), never a path. The status is
    // the name's own, a link not followed; false when there is nothing.
    bool status(const QString &name, struct stat &st) const;
    // A regular file's content within `limit` bytes; nothing for a link, a
    // FIFO or anything else.
    std::optional<QByteArray> read(const QString &name, qint64 limit) const;
    // Replaces the file atomically, mode 0600. A file whose owner may not
    // write it (made read-only: heeded even by the superuser), a link, a
    // folder or anything else that is not a regular file stays as it is,
    // and the answer is false.
    bool write(const QString &name, const QByteArray &bytes) const;
    // Removes a regular file (only: a link or anything else stays); false
    // when there was none.
    bool remove(const QString &name) const;

private:
    int m_fd = -1;
};

// An exclusive lock (flock) on a file of the folder, made where missing and
// never through a link (a link or anything but a regular file there is
// never held), held until the object goes, which removes the file again. It
// is waited for at most `wait`; a player that dies lets go of it with its
// descriptors, so the file a killed one leaves behind locks nothing. Where
// the file system has no locks the lock counts as held.
class Lock {
public:
    Lock(const Folder &folder, const QString &name, std::chrono::milliseconds wait);
    ~Lock();
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    bool held() const { return m_held; }

private:
    int m_folder = -1;
    QByteArray m_name;
    int m_fd = -1;
    bool m_held = false;
};

// A file of the player's folder (Path()) by name ("places", "last-folder"),
// through Folder: reading gives a regular file's content within `limit`
// bytes, nothing otherwise; writing replaces the file atomically, mode 0600,
// making the folder first, and is false when that could not be done.
// Neither raises nor reports.
std::optional<QByteArray> ReadFile(const QString &name, qint64 limit);
bool WriteFile(const QString &name, const QByteArray &bytes);

} // namespace StateFolder
