#include "app/Application.h"

#include "app/IdleInhibitor.h"
#include "app/Mpris.h"
#include "engine/MpvEngine.h"
#include "engine/MpvView.h"
#include "engine/MpvWindowView.h"
#include "persistence/ResumeFile.h"
#include "playback/Dialogs.h"
#include "playback/OpenWith.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playlist/Playable.h"
#include "runtime/QuitDeadline.h"
#include "runtime/Responsive.h"
#include "runtime/StartTrace.h"
#include "ui/Theme.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/WindowPlace.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <chrono>
#include <clocale>

namespace {
PlayerState *g_state = nullptr;
MpvEngine *g_ownEngine = nullptr;
Player *g_player = nullptr;
ResumeFile *g_places = nullptr;
} // namespace

void CreateForms(MediaEngine *engine) {
    g_state = new PlayerState;
    if (!engine) {
        if (!g_ownEngine)
            g_ownEngine = new MpvEngine;
        engine = g_ownEngine;
    }
    g_player = new Player(*g_state, *engine);
    // Where entries were left: read when an entry starts or is left, not at start-up.
    g_places = new ResumeFile;
    g_player->setResumeStore(g_places);
    Form1 = new TForm1(*g_player);
    // mpv draws into a window of ours where it can (X11); elsewhere its
    // frames are rendered through Qt.
    if (g_ownEngine && MpvWindowView::isSupported())
        Form1->setVideoView(new MpvWindowView(*g_ownEngine, Form1));
    else if (g_ownEngine)
        Form1->setVideoView(new MpvView(*g_ownEngine, Form1));
    Form2 = new TForm2(*g_player);
    Form3 = new TForm3;
    Form4 = new TForm4(*g_player);
}

void DestroyForms() {
    delete Form4;
    delete Form3;
    delete Form2;
    delete Form1;
    Form4 = nullptr;
    Form3 = nullptr;
    Form2 = nullptr;
    Form1 = nullptr;
    delete g_player;
    g_player = nullptr;
    delete g_places;
    g_places = nullptr;
    delete g_ownEngine;
    g_ownEngine = nullptr;
    delete g_state;
    g_state = nullptr;
}

bool ShowMainForm() {
    Form1->centreOnWorkArea();
    // The restore sequence runs in the first showing, before the event loop
    // handles anything. An error in it ends the program: the top-level
    // handler reports it.
    Form1->show();
    if (const std::exception_ptr error = Form1->takeRestoreError()) {
        AppDialogs().report(CurrentErrorText(error));
        return false;
    }
    return true;
}

void PlayArgumentsOnceStarted(const QStringList &arguments, const QString &workingDir) {
    const QString entry = OpenWithEntry(arguments, workingDir);
    if (entry.isEmpty())
        return;
    // Queued, so it runs from the event loop, after everything start-up does,
    // and never inside a command that keeps its windows alive.
    QMetaObject::invokeMethod(
        g_player,
        [entry] {
            Responsive::WhenIdle(
                [entry] { RunHandler([&entry] { PlayOpenedEntry(*g_player, entry); }); });
        },
        Qt::QueuedConnection);
}

void StartEngineEarly(const QStringList &arguments, const QString &workingDir) {
    const QString entry = OpenWithEntry(arguments, workingDir);
    // A missing file plays nothing: the start stays that of an idle run.
    if (entry.isEmpty() || !IsPlayable(entry) || g_ownEngine)
        return;
    // No thread can be made while libmpv loads (the loader's lock): those
    // the start needs, the restore's worker and the bus's, are made first.
    Responsive::StartWorker();
    QDBusConnection::sessionBus();
    g_ownEngine = new MpvEngine;
    // The view CreateForms() gives it, and what that view will ask of mpv.
    if (MpvWindowView::isSupported()) {
        const MpvWindowView::VideoChoice choice = MpvWindowView::videoChoice();
        g_ownEngine->startEarly({choice.outputs, choice.hwdec});
    } else {
        g_ownEngine->startEarly({"libmpv", "auto-safe"});
    }
}

bool InstallToolkitTexts(QTranslator &translator) {
    // qtbase only: the other catalogues are of modules the player does not use.
    if (!translator.load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

int RunPlayer(int argc, char **argv) {
    TraceStart("main routine");
    QApplication app(argc, argv);
    // The media engine parses numbers the C way, whatever the user's locale
    // (libmpv refuses to start otherwise; the setting is the process's).
    std::setlocale(LC_NUMERIC, "C");
    TraceStart("Qt ready");
    // Started with something to play: libmpv loads and mpv's core starts
    // while the windows are built.
    StartEngineEarly(app.arguments().mid(1), QDir::currentPath());
    QTranslator toolkitTexts;
    InstallToolkitTexts(toolkitTexts);
    QApplication::setApplicationName(QStringLiteral("Velpa Player"));
    // No display name: Qt would append it to every window title, and the
    // titles are exactly the ones the windows set.
    // Only the main window's close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Lets the desktop match the windows to the installed desktop entry.
    QGuiApplication::setDesktopFileName(kDesktopEntryName);
    ApplyDarkTheme(app);
    RepaintFramesOnFocusChange();

    CreateForms();
    TraceStart("windows created");
    if (!ShowMainForm()) {
        DestroyForms();
        return 1;
    }
    TraceStart("main window shown");
    {
        // Media keys and the desktop's media controls; without a session bus
        // the player simply goes without them.
        Mpris mpris(*Form1);
        mpris.publish(QDBusConnection::sessionBus());
        // No screen saver or idle lock while a video plays.
        IdleInhibitor inhibitor(*g_state, g_player->engine(), QDBusConnection::sessionBus());
        // What the close keeps is written by then; the rest of the end (the
        // desktop's services let go, the engine's teardown) may hang on a
        // stuck engine, and is abandoned when the quit's limit has passed.
        QObject::connect(Form1, &TForm1::quitting, &inhibitor,
                         [&inhibitor](std::chrono::steady_clock::time_point started) {
                             const auto deadline = started + kQuitLimit;
                             EndProcessBy(deadline);
                             inhibitor.finish(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now()));
                         });
        PlayArgumentsOnceStarted(app.arguments().mid(1), QDir::currentPath());
        app.exec();
    }
    DestroyForms();
    return 0;
}
