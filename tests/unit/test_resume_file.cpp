// The file of remembered places: its shape, its bad shapes, and its mode.
#include "persistence/ResumeFile.h"
#include "runtime/StateFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One second in MediaTime units; the decoded line at the end shows 700000000 units reading as 70 *
// kS, so kS is 10,000,000.
constexpr MediaTime kS = Resume::kSecond;

// Three places, remembered oldest first; the newest comes first in the entries, so the third one,
// with the tab, the percent sign and the lone surrogate, is the file's first place line.
ResumeMemory Sample() {
    ResumeMemory memory;
    memory.remember("/films/old.mkv", {600 * kS, 0, 0, {}, 1.0});
    memory.remember("http://host/a%20b.mp4", {61 * kS + 5, 1, 0, {}, 0.5});
    // Texts that could break a line or a field, and bytes that are no UTF-8.
    memory.remember(QString("/films/Фильм\t100%.mkv") + QChar(0xDCFF),
                    {4000 * kS, 2, 3, "/subs/Фильм\t%.srt", 1.25});
    return memory;
}

// Permission bits only; st starts zeroed, so a failed stat gives 0.
mode_t ModeOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(ResumeFile, KeepsEverythingAcrossASaveAndALoad) {
    // Each pass loads into a memory set to the opposite switch, so the check proves the load sets
    // it; the last pass, with the switch off, leaves the file read below.
    for (const bool enabled : {true, false}) {
        ResumeMemory memory = Sample();
        memory.setEnabled(enabled);
        ResumeFile file(TestHome() + "/state/places");
        file.save(memory);
        ResumeMemory read;
        read.setEnabled(!enabled);
        file.load(read);
        EXPECT_EQ(read.enabled(), enabled);
        EXPECT_EQ(read.entries(), memory.entries());
    }
    // Readable as text: the magic line first, one line a place, the count last.
    const QList<QByteArray> lines = ReadBytes(TestHome() + "/state/places").split('\n');
    // Seven pieces: the magic line, the switch, three places, the count, and an empty piece after
    // the final newline.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "velpa-player places 1");
    EXPECT_EQ(lines[1], "resume off");
    // Fields are tab-separated; a tab and a percent sign in a path become %09 and %25, other bytes
    // stay raw, and the lone surrogate becomes the single byte 0xFF.
    EXPECT_TRUE(
        lines[2].endsWith("\t/films/\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC%09100%25.mkv\xFF\t"
                          "/subs/\xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC%09%25.srt"))
        << lines[2].toStdString();
    EXPECT_EQ(lines[5], "end 3");
}

TEST(ResumeFile, WhereItLives) {
    qputenv("XDG_STATE_HOME", (TestHome() + "/xdg-state").toLocal8Bit());
    EXPECT_EQ(ResumeFile::DefaultPath(), TestHome() + "/xdg-state/velpa-player/places");
    // A relative value is no base folder.
    qputenv("XDG_STATE_HOME", "relative/state");
    // A relative or unset value falls back to .local/state under the home folder, as the XDG base
    // directory rules require.
    EXPECT_EQ(ResumeFile::DefaultPath(), TestHome() + "/.local/state/velpa-player/places");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(ResumeFile::DefaultPath(), TestHome() + "/.local/state/velpa-player/places");
    // Neither of the documents folder's files.
    EXPECT_FALSE(ResumeFile::DefaultPath().startsWith(TestDocuments()));
}

TEST(ResumeFile, PrivateModeWhateverTheUmaskOrTheFileBefore) {
    // With no umask, the 0600 and 0700 below must come from the saver itself; the old mask is
    // restored at the end.
    const mode_t mask = ::umask(0);
    const QString path = ResumeFile::DefaultPath();
    ResumeFile file;
    file.save(Sample());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(StateFolder::Path()), 0700u);
    // A file made readable by others becomes private again on the next save.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    ASSERT_EQ(ModeOf(path), 0604u);
    file.save(Sample());
    EXPECT_EQ(ModeOf(path), 0600u);
    ::umask(mask);
}

