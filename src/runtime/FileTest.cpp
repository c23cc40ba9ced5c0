#include "runtime/FileTest.h"

#include <QFile>
#include <sys/stat.h>

bool IsRegularFile(const char *path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExists(const QString &path) {
    return !path.isEmpty() && IsRegularFile(QFile::encodeName(path).constData());
}
