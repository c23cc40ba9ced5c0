/*
 * Reads, writes and merges the file of remembered playback places that runs of the player share.
 * Encode and Decode turn a ResumeMemory into the line format and back. AppendText and TextOf
 * escape and restore the two text fields, and ReadPlace checks each place line. load keeps the
 * last decoded memory with a stamp of the file it came from, and reads again when the file is not
 * a regular file or its stamp differs. save takes the lock, reads the file again, merges this
 * run's changes against m_base with Merge, and writes the result, so each save applies only the
 * changes made since the last load or save.
 */
#include "persistence/ResumeFile.h"

#include "playlist/Playable.h"
#include "runtime/StateFolder.h"
#include "runtime/TextEncoding.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <vector>

namespace {

const QByteArray kMagic = QByteArrayLiteral("velpa-player places 1");
const QByteArray kOn = QByteArrayLiteral("resume on");
const QByteArray kOff = QByteArrayLiteral("resume off");
const QByteArray kEnd = QByteArrayLiteral("end ");

void AppendText(QByteArray &out, const QString &text) {
    QByteArray utf8;
    // The text becomes UTF-8 first. Only the escape sign and the three characters that could end a
    // field or a line are percent-encoded, so "50%" followed by TAB becomes "50%25%09".
    AppendUtf8KeepingBytes(utf8, text);
    for (const char c : utf8) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
}

QString TextOf(QByteArrayView field) {
    // fromPercentEncoding undoes any %XX sequence, not just the four that AppendText writes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(field.toByteArray());
    std::vector<char16_t> units(size_t(bytes.size()));
    // The buffer has one unit per byte, and the count n that the decoder returns sets the string's
    // length.
    const qsizetype n = DecodeUtf8KeepingBytes(bytes, units.data());
    return QString(reinterpret_cast<const QChar *>(units.data()), n);
}

bool ReadCount(QByteArrayView text, qint64 low, qint64 high, qint64 &value) {
    // Digits only: no sign, blank or other base.
    if (text.isEmpty() || text.size() > 19)
        return false;
    // Leading zeros pass, so "007" reads as 7.
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

// One line as a place; false for anything else.
bool ReadPlace(QByteArrayView line, ResumeEntry &entry) {
    const QList<QByteArrayView> fields = [&line] {
        QList<QByteArrayView> parts;
        qsizetype from = 0;
        // Running i up to the size lets the end of the line close the last field, so a TAB b TAB
        // splits into three fields, the last one empty.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '\t') {
                parts << line.sliced(from, i - from);
                from = i + 1;
            }
        }
        return parts;
    }();
    // A TAB inside a text field would have been written as %09, so any other field count means the
    // line is not one of ours.
    if (fields.size() != 6)
        return false;
    qint64 position = 0, audio = 0, subtitle = 0;
    if (!ReadCount(fields[0], 0, std::numeric_limits<qint64>::max(), position) ||
        !ReadCount(fields[1], 0, Resume::kHighestTrackId, audio) ||
        !ReadCount(fields[2], 0, Resume::kHighestTrackId, subtitle))
        return false;
    bool ok = false;
    const double speed = fields[3].toByteArray().toDouble(&ok);
    // A non-finite speed fails here, before the range test.
    if (!ok || !std::isfinite(speed) || speed < Resume::kSlowest || speed > Resume::kFastest)
        return false;
    entry.key = TextOf(fields[4]);
    entry.place.subtitleFile = TextOf(fields[5]);
    // An empty key, or either text refused by FitsOneLine, means the whole line is not a place.
    if (entry.key.isEmpty() || !FitsOneLine(entry.key) || !FitsOneLine(entry.place.subtitleFile))
        return false;
    // The place is filled only after every check passes. A refused line may leave the key set, but
    // Decode drops that entry.
    entry.place.position = position;
    entry.place.audioTrack = int(audio);
    entry.place.subtitleTrack = int(subtitle);
    entry.place.speed = speed;
    return true;
}

} // namespace

