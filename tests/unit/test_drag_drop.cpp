/*
 * Drives the main window (Form1) and the playlist window (Form2) with built drag-enter and drop
 * events, then checks what the playlist holds, what the fake engine recorded in calls and which
 * messages the fake dialogs showed. The DragAndDrop fixture writes sample files and a two-row
 * playlist file before the forms are created, so the list starts as listFile, and tests reset it
 * to listFile with setEntries before each case. Drops on Form2 are read in the background by its
 * intake, so drop() waits for the intake to go idle unless told not to. Drops on Form1 act through
 * posted events, which tests run with sendPostedEvents. Button handlers such as bAppClick,
 * bURLClick and bOpenClick are driven alongside drops to show both give the same result.
 */
#include "app/Application.h"
#include "persistence/PlaylistFile.h"
#include "playback/OpenWith.h"
#include "playback/PlayerState.h"
#include "playlist/Library.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QStringEncoder>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// A file with its folders made first.
void Put(const QString &path, const QByteArray &bytes) {
    // mkpath creates every missing parent folder, so nested names such as Sub/Deeper/x.AVI can be
    // written in one call.
    QDir().mkpath(QFileInfo(path).path());
    WriteBytes(path, bytes);
}

// What a drag source offers: local files and links as a URL list, or plain
// text when there is no URL list.
struct Drag {
    // Entries starting with a slash become file URLs in mime(); anything else is parsed as a URL
    // as written.
    QStringList urls;
    // Set as the MIME text; when set together with urls, it lets a case check which of the two the
    // window uses.
    QString text;
};

// The fakes are members, so each test gets fresh ones and reads engine.calls, dialogs.shown and
// dialogs.answers directly.
class DragAndDrop : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    // Answers the file dialogs: a test sets files.files before clicking a button that opens one.
    ScriptedFiles files;
    QString a, b, c;
    // The rows written to the playlist file in SetUp, which the list holds once the forms are up;
    // expectations are written as listFile plus what a drop appends.
    QStringList listFile;

    void SetUp() override {
        a = TestDocuments() + "/A song.mp3";
        b = TestDocuments() + "/b.wav";
        // A Cyrillic name checks that non-ASCII paths survive the URL round trip and the list.
        c = TestDocuments() + "/Клип.mp4";
        for (const QString &f : {a, b, c})
            Put(f, "x");
        // One local path and one http link, joined and ended with CRLF in the file below.
        listFile = {"/m/first.mp3", "http://h/second.mp3"};
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini",
                   (listFile.join("\r\n") + "\r\n").toUtf8());
        // Installed before the forms are created and cleared in TearDown only after DestroyForms,
        // matching the lifetime of the files member.
        SetFileDialogs(&files);
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
        Form2->show();
        // Forgets what the engine recorded while the forms started, so tests can expect
        // engine.calls to be empty when nothing plays.
        engine.calls.clear();
    }
    void TearDown() override {
        DestroyForms();
        SetFileDialogs(nullptr);
    }
    // allEntries is the whole list; count and entry, in the search test, see only the rows
    // matching the search.
    PlaylistModel &list() { return Form2->state().list; }

    // The caller owns the returned object. A URL list is set only when urls is non-empty and text
    // only when text is non-empty, so an empty Drag offers no formats.
    static QMimeData *mime(const Drag &drag) {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &u : drag.urls)
            urls << (u.startsWith('/') ? QUrl::fromLocalFile(u) : QUrl(u));
        if (!urls.isEmpty())
            data->setUrls(urls);
        if (!drag.text.isEmpty())
            data->setText(drag.text);
        return data;
    }

    // Until what the playlist window took is read and added (the bound is
    // generous, not a goal).
    static void waitForIntake() {
        // The sixty-second cap keeps a stuck intake from hanging the suite; the assertion below
        // then fails instead.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Form2->intake().busy() && std::chrono::steady_clock::now() < deadline) {
            // Runs the event loop so the intake's queued work and timers advance; the short sleep
            // keeps the loop from spinning hot.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // An ASSERT in a void helper returns from the helper only, so the calling test goes on and
        // its later checks report what the list holds.
        ASSERT_FALSE(Form2->intake().busy());
    }

    // Enters the window and drops there, as Qt delivers a drag from another
    // application. Returns whether the window took the drop; what it took is
    // added (or not) once the call returns, unless `wait` is false.
    static bool drop(QWidget *window, const Drag &drag, bool wait = true) {
        // Both events point at this MIME data, so it must outlive them; the unique_ptr frees it
        // when drop returns.
        std::unique_ptr<QMimeData> data(mime(drag));
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        // Cleared before sending, so isAccepted afterwards reflects only what the window's handler
        // decided.
        enter.ignore();
        QApplication::sendEvent(window, &enter);
        // A refused enter ends the drag as Qt does: no drop event follows and the result is false.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton,
                           Qt::NoModifier);
        dropped.ignore();
        QApplication::sendEvent(window, &dropped);
        // The wait is for Form2's intake; drops on Form1 are completed by the caller flushing
        // posted events.
        if (wait && window == Form2)
            waitForIntake();
        return dropped.isAccepted();
    }
};

