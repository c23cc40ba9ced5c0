#include "runtime/StateFolder.h"

#include "runtime/AtomicFile.h"
#include "runtime/FileTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace StateFolder {

namespace {
const QString kFolderName = QStringLiteral("velpa-player");
}

QString Path() {
#ifdef Q_OS_WIN
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is invalid and ignored, as the base directory rules say.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return QDir::cleanPath(base + QLatin1Char('/') + kFolderName);
}

bool MakePrivate(const QString &path) {
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

std::optional<QByteArray> ReadFile(const QString &name, qint64 limit) {
    return ReadRegularFile(Path() + QLatin1Char('/') + name, limit);
}

bool WriteFile(const QString &name, const QByteArray &bytes) {
    const QString folder = Path();
    if (!MakePrivate(folder))
        return false;
    return WriteFileAtomically(folder + QLatin1Char('/') + name, bytes, 0600) == 0;
}

} // namespace StateFolder
