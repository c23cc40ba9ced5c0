#pragma once

#include <QString>

class PlayerState;

// What the settings file keeps of a window: where its frame stands on the
// screen. Both windows tell and take their places through it.
class FramePlace {
public:
    virtual int top() const = 0;
    virtual int left() const = 0;
    virtual void setTop(int top) = 0;
    virtual void setLeft(int left) = 0;

protected:
    ~FramePlace() = default;
};

// What the two files carry from one run to the next: the shared state and
// the places of the main and the playlist window.
struct Session {
    PlayerState &state;
    FramePlace &main;
    FramePlace &list;
};

// Paths of the two files in the documents folder.
QString SettingsPath();
QString PlaylistPath();

// The restore sequence, run once when the main window is first shown:
// settings, playlist, index restore, idle caption. Raises on an error.
// Returns true when it created the settings file (a first run).
bool RestoreSequence(const Session &session);

// A first run writes the main window's place before the window manager has
// framed the window, and so before the place of the frame is known: once
// it is, Form/Top and Form/Left are written again, so that a run that ends
// abnormally leaves where the frame stands.
void FirstRunPlaceWrite(const Session &session);

// The main window's share of the settings, written when it closes.
void MainWindowSettingsWrite(const Session &session);

// Closing the playlist window: its settings, the playlist save rule, and a
// sample playlist when the file is gone afterwards.
void PlaylistWindowClose(const Session &session);
// Leaving it by its exit button (already hidden): its settings and the
// playlist save rule.
void PlaylistWindowExit(const Session &session);
