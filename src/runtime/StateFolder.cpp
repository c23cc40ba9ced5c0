#include "runtime/StateFolder.h"

#include "runtime/AtomicFile.h"
#include "runtime/FileTest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace StateFolder {

namespace {

const QString kFolderName = QStringLiteral("velpa-player");

// A file name in the folder's encoding, or nothing for a name that is not
// one plain name ("a/b", "..", a NUL).
std::optional<QByteArray> PlainName(const QString &name) {
    const QByteArray encoded = QFile::encodeName(name);
    if (encoded.isEmpty() || encoded == "." || encoded == ".." || encoded.contains('/') ||
        encoded.contains('\0'))
        return std::nullopt;
    return encoded;
}

// The player's folder under an XDG base directory: `variable` when it holds an
// absolute path (a relative value is invalid and ignored, as the base
// directory rules say), else `fallback` under the home folder.
QString UnderBase([[maybe_unused]] const char *variable,
                  [[maybe_unused]] QStandardPaths::StandardLocation windowsLocation,
                  [[maybe_unused]] const char *fallback) {
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(windowsLocation);
#else
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
#endif
    return QDir::cleanPath(base + QLatin1Char('/') + kFolderName);
}

} // namespace

QString Path() {
    return UnderBase("XDG_STATE_HOME", QStandardPaths::GenericDataLocation, ".local/state");
}

QString CachePath() {
    return UnderBase("XDG_CACHE_HOME", QStandardPaths::GenericCacheLocation, ".cache");
}

Folder::Folder(const QString &path, bool create) {
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString above = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    const std::optional<QByteArray> leaf = PlainName(clean.mid(slash + 1));
    if (!leaf)
        return;
    // The folders above are the user's own choice (the state home may well
    // be a link); only the player's folder itself is held to these rules.
    if (create && !QDir().mkpath(above))
        return;
    const int aboveFd =
        ::open(QFile::encodeName(above).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (aboveFd < 0)
        return;
    const bool made = create && ::mkdirat(aboveFd, leaf->constData(), 0700) == 0;
    const int fd = ::openat(aboveFd, leaf->constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    ::close(aboveFd);
    if (fd < 0)
        return;
    struct stat st {};
    // A folder shared on purpose (others may write it, the sticky bit set,
    // as /tmp) is no one's alone, and is not taken over.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      !((st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH));
    // Made exactly 0700 whatever the umask; one that others could write
    // is taken back.
    if (!ours || ((made || (st.st_mode & (S_IWGRP | S_IWOTH))) && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

Folder::~Folder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Folder::status(const QString &name, struct stat &st) const {
    const std::optional<QByteArray> plain = PlainName(name);
    return isOpen() && plain && ::fstatat(m_fd, plain->constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<QByteArray> Folder::read(const QString &name, qint64 limit) const {
    const std::optional<QByteArray> plain = PlainName(name);
    if (!isOpen() || !plain)
        return std::nullopt;
    return ReadRegularFileAt(m_fd, plain->constData(), limit);
}

bool Folder::write(const QString &name, const QByteArray &bytes) const {
    const std::optional<QByteArray> plain = PlainName(name);
    if (!isOpen() || !plain)
        return false;
    struct stat st {};
    if (status(name, st) && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        return false;
    return WriteFileAtomicallyAt(m_fd, plain->constData(), bytes, 0600) == 0;
}

bool Folder::remove(const QString &name) const {
    const std::optional<QByteArray> plain = PlainName(name);
    struct stat st {};
    if (!plain || !status(name, st) || !S_ISREG(st.st_mode))
        return false;
    return ::unlinkat(m_fd, plain->constData(), 0) == 0;
}

Lock::Lock(const Folder &folder, const QString &name, std::chrono::milliseconds wait) {
    const std::optional<QByteArray> plain = PlainName(name);
    if (!folder.isOpen() || !plain)
        return;
    m_folder = folder.descriptor();
    m_name = *plain;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (m_fd < 0) {
            m_fd =
                ::openat(m_folder, m_name.constData(),
                         O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
            struct stat st {};
            if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
                return;
        }
        const int locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EINTR)
            continue;
        if (locked != 0 && errno != EWOULDBLOCK) {
            // No locks on this file system: go on as before there were any.
            m_held = true;
            return;
        }
        if (locked == 0) {
            // The holder before removed the file as it let go: this one is
            // locked only if it still has the name.
            struct stat mine {
            }, named{};
            if (::fstat(m_fd, &mine) == 0 &&
                ::fstatat(m_folder, m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
                m_held = true;
                return;
            }
            ::close(m_fd);
            m_fd = -1;
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

Lock::~Lock() {
    // Removed while it is still held, so no one else holds it under that
    // name; closing the descriptor lets go of it.
    if (m_held)
        ::unlinkat(m_folder, m_name.constData(), 0);
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QByteArray> ReadFile(const QString &name, qint64 limit) {
    return Folder().read(name, limit);
}

bool WriteFile(const QString &name, const QByteArray &bytes) {
    return Folder(Path(), true).write(name, bytes);
}

} // namespace StateFolder
