#include "runtime/AtomicFile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ResolveTarget(const QByteArray &path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(path.constData(), buf))
            return buf;
    }
    return path.toStdString();
}

// What the replaced file was: its mode, owner and group go to the file that
// replaces it, so a file the user made private stays private.
struct Previous {
    bool exists = false;
    struct stat status {};
};

// A file this user may not write is not replaced, even though the folder
// would allow the rename: a read-only file stays as it is and the save
// fails, as writing into it in place would. Returns 0 or the errno.
int CheckWritable(int folder, const char *name, int flags, const Previous &previous) {
    if (!previous.exists)
        return 0;
    int fd;
    do {
        fd = ::openat(folder, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// The owner and group only where the process may set them (the superuser, or
// a group the user belongs to); chown clears the set-id bits, so the mode
// comes last.
void TakeOver(int fd, const Previous &previous, int mode) {
    if (mode >= 0)
        ::fchmod(fd, mode_t(mode));
    if (!previous.exists)
        return;
    const struct stat &st = previous.status;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, uid_t(-1), st.st_gid) != 0) {
        // Not permitted: the new file is this user's, in the user's group.
    }
    ::fchmod(fd, mode >= 0 ? mode_t(mode) : st.st_mode & 07777);
}

int WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// A name beside the target for the finished file until the rename; a kill
// between the two leaves a complete copy under it.
std::string TempName(const std::string &name) {
    static std::atomic<unsigned> serial{0};
    return name + ".tmp" + std::to_string(::getpid()) + '-' + std::to_string(serial++);
}

// Writes the bytes into a file that has no name yet (O_TMPFILE) in the
// folder and names it only once it is complete and synced: a kill in the
// middle leaves nothing behind, where a named temporary file would stay in
// the user's folder, half written. Returns -1 where the system offers no
// such files (then nothing has happened), else 0 or the errno.
constexpr int kNoNamelessFiles = -1;

int WriteNamelessFirst(int folder, const std::string &name, const Previous &previous,
                       const QByteArray &bytes, int mode) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return kNoNamelessFiles;
    TakeOver(fd, previous, mode);
    int err = WriteAll(fd, bytes.constData(), size_t(bytes.size()));
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    // The link needs a free name.
    std::string temp;
    bool linked = false;
    if (err == 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            temp = TempName(name);
            if (::linkat(AT_FDCWD, self.c_str(), folder, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                linked = true;
            else if (errno != EEXIST)
                break;
        }
        if (!linked) {
            // Without /proc the file cannot be named; write it the other way.
            ::close(fd);
            return kNoNamelessFiles;
        }
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
        err = errno;
    if (err != 0 && linked)
        ::unlinkat(folder, temp.c_str(), 0);
    return err;
}

// The same through a named temporary file, made as mkstemp makes one (a new
// name, never a link followed, mode 0600), for file systems without
// nameless files.
int WriteNamedTemporary(int folder, const std::string &name, const Previous &previous,
                        const QByteArray &bytes, int mode) {
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempName(name);
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    // A new file gets the permissions a file made the ordinary way would
    // have; a replaced one keeps its own.
    if (previous.exists || mode >= 0) {
        TakeOver(fd, previous, mode);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    int err = WriteAll(fd, bytes.constData(), size_t(bytes.size()));
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlinkat(folder, temp.c_str(), 0);
    return err;
}

int WriteIn(int folder, const std::string &name, const Previous &previous, const QByteArray &bytes,
            int mode) {
    if (const int err = WriteNamelessFirst(folder, name, previous, bytes, mode);
        err != kNoNamelessFiles)
        return err;
    return WriteNamedTemporary(folder, name, previous, bytes, mode);
}

// mode: the written file's mode, or -1 to keep the replaced file's.
int WriteAtomically(const QString &path, const QByteArray &bytes, int mode) {
    const std::string target = ResolveTarget(QFile::encodeName(path));
    Previous previous;
    previous.exists = ::stat(target.c_str(), &previous.status) == 0;
    if (previous.exists && S_ISDIR(previous.status.st_mode))
        return EISDIR;
    if (const int err = CheckWritable(AT_FDCWD, target.c_str(), 0, previous); err != 0)
        return err;
    const size_t slash = target.rfind('/');
    const std::string folderName =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const int folder = ::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    const int err = WriteIn(folder, name, previous, bytes, mode);
    ::close(folder);
    return err;
}

} // namespace

int WriteFileAtomically(const QString &path, const QByteArray &bytes) {
    return WriteAtomically(path, bytes, -1);
}

int WriteFileAtomically(const QString &path, const QByteArray &bytes, unsigned mode) {
    return WriteAtomically(path, bytes, int(mode & 07777));
}

int WriteFileAtomicallyAt(int folder, const char *name, const QByteArray &bytes, unsigned mode) {
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!S_ISREG(st.st_mode))
            return EEXIST;
        if (const int err = CheckWritable(folder, name, O_NOFOLLOW, Previous{true, st}); err != 0)
            return err;
    } else if (errno != ENOENT) {
        return errno;
    }
    // The new file is this user's with exactly this mode, whoever owned the
    // one it replaces.
    return WriteIn(folder, name, Previous{}, bytes, int(mode & 07777));
}
