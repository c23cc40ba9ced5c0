// Two runs of the player on one file of places, and the folder rules that
// keep links and other users' folders out of it.
#include "persistence/ResumeFile.h"
#include "runtime/StateFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr MediaTime kS = Resume::kSecond;

ResumePlace At(int seconds) {
    return {seconds * kS, 0, 0, {}, 1.0};
}

// The keys the file holds, most recent first, with "off" after them when
// the switch is off.
QStringList Held(const QString &path) {
    ResumeMemory memory;
    ResumeFile(path).load(memory);
    QStringList keys;
    for (const ResumeEntry &e : memory.entries())
        keys << e.key;
    if (!memory.enabled())
        keys << "off";
    return keys;
}

// Two players' stores on one path, each with its memory as Player keeps it:
// loaded afresh before each change, saved after it.
struct StoreRun {
    ResumeFile file;
    ResumeMemory memory;
    explicit StoreRun(const QString &path) : file(path) {}
    void load() { file.load(memory); }
    void save() { file.save(memory); }
};

TEST(PlacesShared, TwoRunsKeepEachOthersChangesAndForgets) {
    const QString path = TestHome() + "/state/velpa-player/places";
    StoreRun a(path), b(path);
    // Each step is one run's change, applied to what that run last loaded
    // (both load before the first step and wherever `load` is set), then
    // saved; `held` is the file afterwards.
    const struct {
        const char *what;
        StoreRun *run;
        bool load;
        std::function<void(ResumeMemory &)> change;
        QStringList held;
    } steps[] = {
        {"a remembers", &a, true, [](ResumeMemory &m) { m.remember("a1", At(60)); }, {"a1"}},
        {"b remembers without having read a's",
         &b,
         false,
         [](ResumeMemory &m) { m.remember("b1", At(70)); },
         {"b1", "a1"}},
        {"a forgets its own (played to the end)",
         &a,
         true,
         [](ResumeMemory &m) { m.forget("a1"); },
         {"b1"}},
        {"b, which still had a1, remembers another: a1 stays forgotten",
         &b,
         false,
         [](ResumeMemory &m) { m.remember("b2", At(80)); },
         {"b2", "b1"}},
        {"b forgets b1 while a still has it",
         &b,
         true,
         [](ResumeMemory &m) { m.forget("b1"); },
         {"b2"}},
        {"a, with b1 in its memory, turns the switch off",
         &a,
         true,
         [](ResumeMemory &m) { m.setEnabled(false); },
         {"b2", "off"}},
        {"b, which read the switch on, remembers: the switch stays off",
         &b,
         false,
         [](ResumeMemory &m) { m.remember("b3", At(90)); },
         {"b3", "b2", "off"}},
        {"a turns it on again and moves b2",
         &a,
         true,
         [](ResumeMemory &m) {
             m.setEnabled(true);
             m.remember("b2", At(100));
         },
         {"b2", "b3"}},
        {"b loads and remembers b4",
         &b,
         true,
         [](ResumeMemory &m) { m.remember("b4", At(50)); },
         {"b4", "b2", "b3"}},
        {"a, which never saw b4, forgets all: b4 goes too",
         &a,
         false,
         [](ResumeMemory &m) { m.clear(); },
         {}},
        {"b remembers again without a load: nothing it had comes back",
         &b,
         false,
         [](ResumeMemory &m) { m.remember("b5", At(40)); },
         {"b5"}},
    };
    a.load();
    b.load();
    for (const auto &s : steps) {
        if (s.load)
            s.run->load();
        s.change(s.run->memory);
        s.run->save();
        EXPECT_EQ(Held(path), s.held) << s.what;
    }
    ResumeMemory read;
    ResumeFile(path).load(read);
    ASSERT_NE(read.placeOf("b5"), nullptr);
    EXPECT_EQ(read.placeOf("b5")->position, 40 * kS);
    EXPECT_FALSE(QFileInfo::exists(path + ".lock")) << "the lock goes with the save";
}

// The lock is waited for at most half a second; past that the save is
// skipped, and the changes go with the next save that gets it. A lock file
// left by a player that was killed locks nothing.
TEST(PlacesShared, AHeldLockSkipsTheSaveAndALeftOneDoesNot) {
    const QString folder = TestHome() + "/state/velpa-player";
    const QString path = folder + "/places";
    StoreRun a(path);
    a.load();
    a.memory.remember("a1", At(60));
    a.save();
    {
        const StateFolder::Folder open(folder);
        const StateFolder::Lock other(open, "places.lock", std::chrono::milliseconds(0));
        ASSERT_TRUE(other.held());
        a.memory.remember("a2", At(70));
        QElapsedTimer waited;
        waited.start();
        a.save();
        EXPECT_GE(waited.elapsed(), 450);
        EXPECT_LT(waited.elapsed(), 5000);
        EXPECT_EQ(Held(path), QStringList{"a1"}) << "skipped";
        EXPECT_TRUE(QFileInfo::exists(path + ".lock")) << "the other's lock is left to it";
    }
    a.memory.remember("a3", At(80));
    a.save();
    EXPECT_EQ(Held(path), (QStringList{"a3", "a2", "a1"}));

    // What a killed player leaves: the file, with no lock on it.
    WriteBytes(path + ".lock", "");
    a.memory.forget("a1");
    a.save();
    EXPECT_EQ(Held(path), (QStringList{"a3", "a2"}));
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
}

