/*
 * Maps an errno value from a failed file operation to the short text the user sees. Any other
 * code, zero included, is shown by number: 5 gives "I/O error 5".
 */
#include "runtime/Errors.h"

#include <cerrno>

QString IoErrorText(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("File not found");
    case ENOTDIR:
        return QStringLiteral("Path not found");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return QStringLiteral("File access denied");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Disk full");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many open files");
    default:
        return QStringLiteral("I/O error %1").arg(err);
    }
}
