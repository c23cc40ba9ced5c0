/*
 * Loads an INI file into a list of lines, each keeping its raw bytes next to a parsed kind, name
 * and value, and writes the whole list back on save. The constructor finds the encoding from a
 * byte-order mark and strips the mark; splitLines then cuts the rest into lines, and parseLine
 * classifies each one. Lookups go through findSection, which gives a range from a header to the
 * next header, and then findKey within that range. writeString replaces or inserts lines built by
 * makeLine, so a changed line's bytes and parsed fields come from the same text. save adds the
 * mark back and ends every line with CR LF in the file's encoding.
 */
#include "persistence/ProfileFile.h"

#include "runtime/AtomicFile.h"

#include "runtime/Errors.h"

#include <QFile>

ProfileFile::ProfileFile(const QString &path) : m_path(path) {
    QFile file(path);
    // A missing file leaves an empty profile that save may create. A file that exists but will not
    // open is marked unreadable, so save refuses it.
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = file.exists();
        return;
    }
    QByteArray bytes = file.readAll();
    // A read error part way through leaves only part of the file, so it is treated like a file
    // that would not open.
    if (file.error() != QFileDevice::NoError) {
        m_unreadable = true;
        return;
    }
    // A byte-order mark tells the encoding, as it does to the profile functions: an editor's
    // "Unicode" save is UTF-16 with one.
    if (bytes.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16Le;
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16Be;
        bytes.remove(0, 2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8Bom;
        bytes.remove(0, 3);
    }
    // A stray last byte is no character, and keeping it would shift every unit saved after it.
    if ((m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be) && bytes.size() % 2)
        bytes.chop(1);
    splitLines(bytes);
}

namespace {

constexpr char16_t kCr = u'\r', kLf = u'\n';

// The UTF-16 code unit at byte offset i (i + 1 < bytes.size()).
char16_t Utf16Unit(const QByteArray &bytes, qsizetype i, bool littleEndian) {
    const uchar first = uchar(bytes[i]), second = uchar(bytes[i + 1]);
    // For example, bytes 0x41 0x00 give 0x0041 in little endian and 0x4100 in big endian.
    return littleEndian ? char16_t(second << 8 | first) : char16_t(first << 8 | second);
}

} // namespace

void ProfileFile::splitLines(const QByteArray &bytes) {
    const bool utf16 = m_encoding == Encoding::Utf16Le || m_encoding == Encoding::Utf16Be;
    // Line ends are found per code unit, so in UTF-16 a 0x0D or 0x0A byte inside another character
    // does not split a line.
    const qsizetype width = utf16 ? 2 : 1;
    const auto unit = [&](qsizetype i) {
        return utf16 ? Utf16Unit(bytes, i, m_encoding == Encoding::Utf16Le)
                     : char16_t(uchar(bytes[i]));
    };
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char16_t c = unit(i);
        if (c != kCr && c != kLf) {
            i += width;
            continue;
        }
        // The slice leaves out the end character. An empty slice gives an empty Other line, which
        // keeps a blank line in its place.
        m_lines.append(parseLine(bytes.mid(start, i - start)));
        i += width;
        // CR followed by LF is one line end, while CR CR is two. For example, a CR LF b LF gives
        // the lines a and b, and since start then equals the size, no empty line follows.
        if (c == kCr && i < bytes.size() && unit(i) == kLf)
            i += width;
        start = i;
    }
    // Text after the last line end still forms a line. An empty file gives no lines at all.
    if (start < bytes.size())
        m_lines.append(parseLine(bytes.mid(start)));
}

QString ProfileFile::decode(const QByteArray &bytes) const {
    if (m_encoding == Encoding::Bytes || m_encoding == Encoding::Utf8Bom)
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size() / 2);
    // The loop ignores an unpaired last byte.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(Utf16Unit(bytes, i, m_encoding == Encoding::Utf16Le)));
    return text;
}

QByteArray ProfileFile::encode(const QString &text) const {
    if (m_encoding == Encoding::Bytes || m_encoding == Encoding::Utf8Bom)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Each UTF-16 unit is written as two bytes, so a character outside the basic plane goes out as
    // its two surrogate units. For example, 'A' in little endian gives 0x41 0x00.
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        if (m_encoding == Encoding::Utf16Le) {
            bytes.append(low);
            bytes.append(high);
        } else {
            bytes.append(high);
            bytes.append(low);
        }
    }
    return bytes;
}

