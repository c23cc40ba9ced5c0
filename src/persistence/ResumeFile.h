#pragma once

#include "playback/ResumeMemory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <optional>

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
//
// Two runs of the player share the file. A save takes a lock beside it
// ("places.lock", waited for at most kLockWait, else the save is skipped),
// reads the file again, applies what this run changed since its last load
// or save (Merge) and replaces the file atomically. The file lives in the
// state folder's rules (StateFolder::Folder): no link is followed, and a
// folder that is not the user's own is not used at all.
class ResumeFile : public ResumeStore {
public:
    explicit ResumeFile(QString path = DefaultPath());

    static QString DefaultPath(); // <state folder>/places
    // Larger files are not read.
    static constexpr qint64 kSizeLimit = 16 * 1024 * 1024;
    // How long a save waits for another run's save to end.
    static constexpr std::chrono::milliseconds kLockWait{500};

    static QByteArray Encode(const ResumeMemory &memory);
    // False, with the memory left empty and on, when the bytes are not a
    // whole file of this kind.
    static bool Decode(QByteArrayView bytes, ResumeMemory &memory);
    // What a save writes: the file as it is now (`theirs`) with this run's
    // changes applied, the changes being what `ours` has that `base` (the
    // memory as it was loaded or last saved) had not. Places added or
    // changed come first, as the most recent; places forgotten go, and so
    // does everything when "forget all" was used (clears()); the switch is
    // ours where we turned it, else theirs. Whatever this run did not touch
    // stays as the other run left it, so a place another run forgot is not
    // brought back.
    static ResumeMemory Merge(const ResumeMemory &base, const ResumeMemory &ours,
                              const ResumeMemory &theirs);

    // Neither raises nor reports: a file that cannot be read holds nothing,
    // and one that cannot be written (read-only, a folder or a link in its
    // place, no room, the lock not had in time) is left as it is. Written
    // with mode 0600.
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
    QString m_path, m_folder, m_name;
    Stamp m_readStamp;
    ResumeMemory m_read;
    // The memory as this run last had it from the file or gave it; none
    // before the first load, when a save writes the memory as it is.
    std::optional<ResumeMemory> m_base;
};
