// The audio and subtitle tracks, subtitle files and the playback speed.
#include "engine/MpvEngine.h"

#include "engine/MpvEngineInternal.h"
#include "runtime/Errors.h"
#include "runtime/FileTest.h"
#include "runtime/Responsive.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mpv/client.h>
#include <utility>

using namespace std::chrono_literals;
using namespace MpvEngineInternal;

namespace {

// How long loading a subtitle file may take at most; mpv reads it on its own
// thread while the windows go on answering.
constexpr auto kSubtitleDeadline = 10s;

bool HasTrack(const MediaTracks &tracks, int id) {
    return std::any_of(tracks.begin(), tracks.end(),
                       [id](const MediaTrack &t) { return t.id == id; });
}

QString CannotLoad(const QString &path, const QString &reason) {
    return CannotLoadSubtitlesText(path, reason);
}

} // namespace

MediaTracks MpvEngine::audioTracks() const {
    return m_hasMedia ? m_audioTracks : MediaTracks();
}

MediaTracks MpvEngine::subtitleTracks() const {
    return m_hasMedia ? m_subtitleTracks : MediaTracks();
}

void MpvEngine::chooseTrack(MediaTracks &tracks, const char *property, int id) {
    if (!m_hasMedia || m_dropped || !m_mpv)
        return;
    if (holdingTracks()) {
        (&tracks == &m_audioTracks ? m_heldAudio : m_heldSubtitle) = id;
        for (MediaTrack &t : tracks)
            t.selected = t.id == id;
        return;
    }
    // Sent now: a choice held before is overtaken.
    (&tracks == &m_audioTracks ? m_heldAudio : m_heldSubtitle) = -1;
    int rc = 0;
    if (id == 0) {
        const char *off = "no";
        rc = mpv_set_property_async(m_mpv, kTrackTag, property, MPV_FORMAT_STRING, &off);
    } else {
        std::int64_t value = id;
        rc = mpv_set_property_async(m_mpv, kTrackTag, property, MPV_FORMAT_INT64, &value);
    }
    if (rc < 0)
        return;
    ++m_tracksPending;
    for (MediaTrack &t : tracks)
        t.selected = t.id == id;
}

void MpvEngine::holdTracksUntilRestart() {
    m_restarting = true;
    m_holdTracksUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
}

bool MpvEngine::holdingTracks() const {
    return m_restarting && std::chrono::steady_clock::now() < m_holdTracksUntil;
}

void MpvEngine::sendHeldTracks() {
    m_restarting = false;
    const int audio = std::exchange(m_heldAudio, -1);
    const int subtitle = std::exchange(m_heldSubtitle, -1);
    if (audio > 0)
        chooseTrack(m_audioTracks, "aid", audio);
    if (subtitle >= 0)
        chooseTrack(m_subtitleTracks, "sid", subtitle);
}

void MpvEngine::takeTrackList(const mpv_node &list) {
    ReadTrackList(list, m_audioTracks, m_subtitleTracks);
    // mpv reports the tracks it plays; a choice held for the film to run is
    // the user's, and is what a place left meanwhile remembers.
    if (m_heldAudio > 0)
        for (MediaTrack &t : m_audioTracks)
            t.selected = t.id == m_heldAudio;
    if (m_heldSubtitle >= 0)
        for (MediaTrack &t : m_subtitleTracks)
            t.selected = t.id == m_heldSubtitle;
}

void MpvEngine::setAudioTrack(int id) {
    if (id > 0 && HasTrack(m_audioTracks, id))
        chooseTrack(m_audioTracks, "aid", id);
}

void MpvEngine::setSubtitleTrack(int id) {
    if (id == 0 || (id > 0 && HasTrack(m_subtitleTracks, id)))
        chooseTrack(m_subtitleTracks, "sid", id);
}

