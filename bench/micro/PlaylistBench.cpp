// The code that grows with the playlist, timed over lists of 100,000 and
// 1,000,000 entries: loading and saving the playlist file, one keystroke in
// the search box with the playlist window open, the forward search over
// missing files, the restore sequence, and the 100 ms tick; and a drop of
// 10,000 files on the playlist window; and reading the 1,000 remembered places.
#include "Playlists.h"

#include "app/Application.h"
#include "persistence/Lifecycle.h"
#include "persistence/PlaylistFile.h"
#include "persistence/ResumeFile.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playlist/IndexLabel.h"
#include "playlist/Library.h"
#include "playlist/PlaylistModel.h"
#include "playlist/Searches.h"
#include "support/FakeEngine.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

QString Documents() {
    const QString docs = QDir::homePath() + QStringLiteral("/Documents");
    QDir().mkpath(docs);
    return docs;
}

TextEncoding EncodingArg(int64_t a) {
    return a == 16 ? TextEncoding::Utf16LE : TextEncoding::Plain;
}

// Playlist files are written once per shape and reused by every benchmark.
QString PlaylistFileFor(int count, TextEncoding encoding) {
    static std::map<std::pair<int, int>, QString> files;
    const auto key = std::make_pair(count, int(encoding));
    auto it = files.find(key);
    if (it != files.end())
        return it->second;
    const QString path = QStringLiteral("%1/list-%2-%3.ini")
                             .arg(QDir::homePath())
                             .arg(count)
                             .arg(encoding == TextEncoding::Plain ? "utf8" : "utf16");
    PlaylistFile::Save(path, MakeEntries(count), encoding);
    return files[key] = path;
}

// As the restore sequence loads the playlist.
void LoadInto(PlaylistModel &list, const QString &path) {
    PlaylistFile::DecodedList file = PlaylistFile::LoadList(path);
    list.setEntryList(std::move(file.entries), file.encoding);
}

// The windows over a fake engine, built once: the restore sequence, the save
// and the search box need them.
struct Windows {
    FakeEngine engine;
    Windows() {
        CreateForms(&engine);
        Form1->show();
        QCoreApplication::processEvents();
    }
    ~Windows() { DestroyForms(); }
    PlayerState &state() { return Form1->state(); }
};

Windows &TheWindows() {
    static Windows windows;
    return windows;
}

void InstallPlaylist(int count) {
    const QString target = PlaylistPath();
    QFile::remove(target);
    QFile::copy(PlaylistFileFor(count, TextEncoding::Plain), target);
}

