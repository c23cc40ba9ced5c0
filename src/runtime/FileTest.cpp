/*
 * Tests and reads regular files by name, turning each QString into the file system's bytes with
 * FileNameBytes before any system call. ReadRegularFile tests the name first and opens it only
 * afterwards. ReadRegularFileAt tests and opens relative to a folder and never follows a link.
 * Both pass the open descriptor to ReadOpened, which checks its type and size again, reads it in
 * blocks and closes it on every return.
 */
#include "runtime/FileTest.h"

#include "runtime/TextEncoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsRegularFile(const char *path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

QByteArray FileNameBytes(QStringView name) {
    QByteArray bytes;
    AppendUtf8KeepingBytes(bytes, name);
    return bytes;
}

bool FileExists(const QString &path) {
    return !path.isEmpty() && !path.contains(QChar(0)) &&
           IsRegularFile(FileNameBytes(path).constData());
}

namespace {

// The rest of a read once the file is open: a regular file within the limit.
std::optional<QByteArray> ReadOpened(int fd, qint64 limit, const std::atomic<bool> *cancel) {
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The test runs on the open descriptor, so it covers the file actually opened, even if the
    // name was swapped after the earlier test.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return std::nullopt;
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    constexpr qsizetype kBlock = 1 << 20;
    char block[64 * 1024];
    qsizetype sinceCheck = 0;
    for (;;) {
        // Cancellation is polled about once per 1 MiB read (sixteen 64 KiB blocks), not after
        // every read.
        if (cancel && sinceCheck >= kBlock) {
            if (cancel->load(std::memory_order_relaxed))
                return std::nullopt;
            sinceCheck = 0;
        }
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        // The file may grow after the fstat. With a limit of 100 and 90 bytes read, a further
        // 64-byte block makes 154 and refuses the whole read.
        if (data.size() + n > limit)
            return std::nullopt;
        data.append(block, qsizetype(n));
        sinceCheck += n;
    }
    if (cancel && cancel->load(std::memory_order_relaxed))
        return std::nullopt;
    return data;
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace

std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 limit,
                                          const std::atomic<bool> *cancel) {
    if (!FileExists(path))
        return std::nullopt; // never opened: opening a device may act on it
    // Swapped for a FIFO since the test, the open still returns at once.
    const int fd = ::open(FileNameBytes(path).constData(), kReadFlags);
    if (fd < 0)
        return std::nullopt;
    return ReadOpened(fd, limit, cancel);
}

std::optional<QByteArray> ReadRegularFileAt(int folder, const char *name, qint64 limit) {
    struct stat st {};
    // A link at the name fails here, and O_NOFOLLOW refuses one put there before the open.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd = ::openat(folder, name, kReadFlags | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    return ReadOpened(fd, limit, nullptr);
}