void MpvEngine::setSpeed(double speed) {
    if (!std::isfinite(speed))
        return;
    m_speed = std::clamp(speed, kSlowestSpeed, kFastestSpeed);
    if (!m_mpv)
        return; // start() sets it
    double value = m_speed;
    mpv_set_property_async(m_mpv, kOtherTag, "speed", MPV_FORMAT_DOUBLE, &value);
}

int MpvEngine::addSubtitleFile(const QString &path) {
    if (!m_hasMedia || m_dropped || !m_mpv)
        return 0;
    // mpv would read anything it is given, a FIFO or a device without end
    // too; only a regular file of a bounded size goes to it.
    if (path.isEmpty() || !FileExists(path))
        throw AppError(CannotLoad(path, QStringLiteral("Файл не найден.")));
    const QFileInfo info(path);
    if (info.size() > kSubtitleFileLimit)
        throw AppError(CannotLoad(path, QStringLiteral("Файл больше 16 МБ.")));
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());

    struct Wait {
        bool added = false;
        int error = 0;
        bool listed = false;
    } wait;
    MediaTracks audio;
    MediaTracks subtitles;
    m_eventWatch = [&](const mpv_event &event) {
        if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.reply_userdata == kSubAddTag) {
            wait.added = true;
            wait.error = event.error;
            // mpv reads the file on a thread of its own: the track list
            // holds it once the command has answered.
            if (event.error < 0 ||
                mpv_get_property_async(m_mpv, kTrackListTag, "track-list", MPV_FORMAT_NODE) < 0)
                wait.listed = true;
        } else if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY &&
                   event.reply_userdata == kTrackListTag) {
            wait.listed = true;
            if (Answered(event, MPV_FORMAT_NODE)) {
                const auto *property = static_cast<const mpv_event_property *>(event.data);
                ReadTrackList(*static_cast<const mpv_node *>(property->data), audio, subtitles);
            }
        }
    };
    struct Unwatch {
        MpvEngine *engine;
        ~Unwatch() { engine->m_eventWatch = nullptr; }
    } unwatch{this};

    // One argument array: the name is never parsed as a command.
    const char *args[] = {"sub-add", target.constData(), "select", nullptr};
    if (const int rc = mpv_command_async(m_mpv, kSubAddTag, args); rc < 0)
        throw AppError(CannotLoad(path, QString::fromUtf8(mpv_error_string(rc))));
    if (!waitBriefly([&] { return wait.added && wait.listed; }, kSubtitleDeadline))
        throw AppError(CannotLoad(path, QStringLiteral("Файл не прочитан за отведённое время.")));
    if (wait.error < 0)
        throw AppError(CannotLoad(path, QStringLiteral("Это не файл субтитров.")));
    if (!m_hasMedia)
        return 0; // the media went while the file was read
    // The new track: the last one loaded from this file.
    const QString name = QFile::decodeName(target);
    int id = 0;
    for (const MediaTrack &t : subtitles)
        if (t.externalFile == name)
            id = std::max(id, t.id);
    if (id == 0)
        throw AppError(CannotLoad(path, QStringLiteral("Это не файл субтитров.")));
    m_audioTracks = audio;
    m_subtitleTracks = subtitles;
    for (MediaTrack &t : m_subtitleTracks)
        t.selected = t.id == id;
    return id;
}

QString MpvEngine::mpvPropertyText(const char *name) {
    if (!m_mpv)
        return {};
    bool answered = false;
    QString text;
    m_eventWatch = [&](const mpv_event &event) {
        if (event.event_id != MPV_EVENT_GET_PROPERTY_REPLY || event.reply_userdata != kTextReadTag)
            return;
        answered = true;
        if (Answered(event, MPV_FORMAT_STRING)) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            text = QString::fromUtf8(*static_cast<char *const *>(property->data));
        }
    };
    struct Unwatch {
        MpvEngine *engine;
        ~Unwatch() { engine->m_eventWatch = nullptr; }
    } unwatch{this};
    if (mpv_get_property_async(m_mpv, kTextReadTag, name, MPV_FORMAT_STRING) < 0)
        return {};
    waitBriefly([&] { return answered; }, 5s);
    return text;
}