ResumeFile::ResumeFile(QString path) : m_path(std::move(path)) {
    // The folder and the name are kept apart because every file operation goes through a
    // StateFolder::Folder opened on the folder and given the bare name.
    const QFileInfo info(m_path);
    m_folder = info.absolutePath();
    m_name = info.fileName();
}

QString ResumeFile::DefaultPath() {
    return StateFolder::Path() + QStringLiteral("/places");
}

QByteArray ResumeFile::Encode(const ResumeMemory &memory) {
    QByteArray out;
    out.reserve(64 + memory.entries().size() * 128);
    out += kMagic + '\n';
    out += (memory.enabled() ? kOn : kOff) + '\n';
    // Only the lines actually written are counted, so the entries skipped below do not break the
    // closing count.
    qint64 lines = 0;
    for (const ResumeEntry &e : memory.entries()) {
        // Neither text may end the line early; such an entry is not kept.
        if (!FitsOneLine(e.key) || !FitsOneLine(e.place.subtitleFile))
            continue;
        out += QByteArray::number(e.place.position) + '\t' +
               QByteArray::number(e.place.audioTrack) + '\t' +
               QByteArray::number(e.place.subtitleTrack) + '\t' +
               QByteArray::number(e.place.speed, 'g', 17) + '\t';
        AppendText(out, e.key);
        out += '\t';
        AppendText(out, e.place.subtitleFile);
        out += '\n';
        ++lines;
    }
    out += kEnd + QByteArray::number(lines) + '\n';
    return out;
}

bool ResumeFile::Decode(QByteArrayView bytes, ResumeMemory &memory) {
    // The memory is reset before any check, so every false return leaves it as a new ResumeMemory.
    memory = ResumeMemory();
    if (!bytes.endsWith('\n'))
        return false;
    // The lines are counted and the closing one read first; only as many
    // place lines are read as the memory keeps, so that a foreign file of
    // many short lines costs no more than a whole one of ours.
    const qint64 lineCount = std::count(bytes.begin(), bytes.end(), '\n');
    const QByteArrayView body = bytes.first(bytes.size() - 1);
    // When the body holds no newline, lastIndexOf gives -1 and the last line starts at 0.
    const QByteArrayView last = body.sliced(body.lastIndexOf('\n') + 1);
    qint64 count = -1;
    // For example, magic, switch, two places and "end 2" make five newlines, and 5 - 3 = 2. The
    // match means every nextLine call below finds a newline.
    if (lineCount < 3 || !last.startsWith(kEnd) ||
        !ReadCount(last.sliced(kEnd.size()), 0, std::numeric_limits<qint64>::max(), count) ||
        count != lineCount - 3)
        return false;
    qsizetype from = 0;
    auto nextLine = [&] {
        const qsizetype end = bytes.indexOf('\n', from);
        const QByteArrayView line = bytes.sliced(from, end - from);
        from = end + 1;
        return line;
    };
    if (nextLine() != kMagic)
        return false;
    const QByteArrayView switchLine = nextLine();
    if (switchLine != kOn && switchLine != kOff)
        return false;
    QList<ResumeEntry> entries;
    // At most kMostEntries lines are read. A line that is not a place is dropped, but the file
    // still counts as read.
    for (qint64 i = 0; i < std::min<qint64>(count, Resume::kMostEntries); ++i) {
        ResumeEntry entry;
        if (ReadPlace(nextLine(), entry))
            entries << std::move(entry);
    }
    memory.setEnabled(switchLine == kOn);
    memory.setEntries(std::move(entries));
    return true;
}

