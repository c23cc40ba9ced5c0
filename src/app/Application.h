#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

class MediaEngine;
class QTranslator;

// Creates the shared state and the four windows, once, in the order main
// window, playlist window, information window, link window. Without an
// engine given, the real one is made, with its video view in the main window.
void CreateForms(MediaEngine *engine = nullptr);
// Destroys them again (the program's end; tests build them anew).
void DestroyForms();

// Places the main window at the centre of the screen's work area and shows
// it, which runs the restore sequence. Returns false when the restore
// sequence failed; its error has then been reported.
bool ShowMainForm();

// How long the end of the program may take at most, from the start of the
// main window's close: what is unfinished then is abandoned (EndProcessBy).
inline constexpr std::chrono::milliseconds kQuitLimit{2000};

// When the first of the command-line arguments is something to play (an
// existing file or a link, as PlayArgumentsOnceStarted takes it), makes the
// real engine now and starts it early (MpvEngine::startEarly), for the video
// view CreateForms() will give it. Nothing otherwise.
void StartEngineEarly(const QStringList &arguments, const QString &workingDir);

// "Open with": the first of the command-line arguments (the program's name
// excluded), a file or an "http:" link, plays once the event loop runs, as the
// open-file command plays a file; the playlist stays as it is. Later
// arguments are not used. Nothing happens without arguments.
void PlayArgumentsOnceStarted(const QStringList &arguments, const QString &workingDir);

// Qt's own texts (the file dialogs, the message boxes' buttons, the edit
// fields' menus) in Russian, as the player's are, whatever the locale: the
// catalogue of Qt's base modules is loaded into `translator` and installed.
// The locale itself is left alone (the settings file's numbers follow it).
// False where the catalogue is not installed: Qt's texts stay English.
bool InstallToolkitTexts(QTranslator &translator);

// The main routine: 0 after the main window was closed, 1 when start-up failed.
int RunPlayer(int argc, char **argv);
