#pragma once

#include "playback/ResumeMemory.h"

#include <QObject>
#include <QString>
#include <functional>

class PlayerState;
class MediaEngine;

enum class EntryKind { LocalFile, Link };

// Where a start comes from; each site has its own order of steps, labels,
// caption form and height rule.
enum class StartSite {
    NextPreviousSearch, // Next or Previous, a local file the search found
    NextPreviousRandom, // Next or Previous, a local file picked at random
    NextPreviousLink,   // Next or Previous, a link
    DoubleClick,        // a double click on a playlist row
    PlayPause,          // the play button starting the current entry
    LinkWindow,         // the link window in open mode
};

// The playback commands, written against the shared state and the media
// engine; the windows call them from their handlers. Each raises AppError on
// a failure, which ends the command at that point.
class Player : public QObject {
    Q_OBJECT
public:
    Player(PlayerState &state, MediaEngine &engine, QObject *parent = nullptr);

    PlayerState &state() { return m_state; }
    MediaEngine &engine() { return m_engine; }

    // RandomRange(0, n): 0 <= x < n. Replaceable so tests can script picks.
    std::function<int(int n)> randomRange;

    // The one start sequence.
    void StartEntry(int index, const QString &entry, EntryKind kind, StartSite site);

    void Next();                        // bNextClick
    void Previous();                    // bPreviousClick
    void PlayPauseClick();              // bPauseClick
    void TogglePause();                 // Space
    void PlaySelectedRow();             // ListBox1DblClick
    void OpenFile(const QString &path); // bOpenClick, once the dialog gave a file
    void OpenLink(const QString &link); // the link window's open mode

    void Tick();           // Timer1Timer
    void TrackBarChange(); // the position bar's change handler
    void EndCheck();       // Timer2Timer
    void VolumeBarChange();

    // Resume: where entries were left, continued when they start again.
    // On by default; off stops remembering. ForgetPlaces empties the memory.
    bool resumeEnabled() const;
    void setResumeEnabled(bool on);
    void ForgetPlaces();
    // Where the memory is kept between runs (read when needed, never at
    // start-up); without one it lasts for this run only. The store must
    // outlive the player.
    void setResumeStore(ResumeStore *store);
    // The program ends: where the playing entry stands is remembered.
    void LeaveAtExit();
    void GoToStart(); // Home: back to the start at once

    // The loaded media's choices, whichever way they come (the menu on the
    // video, keys, drops, MPRIS): each goes to the engine through here, and
    // the line over the video says what it now is. A track the media does
    // not have changes nothing. The speed belongs to the entry: it is
    // remembered with its place, and an entry without one starts at 1x.
    void SetSpeed(double speed); // a number that is not finite is no speed
    // Mute, the engine's own switch: the volume bar and the volume stay as
    // they are. Told over the video. Any change of the volume bar unmutes.
    void SetMuted(bool on);
    void ToggleMute();
    void SetAudioTrack(int id);
    void SetSubtitleTrack(int id); // 0: off
    // A subtitle file for the loaded media, chosen at once; raises AppError
    // when it cannot be read as subtitles. It joins the entry's place once
    // playback has gone on for a while with it loaded (see watchSubtitles).
    void LoadSubtitleFile(const QString &path);
    // The loaded media's chapters: a choice from the menu and Ctrl+Left,
    // Ctrl+Right (NextChapterStep) move the position bar to the chapter's
    // start as the user's own move of it does, which seeks; the line over
    // the video names the chapter. Nothing for a chapter the media lacks.
    void SeekChapter(int index);
    void StepChapter(int direction);

private:
    void loadPlaces() const;
    void savePlaces();
    // Before the engine lets go of an entry for `next` (empty at the end):
    // its place is remembered, unless `next` is the same entry, which then
    // starts again from the beginning, its place forgotten. True in that
    // case.
    bool leaveEntry(const QString &next);
    // Once a start's steps have all run: the entry continues at its place,
    // with its choices, and the line over the video says so; an entry
    // without one (or started anew) plays from 0 at 1x.
    void resumeEntry(bool anew);
    void endedEntry(); // an entry played to its end starts from the beginning

    // A subtitle file that froze the engine must not load again at the next
    // start: files loaded for the media stay out of its place until playback
    // has gone on for kSubtitleTrial with them loaded (seeks do not count).
    void subtitleLoaded(int id);
    void watchSubtitles(MediaTime position); // from the tick
    void forgetSubtitleTrial();

    void startAt(int index, bool fromSearch);
    void missingFile(const QString &entry);
    void applyHeight(bool evenInFullScreen);
    float playerVolume() const;

    PlayerState &m_state;
    MediaEngine &m_engine;
    mutable ResumeMemory m_places;
    ResumeStore *m_resumeStore = nullptr;
    QList<int> m_subtitlesOnTrial; // track ids of the loaded media
    MediaTime m_subtitlesPlayed = 0;
    MediaTime m_lastPosition = 0;
};

inline const QString kLinkPrefix = QStringLiteral("http:");
// The answer to an "https" link, which the player cannot play.
inline const QString kHttpsRefusedText = QStringLiteral("HTTPS не поддерживается, только HTTP.");
// The answer to a link holding a line break (or a NUL), which one line of the
// playlist file cannot keep.
inline const QString kLinkNotOneLineText =
    QStringLiteral("Ссылка должна умещаться в одну строку: в ней есть перевод строки.");
QString MissingFileText(const QString &entry);
// Told over the video when the sound is switched off and on.
inline const QString kMutedText = QStringLiteral("Звук выключен");
inline const QString kUnmutedText = QStringLiteral("Звук включён");
