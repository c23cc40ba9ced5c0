#include "playlist/Library.h"

#include "playlist/Playable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Only ASCII digits make numbers: with other scripts' digits among them a
// letter could fall between two numbers and the order lose transitivity.
bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digits of a run without its leading zeros, so that length then text
// order them by value.
QStringView Significant(QStringView digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

QString DecodePlaylist(const QByteArray &data) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// One line of a playlist as an entry; empty when it is left out.
QString PlaylistEntry(const QString &line, const QDir &base) {
    if (IsLink(line))
        return line;
    QString path;
    if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = QUrl(line).toLocalFile();
    } else {
        // A scheme of two letters or more; one letter is a Windows drive.
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
        if (scheme.match(line).hasMatch())
            return {};
        path = line;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (QDir::isRelativePath(path))
            path = QDir::cleanPath(base.absoluteFilePath(path));
    }
    return !path.isEmpty() && FileExists(path) ? path : QString();
}

} // namespace

const QStringList &MediaExtensions() {
    static const QStringList extensions = {
        QStringLiteral("avi"), QStringLiteral("wmv"), QStringLiteral("mp4"), QStringLiteral("m4v"),
        QStringLiteral("mov"), QStringLiteral("wma"), QStringLiteral("mp3"), QStringLiteral("wav"),
    };
    return extensions;
}

bool IsForeignPlaylist(const QString &path) {
    for (const char *suffix : {".m3u", ".m3u8", ".pls"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool NaturalLess(const QString &a, const QString &b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie]))
                ++ie;
            while (je < b.size() && IsDigit(b[je]))
                ++je;
            const QStringView na = Significant(QStringView(a).mid(i, ie - i));
            const QStringView nb = Significant(QStringView(b).mid(j, je - j));
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (const int c = na.compare(nb); c != 0)
                return c < 0;
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // the same but for case or zeros: a fixed order all the same
}

QStringList MediaFilesInFolder(const QString &folder) {
    const QDir root(folder);
    std::vector<std::pair<QString, QString>> found; // path below the folder, full path
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = it.fileInfo().suffix().toLower();
        if (MediaExtensions().contains(suffix) && FileExists(path))
            found.emplace_back(root.relativeFilePath(path), path);
    }
    std::sort(found.begin(), found.end(),
              [](const auto &x, const auto &y) { return NaturalLess(x.first, y.first); });
    QStringList files;
    files.reserve(qsizetype(found.size()));
    for (auto &f : found)
        files << std::move(f.second);
    return files;
}

QStringList ForeignPlaylistEntries(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = DecodePlaylist(file.readAll());
    const QDir base = QFileInfo(path).absoluteDir();
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineEnd);

    QStringList raw;
    if (path.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive)) {
        static const QRegularExpression key(QStringLiteral("^\\s*File(\\d+)\\s*=(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
        std::vector<std::pair<qlonglong, QString>> numbered;
        for (const QString &line : lines) {
            if (const auto m = key.match(line); m.hasMatch())
                numbered.emplace_back(m.captured(1).toLongLong(), m.captured(2).trimmed());
        }
        std::stable_sort(numbered.begin(), numbered.end(),
                         [](const auto &x, const auto &y) { return x.first < y.first; });
        for (auto &n : numbered)
            raw << std::move(n.second);
    } else {
        for (const QString &line : lines) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
                raw << trimmed;
        }
    }
    QStringList entries;
    for (const QString &line : raw) {
        if (const QString entry = PlaylistEntry(line, base); !entry.isEmpty())
            entries << entry;
    }
    return entries;
}
