#pragma once

#include "engine/MediaTypes.h"

#include <QImage>
#include <QObject>
#include <QString>

enum class MediaState {
    Unavailable, // nothing loaded
    Playing,
    Stopped, // loaded and halted (paused, or at its end)
};

// The player operations the commands rely on. Everything happens on the GUI
// thread; open() returns only once the media is loaded or has failed.
class MediaEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaEngine() override = default;

    // Releases any loaded media and opens the file or link given as one
    // argument (never parsed as a command). Loaded media start unpaused at
    // position 0 with the current volume. On failure nothing stays loaded and
    // AppError is raised with a message naming the entry and the reason.
    virtual void open(const QString &fileName) = 0;
    virtual bool hasMedia() const = 0;
    virtual QString fileName() const = 0; // empty without media

    virtual void play() = 0;  // starts or resumes; nothing without media
    virtual void stop() = 0;  // halts keeping the position; nothing without media
    virtual void clear() = 0; // unloads; the position reads 0 afterwards
    virtual MediaState state() const = 0;

    // Media time (100 ns units). The position is 0 without media and exactly
    // the duration once the end has been reached.
    virtual MediaTime duration() const = 0;
    // Loaded media whose length cannot be told, such as a live stream: its
    // duration reads 0, which here means unknown, not empty.
    virtual bool lengthUnknown() const { return false; }
    // The media played to their real end (or the stream closed or failed).
    virtual bool reachedEnd() const { return hasMedia() && currentTime() >= duration(); }
    virtual MediaTime currentTime() const = 0;
    virtual void seek(MediaTime position) = 0; // ignored without media

    // 0 to 1; values outside are held at the nearer end.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    // The engine's own mute switch, apart from the volume, which it leaves
    // as it is; off at first, and held from file to file.
    virtual bool muted() const { return false; }
    virtual void setMuted(bool on) { Q_UNUSED(on); }

    // The loaded media's video size; 0 x 0 for audio or without media.
    virtual VideoSize videoSize() const = 0;

    // The loaded media's audio and subtitle tracks; none without media.
    virtual MediaTracks audioTracks() const { return {}; }
    virtual MediaTracks subtitleTracks() const { return {}; }
    // Chooses a track by its id; 0 turns subtitles off. Ignored without media
    // or for an id the media does not have.
    virtual void setAudioTrack(int id) { Q_UNUSED(id); }
    virtual void setSubtitleTrack(int id) { Q_UNUSED(id); }
    // Loads a subtitle file for the loaded media and chooses it; returns its
    // track id, or raises AppError when the file cannot be read as subtitles.
    virtual int addSubtitleFile(const QString &path) {
        Q_UNUSED(path);
        return 0;
    }
    // The playback speed, 0.5 to 2 with the pitch kept; 1 by default. Values
    // outside are held at the nearer end; a non-finite one is ignored.
    virtual double speed() const { return 1.0; }
    virtual void setSpeed(double speed) { Q_UNUSED(speed); }

    // --- Cover art and tags ---------------------------------------------
    // Sound may bring a picture: one embedded in the file, or a cover file
    // beside it (cover.jpg, folder.jpg). It shows in the video area but is
    // never video: videoSize() stays 0 x 0 for it.
    struct Tags {
        QString title;
        QString artist;
        QString album;
    };
    // The loaded media's tags, each empty where there is none; nothing
    // without media.
    virtual Tags tags() const { return {}; }
    // The cover as decoded, once the engine has it (coverArtChanged() tells);
    // a null image without one, before it is decoded, and without media.
    virtual QImage coverArt() const { return {}; }
signals:
    void coverArtChanged();

public:
    // --- chapters ---
    // The loaded media's chapters, in the order they start, each within the
    // media's length; none without media or for media without a length.
    virtual MediaChapters chapters() const { return {}; }
};