ProfileFile::Line ProfileFile::parseLine(const QByteArray &bytes) const {
    Line line;
    line.bytes = bytes;
    // Classification works on the decoded, trimmed text, while the bytes stay as read for writing
    // back.
    const QString text = decode(bytes).trimmed();
    if (text.isEmpty() || text.startsWith(u';'))
        return line;
    if (text.startsWith(u'[')) {
        // The name ends at the line's last "]": "[Form] ; note [x]" is the section
        // "Form] ; note [x", as the profile functions see it.
        const qsizetype close = text.lastIndexOf(u']');
        // "[" alone, or "[x" with no "]", is not a section and falls through to be read as a key
        // named by the whole text. "[]" is a section with an empty name.
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = text.mid(1, close - 1).trimmed();
            return line;
        }
    }
    // Like the profile functions, a line without "=" is a key without a value: it reads as
    // absent, but writing that key fills in the line instead of adding a second one.
    line.kind = Kind::Key;
    // Only the first "=" splits: "a = b=c" has the name "a" and the value "b=c".
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) {
        line.name = text;
    } else {
        line.hasEquals = true;
        line.name = text.left(equals).trimmed();
        line.value = text.mid(equals + 1).trimmed();
    }
    return line;
}

std::optional<std::pair<qsizetype, qsizetype>>
ProfileFile::findSection(const QString &section) const {
    const QString wanted = section.trimmed();
    // Only the first matching header counts, so a later duplicate section is never found.
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Kind::Section ||
            m_lines[i].name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        qsizetype end = i + 1;
        // The range runs to the next header of any name. Keys above the first header belong to no
        // section and cannot be read or written.
        while (end < m_lines.size() && m_lines[end].kind != Kind::Section)
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

qsizetype ProfileFile::findKey(std::pair<qsizetype, qsizetype> range, const QString &key) const {
    const QString wanted = key.trimmed();
    for (qsizetype i = range.first + 1; i < range.second; ++i) {
        if (m_lines[i].kind == Kind::Key &&
            m_lines[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ProfileFile::readString(const QString &section, const QString &key,
                                const QString &def) const {
    const auto range = findSection(section);
    if (!range)
        return def;
    const qsizetype index = findKey(*range, key);
    // A key line with no "=" gives the default, as does a missing section or key.
    if (index < 0 || !m_lines[index].hasEquals)
        return def;
    const QString &value = m_lines[index].value;
    // A value of "x" in double quotes reads as x. A lone quote character, or 'x" with unlike ends,
    // is returned unchanged.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

void ProfileFile::writeString(const QString &section, const QString &key, const QString &value) {
    const auto range = findSection(section);
    if (!range) {
        m_lines.append(makeLine(u'[' + section + u']'));
        m_lines.append(makeLine(key + u'=' + value));
        return;
    }
    const qsizetype index = findKey(*range, key);
    // The whole line is rebuilt, so any blanks around the old "=" are not kept.
    if (index >= 0) {
        // The name keeps the spelling the file already has.
        m_lines[index] = makeLine(m_lines[index].name + u'=' + value);
        return;
    }
    // Comments and blank lines that close a section stay below its keys.
    qsizetype insertAt = range->first + 1;
    // For lines header, a=1, ;note, blank, insertAt becomes 2, which puts the new key between a=1
    // and the note. A section with no keys gets the new key right after its header.
    for (qsizetype i = range->first + 1; i < range->second; ++i) {
        if (m_lines[i].kind == Kind::Key)
            insertAt = i + 1;
    }
    m_lines.insert(insertAt, makeLine(key + u'=' + value));
}

void ProfileFile::save() const {
    const auto failure = [this] {
        return AppError(QStringLiteral("Unable to write to ") + m_path);
    };
    if (m_unreadable)
        throw failure();

    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Bytes:
        break;
    case Encoding::Utf8Bom:
        bytes = "\xEF\xBB\xBF";
        break;
    case Encoding::Utf16Le:
        bytes = "\xFF\xFE";
        break;
    case Encoding::Utf16Be:
        bytes = "\xFE\xFF";
        break;
    }
    // The line end is encoded too, so a UTF-16 file gets four bytes for each CR LF.
    const QByteArray lineEnd = encode(QStringLiteral("\r\n"));
    for (const Line &line : m_lines) {
        // Unchanged lines go out with their bytes as read. Every line, the last one included, gets
        // a line end, so a file that lacked a final one gains it.
        bytes += line.bytes;
        bytes += lineEnd;
    }
    // A nonzero result from WriteFileAtomically counts as failure and raises the same error as an
    // unreadable file.
    if (WriteFileAtomically(m_path, bytes) != 0)
        throw failure();
}