void BM_LoadPlaylist(benchmark::State &st) {
    const QString path = PlaylistFileFor(int(st.range(1)), EncodingArg(st.range(0)));
    PlaylistModel list;
    for (auto _ : st) {
        LoadInto(list, path);
        benchmark::DoNotOptimize(list.count());
    }
    st.counters["entries"] = double(list.count());
}
BENCHMARK(BM_LoadPlaylist)
    ->ArgNames({"utf", "entries"})
    ->Args({8, 100'000})
    ->Args({8, 1'000'000})
    ->Args({16, 100'000})
    ->Args({16, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The playlist window's exit button: its settings, then the whole list
// written through a temporary file, flushed to the disk and renamed.
void BM_SavePlaylist(benchmark::State &st) {
    Windows &w = TheWindows();
    const int count = int(st.range(1));
    LoadInto(w.state().list, PlaylistFileFor(count, EncodingArg(st.range(0))));
    w.state().list.setSearchText(QString());
    for (auto _ : st)
        PlaylistWindowExit({w.state(), *Form1, *Form2});
    w.state().list.setSearchText(kSearchPlaceholder);
}
BENCHMARK(BM_SavePlaylist)
    ->ArgNames({"utf", "entries"})
    ->Args({8, 1'000'000})
    ->Args({16, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One keystroke in the search box of the open playlist window, until the
// view has laid out the new rows. The user types "love" into the cleared
// box: the first key filters the whole list, a further key and a backspace
// narrow or widen a filter in effect, the last backspace ends the search.
struct Keystroke {
    const char *before;
    const char *after;
};
const Keystroke kKeystrokes[] = {{"", "l"}, {"lov", "love"}, {"love", "lov"}, {"l", ""}};

void BM_SearchKeystroke(benchmark::State &st) {
    Windows &w = TheWindows();
    const Keystroke key = kKeystrokes[st.range(0)];
    LoadInto(w.state().list, PlaylistFileFor(int(st.range(1)), TextEncoding::Plain));
    Form2->show();
    QCoreApplication::processEvents();
    QLineEdit *box = Form2->SearchBox1;
    for (auto _ : st) {
        st.PauseTiming();
        box->setText(QString::fromLatin1(key.before));
        QCoreApplication::processEvents();
        st.ResumeTiming();
        box->setText(QString::fromLatin1(key.after));
        QCoreApplication::processEvents();
    }
    st.counters["rows"] = double(w.state().list.count());
    Form2->hide();
    w.state().list.setSearchText(kSearchPlaceholder);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_SearchKeystroke)
    ->ArgNames({"key", "entries"})
    ->Args({0, 1'000'000})
    ->Args({1, 1'000'000})
    ->Args({2, 1'000'000})
    ->Args({3, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Next over entries whose files are gone: the folder they lived in is still
// there, the files are not, so every entry costs one file-system query.
void BM_NextOverMissing(benchmark::State &st) {
    const int count = int(st.range(0));
    const QString root = QDir::homePath() + QStringLiteral("/missing");
    QDir().mkpath(root + QStringLiteral("/Music"));
    QStringList entries;
    for (const QString &e : MakeEntries(count, root))
        entries << (e.startsWith(QLatin1String("http:")) ? root + QStringLiteral("/Music/gone.mp3")
                                                         : e);
    PlaylistModel list;
    list.setEntries(entries, TextEncoding::Plain);
    IndexLabel nextRL(QStringLiteral("nextRL"));
    for (auto _ : st)
        benchmark::DoNotOptimize(FindPlayableForward(list, nextRL, 0, list.count()));
}
BENCHMARK(BM_NextOverMissing)
    ->ArgName("entries")
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The restore sequence at start-up: settings, the playlist, the stored row.
void BM_RestoreSequence(benchmark::State &st) {
    Windows &w = TheWindows();
    InstallPlaylist(int(st.range(0)));
    for (auto _ : st) {
        Form1->FormShow();
        benchmark::DoNotOptimize(w.state().list.count());
    }
    st.counters["entries"] = double(w.state().list.count());
}
BENCHMARK(BM_RestoreSequence)
    ->ArgName("entries")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Delete (the first row, as selected) and Clear on a million rows with the
// playlist window open, from the command until the view has laid the rows
// out again.
void BM_DeleteAndClear(benchmark::State &st) {
    Windows &w = TheWindows();
    PlaylistModel &list = w.state().list;
    Form2->show();
    for (auto _ : st) {
        st.PauseTiming();
        LoadInto(list, PlaylistFileFor(int(st.range(1)), TextEncoding::Plain));
        list.setItemIndex(0);
        QCoreApplication::processEvents();
        st.ResumeTiming();
        if (st.range(0) == 0)
            list.deleteRow(list.itemIndex());
        else
            list.clearRows();
        QCoreApplication::processEvents();
    }
    Form2->hide();
    list.setEntries({}, TextEncoding::Plain);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DeleteAndClear)
    ->ArgNames({"clear", "entries"})
    ->Args({0, 1'000'000})
    ->Args({1, 1'000'000})
    ->Iterations(5) // each reloads the list first
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 100 ms tick while an entry is paused, the windows showing.
void BM_TickPaused(benchmark::State &st) {
    Windows &w = TheWindows();
    w.engine.open(QStringLiteral("clip.mp4"));
    w.engine.advanceTo(50'000'000);
    w.engine.stop();
    for (auto _ : st) {
        Form1->Timer1Timer();
        QCoreApplication::processEvents();
    }
    w.engine.clear();
}
BENCHMARK(BM_TickPaused)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A drop of 10,000 media files on the open playlist window, from the drag
// entering it until the rows are laid out: as one folder of 100 sub-folders (read and put in
// natural order), and as the 10,000 files themselves (a file manager's selection).
QString DropFolder() {
    static const QString folder = [] {
        const QString root = QDir::homePath() + QStringLiteral("/drop");
        for (int disc = 1; disc <= 100; ++disc) {
            const QString dir = QStringLiteral("%1/Disc %2").arg(root).arg(disc);
            QDir().mkpath(dir);
            for (int track = 1; track <= 100; ++track) {
                QFile f(QStringLiteral("%1/Track %2.mp3").arg(dir).arg(track));
                f.open(QIODevice::WriteOnly);
            }
        }
        return root;
    }();
    return folder;
}

void BM_DropOnPlaylist(benchmark::State &st) {
    Windows &w = TheWindows();
    const QString folder = DropFolder();
    QList<QUrl> urls;
    if (st.range(0) == 0) {
        urls << QUrl::fromLocalFile(folder);
    } else {
        for (const QString &file : MediaFilesInFolder(folder))
            urls << QUrl::fromLocalFile(file);
    }
    QMimeData mime;
    mime.setUrls(urls);
    Form2->show();
    QCoreApplication::processEvents();
    const QPointF at = QRectF(Form2->rect()).center();
    for (auto _ : st) {
        st.PauseTiming();
        w.state().list.setEntries({}, TextEncoding::Plain);
        QCoreApplication::processEvents();
        st.ResumeTiming();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form2, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form2, &drop);
        // The folder is read on a thread of its own; the rows come back in
        // one piece.
        while (Form2->intake().busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    st.counters["rows"] = double(w.state().list.count());
    Form2->hide();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DropOnPlaylist)
    ->ArgName("files")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reading the remembered places, as each start and leave of an entry does:
// 1,000 places (the most kept) of playlist-shaped entries.
void BM_ReadPlaces(benchmark::State &st) {
    ResumeMemory memory;
    const QStringList names = MakeEntries(int(st.range(0)));
    for (int i = 0; i < names.size(); ++i)
        memory.remember(
            names.at(i),
            {MediaTime(60 + i) * Resume::kSecond, 1 + i % 2, i % 3, {}, i % 2 ? 1.5 : 1.0});
    // A folder of its own: the player's folder rules hold for it.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velpa-bench-XXXXXX"));
    ResumeFile file(folder.filePath(QStringLiteral("places")));
    file.save(memory);
    for (auto _ : st) {
        // A reader of its own each time: the first read, not the one that
        // finds the file unchanged.
        ResumeFile reader(file.path());
        reader.load(memory);
        benchmark::DoNotOptimize(memory.entries().size());
    }
    st.counters["places"] = double(memory.entries().size());
}
BENCHMARK(BM_ReadPlaces)
    ->ArgName("places")
    ->Arg(Resume::kMostEntries)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A foreign file of places as large as is read (16 MiB of short lines, far
// more than are kept), read for the first time: the most a start, a leave or
// the menu on the video can wait for it.
void BM_ReadForeignPlaces(benchmark::State &st) {
    QByteArray text = "velpa-player places 1\nresume on\n";
    qint64 lines = 0;
    while (text.size() < ResumeFile::kSizeLimit - 64) {
        text += "700000000\t0\t0\t1\t/f/" + QByteArray::number(lines % 50000) + "\t\n";
        ++lines;
    }
    text += "end " + QByteArray::number(lines) + "\n";
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velpa-bench-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("places"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        st.SkipWithError("cannot write the file");
        return;
    }
    out.close();
    ResumeMemory memory;
    for (auto _ : st) {
        ResumeFile reader(path);
        reader.load(memory);
        benchmark::DoNotOptimize(memory.entries().size());
    }
    st.counters["places"] = double(memory.entries().size());
}
BENCHMARK(BM_ReadForeignPlaces)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // A private HOME: the benchmarks write the player's files into its
    // documents folder.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/velpa-bench-XXXXXX"));
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Documents();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Form1)
        DestroyForms();
    return 0;
}
