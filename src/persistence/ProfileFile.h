#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// An INI file read and changed the way the Windows profile functions treat one, so that files
// written by the Windows versions of the player keep their meaning and their look: section and
// key names match regardless of letter case and of blanks around them, the first of duplicate
// sections or keys is the one that counts, CR LF, LF and a lone CR each end a line, and lines
// the player does not change (comments, foreign sections, blank lines) are written back byte
// for byte. A file that starts with a UTF-16 (little or big endian) or UTF-8 byte-order mark is
// read in that encoding and saved in it again, mark included; any other file is UTF-8.
class ProfileFile {
public:
    // Reads the file if there is one; a missing file is an empty profile.
    explicit ProfileFile(const QString &path);

    const QString &path() const { return m_path; }

    // A value enclosed in a matching pair of double or single quotes is given without them. A key
    // line without "=" reads as absent.
    QString readString(const QString &section, const QString &key, const QString &def) const;

    // Changes the profile in memory only. An existing key keeps its line's position; a new key
    // follows the last key of its section; a missing section is added at the end of the file.
    // Neither argument may contain a line break.
    void writeString(const QString &section, const QString &key, const QString &value);

    // Replaces the file as a whole (CR LF line ends, the encoding it was read in) through a
    // temporary file in the same folder, so a crash or a full disk leaves the old file intact.
    // Throws AppError("Unable to write to <path>") when that fails.
    void save() const;

private:
    // Plain bytes are UTF-8 text; the others begin with their byte-order mark.
    enum class Encoding { Bytes, Utf8Bom, Utf16Le, Utf16Be };
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray bytes; // as read, in the file's encoding, without the line end
        Kind kind = Kind::Other;
        QString name;           // section or key name, trimmed
        QString value;          // key value, trimmed, quotes kept
        bool hasEquals = false; // a key line without "=" has no value to read
    };

    void splitLines(const QByteArray &bytes);
    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text) const;
    Line parseLine(const QByteArray &bytes) const;
    Line makeLine(const QString &text) const { return parseLine(encode(text)); }
    // The header's index and the index just past the section's last line.
    std::optional<std::pair<qsizetype, qsizetype>> findSection(const QString &section) const;
    qsizetype findKey(std::pair<qsizetype, qsizetype> range, const QString &key) const;

    QString m_path;
    Encoding m_encoding = Encoding::Bytes;
    QList<Line> m_lines;
    // A file that exists but could not be read is never overwritten by what little we know of
    // it; the profile functions refuse to write to such a file as well.
    bool m_unreadable = false;
};
