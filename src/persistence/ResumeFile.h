#pragma once

#include "playback/ResumeMemory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The remembered places between runs, in a file of the player's own in the
// user's state folder (never in the documents folder's two files). Text:
//
//   velpa-player places 1           what the file is, and its version
//   resume on                       or "resume off"
//   <position> TAB <audio id> TAB <subtitle id> TAB <speed> TAB <entry> TAB <subtitle file>
//   ...                             one line a place, the most recent first
//   end <number of place lines>
//
// The position counts 100 ns units; the texts are UTF-8 with "%", TAB, CR
// and LF written as %25, %09, %0D and %0A. A file that does not end with its
// count (cut short) or does not start so holds nothing; a line that does
// not read as a place is left out.
class ResumeFile : public ResumeStore {
public:
    explicit ResumeFile(QString path = DefaultPath());

    static QString DefaultPath(); // <state folder>/places
    // Larger files are not read.
    static constexpr qint64 kSizeLimit = 16 * 1024 * 1024;

    static QByteArray Encode(const ResumeMemory &memory);
    // False, with the memory left empty and on, when the bytes are not a
    // whole file of this kind.
    static bool Decode(QByteArrayView bytes, ResumeMemory &memory);

    // Neither raises nor reports: a file that cannot be read holds nothing,
    // and one that cannot be written (read-only, a folder in its place, no
    // room) is left as it is. Written with mode 0600.
    void load(ResumeMemory &memory) override;
    void save(const ResumeMemory &memory) override;

    const QString &path() const { return m_path; }

private:
    // What the last read found, and the file it came from: a file that is
    // still the same one (same inode, size and time) is not read again. Each
    // save goes through a new file, so it never looks the same.
    struct Stamp {
        quint64 device = 0, inode = 0;
        qint64 size = -1, modified = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp StampOf(const QString &path); // size -1: no regular file
    QString m_path;
    Stamp m_readStamp;
    ResumeMemory m_read;
};