// Every bad shape reads as nothing remembered, with the switch on; a save
// afterwards never raises.
TEST(ResumeFile, BadShapesHoldNothing) {
    // A good file; most cases change one word of it with replace, so each is wrong in one place
    // only.
    const QByteArray whole = ResumeFile::Encode(Sample());
    struct Case {
        const char *what;
        std::function<void(const QString &)> make;
    };
    // Cases run in order into bad0, bad1 and so on, so the folder case, the eighth, is at bad7.
    // The garbage bytes carry an explicit length of 12 to keep the leading NUL, where the plain
    // char pointer form would stop. Opening a FIFO for reading waits for a writer, so that case
    // also shows the load returns.
    const Case cases[] = {
        {"missing", [](const QString &) {}},
        {"empty", [](const QString &p) { WriteBytes(p, ""); }},
        {"garbage",
         [](const QString &p) { WriteBytes(p, QByteArray("\x00\xFF garbage\n\n", 12)); }},
        {"foreign", [](const QString &p) { WriteBytes(p, "[Form]\nTop=1\n"); }},
        {"a newer version",
         [&](const QString &p) {
             WriteBytes(p, QByteArray(whole).replace("places 1", "places 2"));
         }},
        {"the switch unreadable",
         [&](const QString &p) {
             WriteBytes(p, QByteArray(whole).replace("resume on", "resume ?"));
         }},
        {"a count that does not match",
         [&](const QString &p) { WriteBytes(p, QByteArray(whole).replace("end 3", "end 4")); }},
        {"a folder in its place", [](const QString &p) { QDir().mkpath(p); }},
        {"too large",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // One byte over ResumeFile::kSizeLimit, made by resizing rather than by writing it
             // out.
             ASSERT_TRUE(f.resize(ResumeFile::kSizeLimit + 1));
         }},
        {"a FIFO", [](const QString &p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = TestHome() + QString("/bad%1/places").arg(n++);
        QDir().mkpath(QFileInfo(path).absolutePath());
        c.make(path);
        ResumeFile file(path);
        // Starting with the switch off and one place means a load that left the memory alone fails
        // both checks.
        ResumeMemory memory;
        memory.setEnabled(false);
        memory.remember("x", {});
        file.load(memory);
        EXPECT_TRUE(memory.entries().isEmpty()) << c.what;
        EXPECT_TRUE(memory.enabled()) << c.what;
        file.save(Sample());
    }
    // A folder in its place stays a folder.
    EXPECT_TRUE(QFileInfo(TestHome() + "/bad7/places").isDir());

    // Cut short anywhere, the file holds nothing.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        ResumeMemory memory;
        // Every prefix, from the empty one to all but the last newline, is refused and leaves
        // nothing.
        EXPECT_FALSE(ResumeFile::Decode(whole.first(cut), memory)) << cut;
        EXPECT_TRUE(memory.entries().isEmpty()) << cut;
    }
}

