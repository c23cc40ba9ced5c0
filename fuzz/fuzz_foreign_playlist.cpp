// Other players' playlist files (M3U, M3U8, PLS) as a drop on the playlist
// window reads them, and the natural order a dropped folder is sorted in.
// Whatever the file holds, every entry read is an "http:" link or an existing
// file that is no playlist itself, each fits one line of the playlist file,
// and the order is a strict weak order over the file's lines.
#include "FuzzCheck.h"
#include "playlist/Library.h"
#include "playlist/Playable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    static const char *const kNames[] = {"list.m3u", "list.m3u8", "list.pls", "sub/list.PLS"};
    if (size == 0 || !dir.isValid())
        return 0;
    const QString path = dir.filePath(QString::fromLatin1(kNames[data[0] % 4]));
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    for (const QString &entry : ForeignPlaylistEntries(path)) {
        if (!(IsLink(entry) || FileExists(entry))) {
            FuzzShow("entry", entry);
            FUZZ_CHECK(IsLink(entry) || FileExists(entry));
        }
        FUZZ_CHECK(FitsOneLine(entry));
        FUZZ_CHECK(IsLink(entry) || !IsForeignPlaylist(entry));
    }
    QFile::remove(path);

    // Natural order: irreflexive, asymmetric and transitive over the lines.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n')).mid(0, 24);
    for (const QString &a : lines) {
        FUZZ_CHECK(!NaturalLess(a, a));
        for (const QString &b : lines) {
            FUZZ_CHECK(!(NaturalLess(a, b) && NaturalLess(b, a)));
            for (const QString &c : lines) {
                if (NaturalLess(a, b) && NaturalLess(b, c))
                    FUZZ_CHECK(NaturalLess(a, c));
            }
        }
    }
    return 0;
}