// The drop's result is saved, the list reset and the Add button clicked with the same three files
// scripted, so both ways must yield identical lists.
TEST_F(DragAndDrop, FilesDroppedOnThePlaylistAreAppendedAsBAppAppendsThem) {
    ASSERT_TRUE(drop(Form2, {{c, a, b}, {}}));
    EXPECT_EQ(list().allEntries(), (listFile + QStringList{c, a, b})) << "in the order of the drop";
    const QStringList dropped = list().allEntries();
    EXPECT_TRUE(engine.calls.isEmpty()) << "nothing plays";

    list().setEntries(listFile, TextEncoding::Plain);
    files.files = {c, a, b};
    Form2->bAppClick();
    EXPECT_EQ(list().allEntries(), dropped);
}

TEST_F(DragAndDrop, ALinkDroppedOnThePlaylistIsAppendedAsTheLinkWindowAddsIt) {
    ASSERT_TRUE(drop(Form2, {{"http://radio.example/live.mp3"}, {}}));
    const QStringList dropped = list().allEntries();
    EXPECT_EQ(dropped.last(), "http://radio.example/live.mp3");

    list().setEntries(listFile, TextEncoding::Plain);
    // Opening the link window, typing the link and confirming is the by-hand way of adding it that
    // the drop is compared with.
    Form2->bURLClick();
    Form4->Edit1->setText("http://radio.example/live.mp3");
    Form4->Button1Click();
    EXPECT_EQ(list().allEntries(), dropped);
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST_F(DragAndDrop, ThePlaylistTakesWhatItCanPlayAndLeavesTheRest) {
    const QString missing = TestDocuments() + "/gone.mp3";
    const QString empty = TestDocuments() + "/empty";
    Put(empty + "/notes.txt", "x");
    // Each case starts from listFile: taken is what the drop event reports and appended is what
    // follows listFile afterwards. As the cases show, text lines are trimmed and http ones kept, a
    // URL list is used over text, and https, other schemes and missing files are left out.
    const struct {
        const char *what;
        Drag drag;
        bool taken;
        QStringList appended;
    } cases[] = {
        {"files and links mixed", {{a, "http://h/x.mp3", b}, {}}, true, {a, "http://h/x.mp3", b}},
        {"a link as selected text", {{}, "  http://h/y.mp3\n"}, true, {"http://h/y.mp3"}},
        {"several links as text",
         {{}, "http://h/1.mp3\nnot a link\nhttp://h/2.mp3"},
         true,
         {"http://h/1.mp3", "http://h/2.mp3"}},
        {"a URL list wins over its text", {{a}, "http://h/z.mp3"}, true, {a}},
        {"unplayable among playable", {{missing, a, "https://h/s.mp3", empty}, {}}, true, {a}},
        {"https only", {{"https://h/s.mp3"}, {}}, false, {}},
        {"a missing file", {{missing}, {}}, false, {}},
        {"other schemes", {{"ftp://h/a.mp3", "smb://h/a.mp3"}, {}}, false, {}},
        {"plain words", {{}, "hello"}, false, {}},
    };
    for (const auto &c : cases) {
        list().setEntries(listFile, TextEncoding::Plain);
        EXPECT_EQ(drop(Form2, c.drag), c.taken) << c.what;
        EXPECT_EQ(list().allEntries(), listFile + c.appended) << c.what;
    }
    // Neither the refused drops nor those that left some items out showed a message.
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // A folder is only known to hold nothing once it is read: the drop is
    // taken, adds nothing and says so.
    list().setEntries(listFile, TextEncoding::Plain);
    EXPECT_TRUE(drop(Form2, {{empty}, {}}));
    EXPECT_EQ(list().allEntries(), listFile);
    EXPECT_EQ(dialogs.shown, QStringList{"information: " + kDropAddsNothingText});
}

TEST_F(DragAndDrop, AFolderAddsItsMediaFilesSubFoldersIncludedInNaturalOrder) {
    const QString music = TestDocuments() + "/Music";
    for (const char *name :
         {"10 ten.mp3", "2 two.MP3", "1 one.wav", "cover.jpg", "notes.txt", "Sub/3.m4v",
          "Sub/Deeper/x.AVI", "sub/readme", ".hidden.mp3", ".shadow/y.mp3", "b.Wmv", "A.mov",
          "C.mkv", "d.Opus", "e.flac", "f.webm", "g.srt", "h.m3u"})
        Put(music + "/" + name, "x");
    // A link back up the tree is not followed.
    ASSERT_TRUE(QFile::link(music, music + "/Sub/loop"));
    // Expected order worked through: 1, 2, 10 compare by value, A, b and C without case, and the
    // Sub paths follow f.webm. Left out are .jpg, .txt, .srt, the .m3u inside the folder, the
    // extensionless readme, names starting with a dot, everything under .shadow and the loop link.
    const QStringList inside = {
        music + "/1 one.wav", music + "/2 two.MP3", music + "/10 ten.mp3",      music + "/A.mov",
        music + "/b.Wmv",     music + "/C.mkv",     music + "/d.Opus",          music + "/e.flac",
        music + "/f.webm",    music + "/Sub/3.m4v", music + "/Sub/Deeper/x.AVI"};
    ASSERT_TRUE(drop(Form2, {{a, music, b}, {}}));
    EXPECT_EQ(list().allEntries(), listFile + QStringList{a} + inside + QStringList{b})
        << "each in its place in the drop";
    EXPECT_TRUE(engine.calls.isEmpty());
    // drop returns false here whether Form1 refuses at the enter or at the drop itself.
    EXPECT_FALSE(drop(Form1, {{music}, {}})) << "the main window plays files, not folders";
}

TEST_F(DragAndDrop, AnotherPlayersPlaylistAddsItsEntriesInItsOrder) {
    const QString folder = TestDocuments() + "/Lists";
    const QString sub = folder + "/sub";
    for (const QString &f : {sub + "/one.mp3", sub + "/two.mp3", folder + "/Песня.mp3",
                             TestDocuments() + "/up.mp3", folder + "/caf\u00e9.mp3"})
        Put(f, "x");
    const QString m3u = folder + "/mix.m3u8";
    // Expected list worked through: the comment and blank lines add nothing, relative paths
    // resolve against the playlist's folder (a backslash and ../ too), the spaced http line is
    // trimmed, and https, rtsp, the capitalised HTTP, gone.mp3 and the drive path are left out;
    // the file URL and the plain path both give the same song, kept twice.
    Put(m3u, QString("\xEF\xBB\xBF#EXTM3U\r\n"
                     "#EXTINF:123,One\r\n"
                     "sub/one.mp3\r\n"
                     "\r\n"
                     "  http://radio.example/live.mp3  \r\n"
                     "https://secure.example/s.mp3\r\n"
                     "rtsp://h/x\r\n"
                     "HTTP://h/caps.mp3\r\n"
                     "sub\\two.mp3\r\n"
                     "../up.mp3\r\n"
                     "gone.mp3\r\n"
                     "C:\\Music\\win.mp3\r\n" +
                     QUrl::fromLocalFile(folder + "/Песня.mp3").toString() + "\n" + folder +
                     "/Песня.mp3\n")
                 .toUtf8());
    const QString pls = folder + "/old.PLS";
    // The expected order follows the File numbers, not the line order, and the lower-case file1
    // key still counts.
    Put(pls, "[playlist]\nFile2=sub/two.mp3\nTitle2=Two\nfile1=sub/one.mp3\n"
             "NumberOfEntries=2\nVersion=2\n");
    const QString latin = folder + "/latin.m3u";
    // The lone non-ASCII byte is not valid UTF-8; the case expects it read as Latin-1, matching
    // the é file Put above.
    Put(latin, QByteArray("caf\xe9.mp3\n"));

    const struct {
        const char *what;
        QString file;
        QStringList entries;
    } cases[] = {
        {"m3u8",
         m3u,
         {sub + "/one.mp3", "http://radio.example/live.mp3", sub + "/two.mp3",
          TestDocuments() + "/up.mp3", folder + "/Песня.mp3", folder + "/Песня.mp3"}},
        {"pls, by its numbers", pls, {sub + "/one.mp3", sub + "/two.mp3"}},
        {"m3u in Latin-1", latin, {folder + "/caf" + QChar(0xe9) + ".mp3"}},
    };
    for (const auto &c : cases) {
        list().setEntries(listFile, TextEncoding::Plain);
        // The playlist is dropped ahead of a, so its entries must sit between listFile and a.
        ASSERT_TRUE(drop(Form2, {{c.file, a}, {}})) << c.what;
        EXPECT_EQ(list().allEntries(), listFile + c.entries + QStringList{a}) << c.what;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Other players' playlists and folders as a hostile drop brings them: each
// adds what it names that the playlist can hold, and the window never waits
// on a FIFO or a device, nor reads without end.
TEST_F(DragAndDrop, BadShapesAddOnlyWhatThePlaylistCanHold) {
    const QString dir = TestDocuments() + "/Bad";
    const QString one = dir + "/sub/one.mp3";
    const QString song = dir + "/Песня.mp3";
    const QString broken = dir + "/new\nline.mp3";
    for (const QString &f : {one, song, broken, dir + "/Folder/ok.mp3",
                             dir + "/Folder/new\nline.mp3", dir + "/Folder/cr\rname.mp3"})
        Put(f, "x");
    auto at = [&](const char *name) { return dir + "/" + name; };
    // No writer ever opens these FIFOs, so a read that opened one would block; the drop must
    // return without waiting on them.
    ASSERT_EQ(mkfifo(QFile::encodeName(at("radio.m3u")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(at("radio.pls")).constData(), 0600), 0);
    // /dev/zero never ends and /dev/null is empty; both are reached through links with playlist
    // names.
    ASSERT_TRUE(QFile::link("/dev/zero", at("zero.m3u")));
    ASSERT_TRUE(QFile::link("/dev/null", at("null.pls")));
    {
        QFile big(at("big.m3u"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("sub/one.mp3\n");
        // One byte past kForeignPlaylistLimit; the case expects even its valid first line to be
        // left out.
        ASSERT_TRUE(big.resize(kForeignPlaylistLimit + 1)); // sparse: no disk used
    }
    QByteArray binary;
    // Fixed noise from a formula, the same on every run, so a failure repeats.
    for (int i = 0; i < 70000; ++i)
        binary.append(char((i * 7919 + i / 13) & 0xFF));
    Put(at("binary.m3u"), binary);
    // Names itself both by relative and by absolute path; the case expects one once and nothing
    // for the self references.
    Put(at("self.m3u"), "self.m3u\nsub/one.mp3\n" + at("self.m3u").toUtf8() + "\n");
    // ping names pong and pong names ping back; the pair is expected to give one once, with no
    // endless reading.
    Put(at("ping.m3u"), "pong.m3u\nsub/one.mp3\n");
    Put(at("pong.m3u"), "ping.m3u\n");
    const QString uri = QUrl::fromLocalFile(one).toString();
    // Three file URLs whose decoded names hold a newline, a CR before .mp3, or a NUL with junk
    // after it, then the plain relative path; the case expects the list to gain one once.
    Put(at("breaks.m3u"), (QUrl::fromLocalFile(broken).toString(QUrl::FullyEncoded) + "\n" +
                           uri.left(uri.size() - 4) + "%0D.mp3\n" + uri + "%00junk\nsub/one.mp3\n")
                              .toUtf8());
    // Of a localhost and a foreign-host file URL for the same path, the case expects a single
    // entry.
    Put(at("localhost.m3u"),
        ("file://localhost" + one + "\nfile://elsewhere" + one + "\n").toUtf8());
    const QString text = "#EXTM3U\r\nПесня.mp3\r\nsub/one.mp3\r\n";
    // Encodes text as UTF-16 in the given byte order, with or without a leading byte order mark.
    auto utf16 = [&](QStringConverter::Encoding e, bool mark) {
        QStringEncoder enc(e, mark ? QStringConverter::Flag::WriteBom
                                   : QStringConverter::Flag::Default);
        return QByteArray(enc.encode(text));
    };
    Put(at("le.m3u"), utf16(QStringConverter::Utf16LE, true));
    Put(at("be.m3u8"), utf16(QStringConverter::Utf16BE, true));
    Put(at("le-bare.m3u"), utf16(QStringConverter::Utf16LE, false));
    // A PLS in big-endian UTF-16 with no mark, so its encoding can only be told from the bytes
    // themselves.
    Put(at("be-bare.pls"), QByteArray(QStringEncoder(QStringConverter::Utf16BE)
                                          .encode(QString("[playlist]\nFile1=sub/one.mp3\n"))));

    // Each item is dropped ahead of a, and a must still follow its entries, so a bad item does not
    // stop the rest of the drop.
    const struct {
        const char *what;
        QString dropped;
        QStringList entries;
    } cases[] = {
        {"FIFO named .m3u", at("radio.m3u"), {}},
        {"FIFO named .pls", at("radio.pls"), {}},
        {"link to /dev/zero named .m3u", at("zero.m3u"), {}},
        {"link to a device named .pls", at("null.pls"), {}},
        {"oversized", at("big.m3u"), {}},
        {"binary", at("binary.m3u"), {}},
        {"lists itself", at("self.m3u"), {one}},
        {"two that list each other", at("ping.m3u"), {one}},
        {"line breaks and NUL in its names", at("breaks.m3u"), {one}},
        {"file://localhost", at("localhost.m3u"), {one}},
        {"UTF-16 LE with its mark", at("le.m3u"), {song, one}},
        {"UTF-16 BE with its mark", at("be.m3u8"), {song, one}},
        {"UTF-16 LE without a mark", at("le-bare.m3u"), {song, one}},
        {"UTF-16 BE without a mark", at("be-bare.pls"), {one}},
        {"a folder with line breaks in names", at("Folder"), {at("Folder/ok.mp3")}},
        {"a file with a line break in its name", broken, {}},
    };
    for (const auto &c : cases) {
        list().setEntries(listFile, TextEncoding::Plain);
        EXPECT_TRUE(drop(Form2, {{c.dropped, a}, {}})) << c.what;
        EXPECT_EQ(list().allEntries(), listFile + c.entries + QStringList{a}) << c.what;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // Beside nothing else the broken name leaves nothing to take, so the drop is refused rather
    // than taken with a message.
    EXPECT_FALSE(drop(Form2, {{broken}, {}})) << "alone, nothing to take";
    EXPECT_FALSE(drop(Form1, {{broken}, {}}));
    EXPECT_FALSE(drop(Form2, {{at("radio.m3u")}, {}})) << "a FIFO is no file";

    // What was added survives the playlist file row for row.
    list().setEntries(listFile, TextEncoding::Plain);
    // Folder adds ok.mp3 and breaks.m3u adds one; the exit button's handler writes the list, which
    // is then loaded back from disk and compared.
    ASSERT_TRUE(drop(Form2, {{at("Folder"), at("breaks.m3u")}, {}}));
    const QStringList added = list().allEntries();
    Form2->bExitClick();
    EXPECT_EQ(PlaylistFile::Load(TestDocuments() + "/Velpa.Player.listbox.ini").entries, added);
}

TEST_F(DragAndDrop, GarbageAddsNothingAndSaysSoOnce) {
    QByteArray garbage;
    // 300000 bytes of fixed noise; more.pls gets its first 5000.
    for (int i = 0; i < 300000; ++i)
        garbage.append(char((i * 2654435761u) >> 13));
    const QString junk = TestDocuments() + "/junk.m3u", more = TestDocuments() + "/more.pls";
    Put(junk, garbage);
    Put(more, garbage.left(5000));
    // Two files that both add nothing give one message for the whole drop, not one per file.
    EXPECT_TRUE(drop(Form2, {{junk, more}, {}}));
    EXPECT_EQ(list().allEntries(), listFile);
    EXPECT_EQ(dialogs.shown, QStringList{"information: " + kDropAddsNothingText});
}

TEST_F(DragAndDrop, EscOrHidingTheWindowCancelsADropBeingReadAndNothingIsAdded) {
    const QString music = TestDocuments() + "/Music";
    for (int i = 0; i < 50; ++i)
        Put(music + QString("/%1.mp3").arg(i), "x");
    // Each way of ending is tried on a 50-file folder dropped with wait false, so the intake is
    // still reading when it happens.
    for (const std::string way : {"Esc", "hidden", "closed"}) {
        ASSERT_TRUE(drop(Form2, {{music}, {}}, false)) << way;
        ASSERT_TRUE(Form2->intake().busy()) << way;
        if (way == "Esc")
            Form2->FormKeyDown(Qt::Key_Escape);
        else if (way == "hidden")
            Form2->hide();
        else
            Form2->close();
        // Checked right after the key, hide or close returns, so the cancel must take effect at
        // once.
        EXPECT_FALSE(Form2->intake().busy()) << way;
        // Runs events for a while so any late result of the cancelled read would reach the list
        // and fail the next check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_EQ(list().allEntries(), listFile) << way;
        // Shown again for the next way, since hide and close leave it hidden.
        Form2->show();
    }
    // Esc also did not clear or change the search box, whose text is still the placeholder.
    EXPECT_EQ(list().searchText(), kSearchPlaceholder) << "Esc did only the cancel";
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A drop whose reading ends while a question about the list is open adds
// its rows once the question is answered: "Очистить список?" asked before
// they came does not take them too.
TEST_F(DragAndDrop, ADropReadBehindTheClearQuestionIsAddedAfterTheAnswer) {
    const QString music = TestDocuments() + "/Music";
    QStringList songs;
    for (int i = 0; i < 50; ++i)
        Put(songs.emplace_back(music + QString("/%1.mp3").arg(i)), "x");
    // Left reading, so its result comes due while the clear question is open.
    ASSERT_TRUE(drop(Form2, {{music}, {}}, false));
    dialogs.answers = {true};
    // The single true answer confirms the clear; this hook runs in place of the question being
    // shown.
    dialogs.whileAsking = [this] {
        // As a message box runs: its own event loop; the answer hides the
        // box, and that loop's last turn still handles what is due (the
        // intake's timer among it) before the question returns its answer.
        QDialog box(Form2);
        box.setModal(true);
        QEventLoop loop;
        auto spin = [](int ms) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        // The first spin gives the intake time to finish under the box, and the second follows the
        // hide; in both the rows must wait for the answer.
        QTimer::singleShot(0, &loop, [&] {
            spin(500);
            EXPECT_EQ(list().allEntries(), listFile) << "rows added under the question";
            box.hide();
            spin(200);
            EXPECT_EQ(list().allEntries(), listFile) << "rows added before the answer was used";
            loop.exit();
        });
        box.show();
        loop.exec();
    };
    // The clear empties listFile's rows and the held rows come after, so the list is exactly the
    // 50 songs; songs was built in numeric order, which natural order keeps (10 after 9).
    Form2->bEraseClick();
    waitForIntake();
    EXPECT_EQ(list().allEntries(), songs);
}

TEST_F(DragAndDrop, DropsInQuickSuccessionArriveInTheirOrder) {
    const QString music = TestDocuments() + "/Music";
    for (const char *name : {"2.mp3", "1.mp3"})
        Put(music + "/" + name, "x");
    // Three drops back to back, the first two not waited for; the folder's 1.mp3 and 2.mp3 still
    // come first, sorted, then the link and b, in drop order.
    drop(Form2, {{music}, {}}, false);
    drop(Form2, {{}, "http://h/1.mp3"}, false);
    drop(Form2, {{b}, {}});
    const QStringList expected = {music + "/1.mp3", music + "/2.mp3", "http://h/1.mp3", b};
    EXPECT_EQ(list().allEntries(), listFile + expected);
}

// Said as of a missing file; of several, the first is named.
TEST_F(DragAndDrop, TheFileDialogsLeaveOutNamesWithLineBreaksOrNulAndSaySo) {
    const QString broken = TestDocuments() + "/new\nline.mp3";
    Put(broken, "x");
    // The LF and CR names are left out and a and b kept in order; the CR name is never written to
    // disk.
    files.files = {a, broken, TestDocuments() + "/cr\r.mp3", b};
    Form2->bAppClick();
    const QStringList fitting = {a, b};
    EXPECT_EQ(list().allEntries(), listFile + fitting);
    files.files = {broken};
    // With only the broken name scripted, Open plays nothing.
    Form1->bOpenClick();
    EXPECT_TRUE(engine.calls.isEmpty());
    const QString told = "information: Файл " + broken + " не найден.";
    // Add names broken, the first of the names left out, and Open names it again: two identical
    // messages.
    EXPECT_EQ(dialogs.shown, QStringList({told, told}));
    // The subtitle dialog's answer alike.
    const QString brokenSubtitle = TestDocuments() + "/new\nline.srt";
    files.files = {brokenSubtitle};
    // The dialog's broken name comes back as an empty string and is reported as missing.
    EXPECT_EQ(ChooseSubtitleFile(Form1), QString());
    EXPECT_EQ(dialogs.shown.last(), "information: Файл " + brokenSubtitle + " не найден.");
}

TEST(NaturalOrder, NumbersByTheirValueLettersWithoutCase) {
    const struct {
        const char *a, *b;
        bool less;
    } cases[] = {
        {"2", "10", true},       {"10", "2", false}, {"track 9.mp3", "Track 10.mp3", true},
        {"a", "B", true},        {"B", "a", false},  {"x2y", "x2z", true},
        {"x", "x1", true},       {"007", "8", true}, {"Sub/3", "Sub/Deeper/x", true},
        {"same", "same", false},
    };
    // For example 007 against 8 compares 7 with 8 by value, so leading zeros don't decide; x
    // before x1 as a prefix; equal strings are not less.
    for (const auto &c : cases)
        EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(DragAndDrop, DropsWhileASearchIsInEffectShowTheMatchingRows) {
    Form2->SearchBox1->setText("song");
    ASSERT_TRUE(drop(Form2, {{b, a}, {}}));
    EXPECT_EQ(list().allEntries(), (listFile + QStringList{b, a}));
    // count and entry see the filtered rows: of b.wav and A song.mp3 only the latter contains
    // song, and neither listFile row does.
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().entry(0), a);
}

TEST_F(DragAndDrop, AFileDroppedOnTheMainWindowPlaysAsTheOpenFileCommandPlaysIt) {
    ASSERT_TRUE(drop(Form1, {{c, a}, {}}));
    // Runs the opening the drop posted, before the engine and title are checked.
    QCoreApplication::sendPostedEvents();
    // Of c and a, the first, c, is the one opened.
    EXPECT_EQ(engine.calls.filter("open "), QStringList{"open " + c}) << "only the first plays";
    EXPECT_EQ(Form1->windowTitle(), "Велпа.Плеер : Клип Длительность 00:00:02");
    EXPECT_EQ(Form1->state().pauseLook(), "pausetoolbuttonbordered");
    EXPECT_EQ(list().allEntries(), listFile) << "the playlist stays as it is";
    EXPECT_EQ(Form2->windowTitle(), "Список воспроизведения.");
}

TEST_F(DragAndDrop, ALinkDroppedOnTheMainWindowOpensAsTheLinkWindowOpensIt) {
    ASSERT_TRUE(drop(Form1, {{}, "http://h/live.mp3"}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(engine.fileName(), "http://h/live.mp3");
    EXPECT_EQ(Form1->windowTitle(), "Велпа.Плеер: http://h/live.mp3 (0x0px)");
    EXPECT_EQ(list().allEntries(), listFile);
}

TEST_F(DragAndDrop, TheMainWindowRefusesWhatItCannotPlay) {
    // A missing file, an https link and plain text are each refused without a message.
    for (const Drag &drag : {Drag{{TestDocuments() + "/gone.mp3"}, {}},
                             Drag{{"https://h/s.mp3"}, {}}, Drag{{}, "hello"}}) {
        EXPECT_FALSE(drop(Form1, drag));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(engine.calls.isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(DragAndDrop, AnEngineErrorIsReportedAsAButtonPressWouldReportIt) {
    // The fake engine fails to open a; the report carries the engine's text unchanged.
    engine.media[a].error = "Cannot open A song.mp3";
    ASSERT_TRUE(drop(Form1, {{a}, {}}));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialogs.shown, QStringList{"report: Cannot open A song.mp3"});
}

// A subtitle file dropped on the main window goes to the video loaded, as
// the menu's "load from a file" sends one: nothing is stopped or unloaded.
// Without a video it is refused with the menu's message; on the playlist
// window it is a file as any other.
TEST_F(DragAndDrop, ASubtitleFileDroppedOnTheMainWindowGoesToTheVideoLoaded) {
    const QString film = TestDocuments() + "/film.mkv";
    Put(film, "x");
    engine.media[film].size = {320, 240};
    QStringList subtitles;
    // Extensions in mixed case, so the match ignores case.
    for (const char *name : {"a.srt", "b.ASS", "c.Ssa", "d.vtt", "e.SUB"}) {
        subtitles << TestDocuments() + "/" + name;
        Put(subtitles.last(), "x");
    }
    // Names subtitles[0] because a refused case stops after the first drop.
    const QString noVideo = "report: Не удалось загрузить субтитры из файла " + subtitles[0] +
                            ". Видео не воспроизводится.";
    const struct {
        const char *what;
        QString loaded; // played first; empty: nothing loaded
        bool paused;
        bool taken;
    } cases[] = {
        {"nothing loaded", {}, false, false},
        {"sound alone", a, false, false},
        {"a video playing", film, false, true},
        {"a video paused", film, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the fake engine so each case starts with nothing loaded.
        engine.clear();
        if (!c.loaded.isEmpty()) {
            ASSERT_TRUE(drop(Form1, {{c.loaded}, {}}));
            QCoreApplication::sendPostedEvents();
        }
        if (c.paused)
            engine.stop();
        // State and title are taken after loading, so the subtitle drops must leave both as they
        // were.
        const MediaState state = engine.state();
        const QString title = Form1->windowTitle();
        engine.calls.clear();
        dialogs.shown.clear();
        for (const QString &subtitle : subtitles) {
            // b rides in every drop; the expected calls hold sub-add entries and nothing for b, so
            // b is not played.
            ASSERT_TRUE(drop(Form1, {{subtitle, b}, {}}));
            QCoreApplication::sendPostedEvents();
            if (!c.taken)
                break;
        }
        if (c.taken) {
            QStringList added;
            for (const QString &subtitle : subtitles)
                added << "sub-add " + subtitle;
            EXPECT_EQ(engine.calls, added) << "nothing else: no stop, no unload, no open";
            EXPECT_TRUE(dialogs.shown.isEmpty());
        } else {
            EXPECT_TRUE(engine.calls.isEmpty());
            EXPECT_EQ(dialogs.shown, QStringList{noVideo});
        }
        EXPECT_EQ(engine.state(), state);
        EXPECT_EQ(Form1->windowTitle(), title);
    }
    EXPECT_EQ(list().allEntries(), listFile);
    // On the playlist window the subtitle is appended like any other file.
    ASSERT_TRUE(drop(Form2, {{subtitles[0]}, {}}));
    EXPECT_EQ(list().allEntries(), listFile + QStringList{subtitles[0]});
}

} // namespace