// Each line is hostile: one that does not read as a place is left out, and
// the others stay.
TEST(ResumeFile, BadLinesAreLeftOut) {
    // A time, two whole numbers, a fraction, the key and an empty last field; a time of 700000000
    // units is the 70 * kS expected below.
    const QByteArray good = "700000000\t2\t1\t1.5\t/films/good.mkv\t\n";
    // Each differs from a good line in one field: a fourth field of NaN, infinity, 3 or 0.25, a
    // negative or overflowing time, 70000 and 4294967297 in the number fields, a plus sign, an
    // empty key, an escaped newline or NUL, one field too few or too many, and an empty line.
    const QByteArray bad[] = {
        "700000000\t2\t1\tnan\t/films/a.mkv\t\n",
        "700000000\t2\t1\tinf\t/films/a.mkv\t\n",
        "700000000\t2\t1\t3\t/films/a.mkv\t\n",
        "700000000\t2\t1\t0.25\t/films/a.mkv\t\n",
        "-5\t2\t1\t1\t/films/a.mkv\t\n",
        "99999999999999999999\t2\t1\t1\t/films/a.mkv\t\n",
        "700000000\t70000\t1\t1\t/films/a.mkv\t\n",
        "700000000\t1\t4294967297\t1\t/films/a.mkv\t\n",
        "700000000\t+1\t1\t1\t/films/a.mkv\t\n",
        "700000000\t1\t1\t1\t\t\n",
        "700000000\t1\t1\t1\t/films/a%0A.mkv\t\n",
        "700000000\t1\t1\t1\t/films/a%00.mkv\t\n",
        "700000000\t1\t1\t1\t/films/a.mkv\n",
        "700000000\t1\t1\t1\t/films/a.mkv\t\tmore\n",
        "\n",
    };
    QByteArray text = "velpa-player places 1\nresume on\n" + good;
    for (const QByteArray &line : bad)
        text += line;
    text += good; // the same key again: the first is the most recent
    // The count covers every line between the switch and the end, the bad ones included.
    text += "end " + QByteArray::number(2 + std::size(bad)) + "\n";
    ResumeMemory memory;
    ASSERT_TRUE(ResumeFile::Decode(text, memory));
    ASSERT_EQ(memory.entries().size(), 1);
    EXPECT_EQ(memory.entries().first(), (ResumeEntry{"/films/good.mkv", {70 * kS, 2, 1, {}, 1.5}}));
}

TEST(ResumeFile, ReadOnlyFileIsLeftAsItIs) {
    const QString path = TestHome() + "/ro/places";
    ResumeFile file(path);
    file.save(Sample());
    const QByteArray before = ReadBytes(path);
    // The folder stays writable, yet the save must leave these bytes as they are, and the load
    // still reads them.
    QFile::setPermissions(path, QFile::ReadOwner);
    ResumeMemory other;
    other.remember("/films/new.mkv", {90 * kS, 0, 0, {}, 1.0});
    file.save(other);
    EXPECT_EQ(ReadBytes(path), before);
    ResumeMemory read;
    file.load(read);
    EXPECT_EQ(read.entries(), Sample().entries()) << "still read";
}

TEST(ResumeFile, AThousandAndOneEntriesKeepTheNewest) {
    QByteArray text = "velpa-player places 1\nresume on\n";
    // kMostEntries plus one lines; the count 1001 must match for the file to load at all, so
    // kMostEntries is 1000.
    for (int i = 0; i <= Resume::kMostEntries; ++i)
        text += "700000000\t0\t0\t1\t/films/" + QByteArray::number(i) + ".mkv\t\n";
    text += "end 1001\n";
    const QString path = TestHome() + "/many/places";
    QDir().mkpath(TestHome() + "/many");
    WriteBytes(path, text);
    ResumeFile file(path);
    ResumeMemory memory;
    file.load(memory);
    ASSERT_EQ(memory.entries().size(), Resume::kMostEntries);
    // The file lists the newest first, so /films/1000.mkv is the oldest and the one dropped.
    EXPECT_EQ(memory.entries().first().key, "/films/0.mkv");
    EXPECT_EQ(memory.placeOf("/films/1000.mkv"), nullptr) << "the oldest goes";
    // Remembering one more keeps 1000: the new one first.
    memory.remember("/films/new.mkv", {70 * kS, 0, 0, {}, 1.0});
    file.save(memory);
    file.load(memory);
    EXPECT_EQ(memory.entries().size(), Resume::kMostEntries);
    EXPECT_EQ(memory.entries().first().key, "/films/new.mkv");
    EXPECT_EQ(memory.placeOf("/films/999.mkv"), nullptr);
}

} // namespace
