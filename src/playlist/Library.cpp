#include "playlist/Library.h"

#include "playlist/MediaFormats.h"
#include "playlist/Playable.h"
#include "runtime/FileTest.h"
#include "runtime/TextEncoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <optional>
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

// UTF-16 without a mark: text names files, so it has ASCII characters, and
// each has a zero byte on one side of the pair only. UTF-8 text has no zero
// bytes at all.
TextEncoding UnmarkedUtf16(QByteArrayView data) {
    const qsizetype pairs = std::min<qsizetype>(data.size(), 4096) / 2;
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        even += data[2 * i] == 0;
        odd += data[2 * i + 1] == 0;
    }
    if (pairs == 0 || (even > 0) == (odd > 0))
        return TextEncoding::Plain;
    if (4 * std::max(even, odd) < pairs)
        return TextEncoding::Plain;
    return odd > 0 ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
}

QString DecodePlaylist(QByteArrayView data) {
    if (const ByteOrderMark mark = MarkOf(data); mark.encoding != TextEncoding::Plain)
        return DecodeMarked(data, mark.encoding, mark.size);
    if (const TextEncoding utf16 = UnmarkedUtf16(data); utf16 != TextEncoding::Plain)
        return DecodeMarked(data, utf16, 0);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    return text;
}

// Lines end at CR LF, a lone CR or a lone LF.
QList<QStringView> SplitLines(const QString &text) {
    QList<QStringView> lines;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << all.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines << all.mid(start);
    return lines;
}

// One line of a playlist as an entry; empty when it is left out.
QString PlaylistEntry(const QString &line, const QDir &base) {
    if (IsLink(line))
        return FitsOneLine(line) ? line : QString();
    QString path;
    if (line.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = LocalPathOf(QUrl(line));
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
    // A playlist inside a playlist is not read, nor taken as an entry.
    if (path.isEmpty() || !FitsOneLine(path) || IsForeignPlaylist(path))
        return {};
    return FileExists(path) ? path : QString();
}

constexpr int kCheckEvery = 256;

} // namespace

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

QString LocalPathOf(const QUrl &url) {
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return {};
    QUrl local(url);
    if (local.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        local.setHost(QString());
    else if (!local.host().isEmpty())
        return {}; // another machine's file
    local.setScheme(QStringLiteral("file"));
    return local.toLocalFile();
}

QStringList MediaFilesInFolder(const QString &folder, IntakeProgress *progress) {
    const QDir root(folder);
    std::vector<std::pair<QString, QString>> found; // path below the folder, full path
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int sinceCheck = 0;
    while (it.hasNext()) {
        if (progress && ++sinceCheck == kCheckEvery) {
            sinceCheck = 0;
            if (progress->cancelled())
                return {};
        }
        const QString path = it.next();
        const QString suffix = it.fileInfo().suffix().toLower();
        if (MediaExtensions().contains(suffix) && FitsOneLine(path) && FileExists(path)) {
            found.emplace_back(root.relativeFilePath(path), path);
            if (progress)
                progress->found.fetch_add(1, std::memory_order_relaxed);
            if (qsizetype(found.size()) >= kFolderFilesLimit)
                break;
        }
    }
    if (progress && progress->cancelled())
        return {};
    std::sort(found.begin(), found.end(),
              [](const auto &x, const auto &y) { return NaturalLess(x.first, y.first); });
    QStringList files;
    files.reserve(qsizetype(found.size()));
    for (auto &f : found)
        files << std::move(f.second);
    return files;
}

QStringList ForeignPlaylistEntries(const QString &path, IntakeProgress *progress) {
    std::optional<QByteArray> data =
        ReadRegularFile(path, kForeignPlaylistLimit, progress ? &progress->cancel : nullptr);
    if (!data)
        return {};
    const QString text = DecodePlaylist(*data);
    data.reset();
    const QDir base = QFileInfo(path).absoluteDir();
    const QList<QStringView> lines = SplitLines(text);

    // Each line is looked at once, and only the entries it gives are kept.
    QStringList entries;
    auto take = [&](const QString &line) {
        if (QString entry = PlaylistEntry(line, base); !entry.isEmpty()) {
            entries << std::move(entry);
            if (progress)
                progress->found.fetch_add(1, std::memory_order_relaxed);
        }
    };
    int sinceCheck = 0;
    auto cancelled = [&] {
        if (!progress || ++sinceCheck < kCheckEvery)
            return false;
        sinceCheck = 0;
        return progress->cancelled();
    };
    const bool pls = path.endsWith(QLatin1String(".pls"), Qt::CaseInsensitive);
    static const QRegularExpression key(QStringLiteral("^File(\\d+)\\s*=(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<qlonglong, QString>> numbered;
    for (const QStringView line : lines) {
        if (cancelled())
            return {};
        const QStringView trimmed = line.trimmed();
        if (pls) {
            if (!trimmed.startsWith(QLatin1String("file"), Qt::CaseInsensitive))
                continue;
            if (const auto m = key.match(trimmed.toString()); m.hasMatch())
                numbered.emplace_back(m.captured(1).toLongLong(), m.captured(2).trimmed());
        } else if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#'))) {
            take(trimmed.toString());
        }
    }
    // A PLS file's entries go by their numbers.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    for (const auto &n : numbered) {
        if (cancelled())
            return {};
        take(n.second);
    }
    return entries;
}
