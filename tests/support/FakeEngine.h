#pragma once

#include "engine/MediaEngine.h"
#include "runtime/Errors.h"

#include <QMap>
#include <QStringList>
#include <algorithm>
#include <cmath>

// A scripted engine: every name opens as defaultMedia unless media[] says
// otherwise; an entry with an error text fails to open with it. Calls are
// recorded as short lines ("open x", "play", "stop", "clear", "seek n").
class FakeEngine : public MediaEngine {
public:
    struct Media {
        MediaTime duration = 20'000'000;
        VideoSize size;
        QString error;
        bool live = false; // a stream without a length: its duration reads 0
    };
    // A name's tracks: the first audio track is chosen on open, and the
    // subtitle track marked selected (none if none is).
    struct Tracks {
        MediaTracks audio;
        MediaTracks subtitles;
    };
    QMap<QString, Tracks> tracks;
    QMap<QString, MediaChapters> chapterLists; // a name's chapters
    Media defaultMedia;
    QMap<QString, Media> media;
    // A name's tags and picture (there at once; showCover() brings one later).
    QMap<QString, Tags> tagsOf;
    QMap<QString, QImage> coverOf;
    QStringList calls;

    // unload() runs before the lookup, so an open that throws leaves hasMedia() false and
    // fileName() empty rather than keeping the previous media loaded.
    void open(const QString &name) override {
        calls << "open " + name;
        unload();
        // Any name missing from media opens with defaultMedia, so a test only lists the names
        // whose answers differ.
        const Media m = media.value(name, defaultMedia);
        if (!m.error.isEmpty())
            throw AppError(m.error);
        m_name = name;
        m_media = m;
        m_loaded = true;
        m_tracks = tracks.value(name);
        m_tags = tagsOf.value(name);
        m_cover = coverOf.value(name);
        m_audioId = m_tracks.audio.isEmpty() ? 0 : m_tracks.audio.first().id;
        // With several subtitle tracks marked selected the last one wins; with none, m_subtitleId
        // stays 0 from unload().
        for (const MediaTrack &t : m_tracks.subtitles)
            if (t.selected)
                m_subtitleId = t.id;
    }
    bool hasMedia() const override { return m_loaded; }
    QString fileName() const override { return m_name; }
    // Recorded even with nothing loaded, but the state changes only while media is loaded.
    void play() override {
        calls << "play";
        if (m_loaded)
            m_playing = true;
    }
    void stop() override {
        calls << "stop";
        if (m_loaded)
            m_playing = false;
    }
    void clear() override {
        calls << "clear";
        unload();
    }
    MediaState state() const override {
        if (!m_loaded)
            return MediaState::Unavailable;
        return m_playing ? MediaState::Playing : MediaState::Stopped;
    }
    MediaTime duration() const override { return m_loaded ? m_media.duration : 0; }
    bool lengthUnknown() const override { return m_loaded && m_media.live; }
    MediaTime currentTime() const override { return m_loaded ? m_position : 0; }
    // Clamped to the loaded duration: on default media seek(-5) lands at 0 and seek(25'000'000) at
    // 20'000'000. A live entry set up with duration 0 therefore always lands at 0.
    void seek(MediaTime position) override {
        calls << "seek " + QString::number(position);
        if (m_loaded)
            m_position = std::clamp<MediaTime>(position, 0, m_media.duration);
    }
    // Not recorded in calls, unlike mute and speed; out-of-range levels are clamped to 0..1.
    void setVolume(float v) override { m_volume = std::clamp(v, 0.0f, 1.0f); }
    float volume() const override { return m_volume; }
    bool muted() const override { return m_muted; }
    void setMuted(bool on) override {
        calls << (on ? "mute" : "unmute");
        m_muted = on;
    }
    VideoSize videoSize() const override { return m_loaded ? m_media.size : VideoSize{}; }
    Tags tags() const override { return m_loaded ? m_tags : Tags{}; }
    QImage coverArt() const override { return m_loaded ? m_cover : QImage(); }
    MediaChapters chapters() const override {
        // A live stream reports no chapters even if chapterLists has some for its name.
        return m_loaded && !m_media.live ? chapterLists.value(m_name) : MediaChapters();
    }

    // Returns a copy whose selected flags mark only the current id, so the maps' own flags only
    // matter at open.
    MediaTracks audioTracks() const override { return marked(m_tracks.audio, m_audioId); }
    MediaTracks subtitleTracks() const override { return marked(m_tracks.subtitles, m_subtitleId); }
    void setAudioTrack(int id) override {
        calls << "aid " + QString::number(id);
        if (m_loaded && has(m_tracks.audio, id))
            m_audioId = id;
    }
    void setSubtitleTrack(int id) override {
        calls << "sid " + QString::number(id);
        // Id 0 is accepted as subtitles off; any other id not among the tracks is recorded but
        // ignored.
        if (m_loaded && (id == 0 || has(m_tracks.subtitles, id)))
            m_subtitleId = id;
    }
    int addSubtitleFile(const QString &path) override {
        calls << "sub-add " + path;
        if (!m_loaded)
            return 0;
        MediaTrack t;
        // The new id is the track count plus one, e.g. 3 after two tracks, and the added file
        // becomes the selected subtitle.
        t.id = int(m_tracks.subtitles.size()) + 1;
        t.externalFile = path;
        m_tracks.subtitles << t;
        m_subtitleId = t.id;
        return t.id;
    }
    double speed() const override { return m_speed; }
    void setSpeed(double speed) override {
        calls << "speed " + QString::number(speed);
        // NaN and infinities are recorded but leave the speed unchanged; finite values are clamped
        // to the engine's speed range.
        if (std::isfinite(speed))
            m_speed = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
    }

    // Test control: playback moves on.
    void advanceTo(MediaTime position) {
        // A live stream has no end to clamp to, so only negative positions are raised to 0.
        if (m_loaded && m_media.live)
            m_position = std::max<MediaTime>(position, 0);
        else if (m_loaded)
            m_position = std::clamp<MediaTime>(position, 0, m_media.duration);
    }
    // Test control: the loaded media's picture is decoded now.
    void showCover(const QImage &picture) {
        if (m_loaded) {
            m_cover = picture;
            emit coverArtChanged();
        }
    }
    // Nothing is emitted here, so the end is seen only through state() and currentTime().
    void playToEnd() {
        if (m_loaded) {
            m_position = m_media.duration;
            m_playing = false;
        }
    }

private:
    static bool has(const MediaTracks &tracks, int id) {
        return std::any_of(tracks.begin(), tracks.end(),
                           [id](const MediaTrack &t) { return t.id == id; });
    }
    MediaTracks marked(MediaTracks tracks, int id) const {
        if (!m_loaded)
            return {};
        for (MediaTrack &t : tracks)
            t.selected = t.id == id;
        return tracks;
    }
    // Volume, mute, speed and the last media, tracks, tags and cover stay in place; the queries
    // are gated on m_loaded, and the next open overwrites them.
    void unload() {
        m_audioId = 0;
        m_subtitleId = 0;
        m_loaded = false;
        m_playing = false;
        m_position = 0;
        m_name.clear();
    }
    bool m_loaded = false;
    bool m_playing = false;
    MediaTime m_position = 0;
    float m_volume = 1.0f;
    bool m_muted = false;
    double m_speed = 1.0;
    int m_audioId = 0;
    int m_subtitleId = 0;
    QString m_name;
    Media m_media;
    Tracks m_tracks;
    Tags m_tags;
    QImage m_cover;
};
