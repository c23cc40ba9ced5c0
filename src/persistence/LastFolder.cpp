/*
 * Where takes the stored line only when it ends in a line end and names an existing absolute
 * folder, else home; Remember stores the folder of a chosen file.
 */
#include "persistence/LastFolder.h"

#include "playlist/Playable.h"
#include "runtime/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace LastFolder {

namespace {
const QString kFileName = QStringLiteral("last-folder");
}

QString Where() {
    const std::optional<QByteArray> bytes = StateFolder::ReadFile(kFileName, kSizeLimit);
    // A file without its closing line end is not used.
    if (bytes && bytes->endsWith('\n')) {
        const QString folder = QFile::decodeName(bytes->chopped(1));
        if (!folder.isEmpty() && QDir::isAbsolutePath(folder) && FitsOneLine(folder) &&
            QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void Remember(const QString &chosenFile) {
    if (chosenFile.isEmpty() || !FitsOneLine(chosenFile))
        return;
    // For "/home/u/a.mkv" this gives "/home/u".
    const QString folder = QFileInfo(chosenFile).absolutePath();
    StateFolder::WriteFile(kFileName, QFile::encodeName(folder) + '\n');
}

} // namespace LastFolder