ResumeMemory ResumeFile::Merge(const ResumeMemory &base, const ResumeMemory &ours,
                               const ResumeMemory &theirs) {
    ResumeMemory merged;
    // The switch follows ours only if this run changed it since base. Base on, ours off, theirs on
    // gives off; base on, ours on, theirs off also gives off.
    merged.setEnabled(ours.enabled() != base.enabled() ? ours.enabled() : theirs.enabled());
    QList<ResumeEntry> entries;
    QSet<QString> touched;
    // Places that are new or changed in ours go first, in ours' order. Unchanged ones are left for
    // theirs to supply, so another run's newer value for them wins.
    for (const ResumeEntry &e : ours.entries()) {
        const ResumePlace *before = base.placeOf(e.key);
        if (!before || *before != e.place) {
            entries << e;
            touched.insert(e.key);
        }
    }
    // Different clears mean a forget-all happened since base, and then nothing of theirs is kept.
    if (ours.clears() == base.clears()) {
        for (const ResumeEntry &e : base.entries())
            if (!ours.placeOf(e.key))
                touched.insert(e.key); // forgotten here
        // For example, base A=1 B=2, ours C=5 A=1 and theirs B=3 A=1 D=4 give C=5, A=1, D=4: C is
        // new, and B was forgotten here.
        for (const ResumeEntry &e : theirs.entries())
            if (!touched.contains(e.key))
                entries << e;
    }
    merged.setEntries(std::move(entries));
    return merged;
}

namespace {

// The file's identity, a link not followed; size -1: no regular file.
template <typename Stamp> Stamp StampOf(const StateFolder::Folder &folder, const QString &name) {
    Stamp stamp;
    struct stat st {};
    if (folder.status(name, st) && S_ISREG(st.st_mode)) {
        stamp.device = quint64(st.st_dev);
        stamp.inode = quint64(st.st_ino);
        stamp.size = qint64(st.st_size);
        // The time is kept in nanoseconds, so two writes within one second still differ.
        stamp.modified = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    return stamp;
}

} // namespace

void ResumeFile::load(ResumeMemory &memory) {
    const StateFolder::Folder folder(m_folder);
    const Stamp stamp = StampOf<Stamp>(folder, m_name);
    if (stamp.size < 0 || stamp != m_readStamp) {
        // The stamp and the memory are cleared first, so a failed read leaves nothing and the next
        // load tries again.
        m_readStamp = {};
        m_read = ResumeMemory();
        if (const std::optional<QByteArray> bytes = folder.read(m_name, kSizeLimit)) {
            Decode(*bytes, m_read);
            // The stamp is kept even when Decode refused the bytes, so an unchanged bad file is
            // not read again while m_read stays empty.
            m_readStamp = stamp;
        }
    }
    memory = m_read;
    // Later saves merge against this, so changes are counted from this load.
    m_base = m_read;
}

void ResumeFile::save(const ResumeMemory &memory) {
    const StateFolder::Folder folder(m_folder, true);
    // A file the user made read-only stays as it is (the superuser could
    // write it anyway); so does anything that is not a regular file.
    struct stat st {};
    // A file that does not exist yet passes these checks.
    if (!folder.isOpen() ||
        (folder.status(m_name, st) && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))))
        return;
    const StateFolder::Lock lock(folder, m_name + QStringLiteral(".lock"), kLockWait);
    if (!lock.held())
        return;
    ResumeMemory theirs;
    // A file that cannot be read or decoded leaves theirs empty, and the merge then keeps only
    // this run's changes.
    if (const std::optional<QByteArray> bytes = folder.read(m_name, kSizeLimit))
        Decode(*bytes, theirs);
    // Without a base no load has happened yet, so the memory is written as given.
    ResumeMemory merged = m_base ? Merge(*m_base, memory, theirs) : memory;
    if (folder.write(m_name, Encode(merged))) {
        // The merged result becomes the cached read with a fresh stamp, so the next load returns
        // it without reading, unless another run writes in between.
        m_read = std::move(merged);
        m_readStamp = StampOf<Stamp>(folder, m_name);
        // The base becomes the caller's memory rather than the merged one, so the next save counts
        // as changes only what this run does from now on.
        m_base = memory;
    } else {
        // A failed write clears the stamp, so the next load reads the file again.
        m_readStamp = {};
    }
}