mode_t ModeOf(const QString &path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The player's folder is used only when it is a real folder of this user's,
// and nothing in it is read or written through a link: not the places, not
// their lock, not another file of the player's (StateFolder::WriteFile).
TEST(PlacesShared, TheFolderRules) {
    const QString state = TestHome() + "/shared-state";
    const QString folder = state + "/velpa-player";
    const QString notes = TestDocuments() + "/notes.txt";
    const QByteArray notesBytes = "my notes\n";
    const QString elsewhere = TestHome() + "/elsewhere";
    ResumeMemory planted;
    planted.remember("/films/planted.mkv", At(70));
    auto link = [](const QString &target, const QString &at) {
        return ::symlink(QFile::encodeName(target).constData(),
                         QFile::encodeName(at).constData()) == 0;
    };
    auto chmod = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    const struct {
        const char *what;
        std::function<bool()> make; // false: cannot be made here
        bool placesSaved, otherWritten;
        mode_t folderMode; // afterwards; 0: not looked at
    } cases[] = {
        {"the folder missing", [] { return true; }, true, true, 0700},
        {"a folder others may write (0777)",
         [&] { return QDir().mkpath(folder) && chmod(folder, 0777); }, true, true, 0700},
        {"a folder shared on purpose (1777, as /tmp)",
         [&] { return QDir().mkpath(folder) && chmod(folder, 01777); }, false, false, 01777},
        {"the folder a link to another",
         [&] {
             QDir().mkpath(elsewhere);
             WriteBytes(elsewhere + "/places", ResumeFile::Encode(planted));
             WriteBytes(elsewhere + "/last-folder", "/elsewhere");
             return link(elsewhere, folder);
         },
         false, false, 0},
        {"another user's folder",
         [&] {
             // Only the superuser can give a folder away.
             return QDir().mkpath(folder) && ::geteuid() == 0 &&
                    ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0 &&
                    chmod(folder, 0777);
         },
         false, false, 0777},
        {"the places and the other file links to the notes",
         [&] {
             return QDir().mkpath(folder) && link(notes, folder + "/places") &&
                    link(notes, folder + "/last-folder");
         },
         false, false, 0},
        {"the lock a link to the notes",
         [&] { return QDir().mkpath(folder) && link(notes, folder + "/places.lock"); }, false, true,
         0},
    };
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(state).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(state) && chmod(state, 0777));
        WriteBytes(notes, notesBytes);
        ASSERT_TRUE(chmod(notes, 0644));
        if (!c.make())
            continue;
        const QByteArray elsewhereBefore = ReadBytes(elsewhere + "/places");
        const bool folderLink = QFileInfo(folder).isSymLink();
        QStringList linksBefore;
        for (const QString &name : QDir(folder).entryList(QDir::System | QDir::Files))
            if (QFileInfo(folder + "/" + name).isSymLink())
                linksBefore << name;

        ResumeFile places;
        ResumeMemory memory;
        places.load(memory);
        EXPECT_TRUE(memory.entries().isEmpty()) << "nothing read through a link";
        EXPECT_FALSE(StateFolder::ReadFile("last-folder", 100));
        memory.remember("/films/a.mkv", At(70));
        places.save(memory);
        EXPECT_EQ(StateFolder::WriteFile("last-folder", "/films"), c.otherWritten);

        EXPECT_EQ(Held(places.path()).size(), c.placesSaved ? 1 : 0);
        if (!c.placesSaved && !folderLink) {
            const QFileInfo file(folder + "/places");
            EXPECT_TRUE(!file.exists() || file.isSymLink());
        }
        EXPECT_EQ(StateFolder::ReadFile("last-folder", 100).value_or("none"),
                  c.otherWritten ? "/films" : "none");
        if (c.folderMode) {
            EXPECT_EQ(ModeOf(folder), c.folderMode);
        }
        // Nothing through a link: the notes and the other folder as they
        // were, and the links themselves left in place.
        EXPECT_EQ(ReadBytes(notes), notesBytes);
        EXPECT_EQ(ModeOf(notes), 0644u);
        EXPECT_EQ(ReadBytes(elsewhere + "/places"), elsewhereBefore);
        EXPECT_FALSE(QFileInfo::exists(elsewhere + "/places.lock"));
        EXPECT_EQ(QFileInfo(folder).isSymLink(), folderLink);
        for (const QString &name : linksBefore)
            EXPECT_TRUE(QFileInfo(folder + "/" + name).isSymLink()) << name.toStdString();
    }
    qunsetenv("XDG_STATE_HOME");
}

} // namespace
