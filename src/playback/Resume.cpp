// Resume: where entries were left, and continuing there when they start again.
#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"
#include "runtime/Errors.h"
#include "runtime/FileTest.h"

#include <algorithm>
#include <cmath>

namespace {

const MediaTrack *ChosenTrack(const MediaTracks &tracks) {
    const auto it = std::find_if(tracks.cbegin(), tracks.cend(),
                                 [](const MediaTrack &t) { return t.selected; });
    return it == tracks.cend() ? nullptr : &*it;
}

bool HasTrack(const MediaTracks &tracks, int id) {
    return std::any_of(tracks.cbegin(), tracks.cend(),
                       [id](const MediaTrack &t) { return t.id == id; });
}

// What the user chose for the loaded media, and where it stands.
ResumePlace PlaceNow(const MediaEngine &engine) {
    ResumePlace place;
    place.position = engine.currentTime();
    // The lists are kept while their tracks are looked at.
    const MediaTracks audioTracks = engine.audioTracks();
    const MediaTracks subtitleTracks = engine.subtitleTracks();
    if (const MediaTrack *audio = ChosenTrack(audioTracks))
        place.audioTrack = audio->id;
    if (const MediaTrack *subtitles = ChosenTrack(subtitleTracks)) {
        place.subtitleTrack = subtitles->id;
        place.subtitleFile = subtitles->externalFile;
    }
    const double speed = engine.speed();
    place.speed =
        std::isfinite(speed) ? std::clamp(speed, Resume::kSlowest, Resume::kFastest) : 1.0;
    return place;
}

// The line over the video when a start continues where the entry was left.
QString ResumedText(MediaTime position) {
    return QStringLiteral("Продолжено с ") + ClockText(position) +
           QStringLiteral(" · Home — с начала");
}

// The subtitles as they were: a file of their own is found among the tracks
// (one beside the film loads by itself) or loaded again while it exists.
// Returns the id of a file loaded again, else 0.
int ChooseSubtitles(MediaEngine &engine, const ResumePlace &place) {
    const MediaTracks tracks = engine.subtitleTracks();
    const MediaTrack *chosen = ChosenTrack(tracks);
    const int current = chosen ? chosen->id : 0;
    if (!place.subtitleFile.isEmpty()) {
        const auto it = std::find_if(tracks.cbegin(), tracks.cend(), [&place](const MediaTrack &t) {
            return t.externalFile == place.subtitleFile;
        });
        if (it != tracks.cend()) {
            if (it->id != current)
                engine.setSubtitleTrack(it->id);
        } else if (FileExists(place.subtitleFile)) {
            try {
                return engine.addSubtitleFile(place.subtitleFile);
            } catch (const AppError &) {
                // No longer subtitles: the film plays without them.
            }
        }
        return 0;
    }
    if (place.subtitleTrack != current &&
        (place.subtitleTrack == 0 || HasTrack(tracks, place.subtitleTrack)))
        engine.setSubtitleTrack(place.subtitleTrack);
    return 0;
}

} // namespace

void Player::setResumeStore(ResumeStore *store) {
    m_resumeStore = store;
    m_places = ResumeMemory();
}

// Read afresh each time it is needed (a start, a leave, the switch): another
// run of the player may have written since, and its places are kept. Never
// at start-up, never from the tick.
void Player::loadPlaces() const {
    if (m_resumeStore)
        m_resumeStore->load(m_places);
}

void Player::savePlaces() {
    if (m_resumeStore)
        m_resumeStore->save(m_places);
}

bool Player::resumeEnabled() const {
    loadPlaces();
    return m_places.enabled();
}

void Player::setResumeEnabled(bool on) {
    loadPlaces();
    if (m_places.enabled() == on)
        return;
    m_places.setEnabled(on);
    savePlaces();
}

void Player::ForgetPlaces() {
    loadPlaces();
    m_places.clear();
    savePlaces();
}

bool Player::leaveEntry(const QString &next) {
    const QString key = m_engine.fileName(); // as it was opened; empty without media
    if (key.isEmpty())
        return false;
    // The same path or link again: it starts from the beginning.
    const bool again = key == next;
    loadPlaces();
    if (!m_places.enabled())
        return again;
    const LeftMedia left{m_engine.duration(), m_engine.currentTime(), m_engine.lengthUnknown(),
                         m_engine.videoSize().hasVideo()};
    if (!again && Resume::WorthRemembering(left) && !m_engine.reachedEnd()) {
        ResumePlace place = PlaceNow(m_engine);
        if (!place.subtitleFile.isEmpty() && m_subtitlesOnTrial.contains(place.subtitleTrack)) {
            place.subtitleTrack = 0;
            place.subtitleFile.clear();
        }
        m_places.remember(key, place);
        savePlaces();
    } else if (m_places.forget(key)) {
        savePlaces();
    }
    return again;
}

void Player::LeaveAtExit() {
    leaveEntry(QString());
}

void Player::endedEntry() {
    const QString key = m_engine.fileName();
    if (key.isEmpty())
        return;
    loadPlaces();
    if (m_places.enabled() && m_places.forget(key))
        savePlaces();
}

void Player::resumeEntry(bool anew) {
    forgetSubtitleTrial(); // what was on trial went with the earlier media
    const QString key = m_engine.fileName();
    if (key.isEmpty())
        return;
    const ResumePlace *remembered = nullptr;
    if (!anew) {
        loadPlaces();
        if (m_places.enabled())
            remembered = m_places.placeOf(key);
    }
    // Media that changed since (now shorter, or a stream) start from the
    // beginning, as do entries without a place: at 1x, whatever the entry
    // before played at.
    if (!remembered || m_engine.lengthUnknown() || remembered->position >= m_engine.duration()) {
        if (std::abs(m_engine.speed() - 1.0) > 1e-6)
            m_engine.setSpeed(1.0);
        return;
    }
    const ResumePlace place = *remembered;

    // The place first: the engine sends a track choice once playback runs
    // there, as a switch while a seek is under way can move the seek on to
    // the next key frame.
    m_engine.seek(place.position);
    const MediaTracks audio = m_engine.audioTracks();
    const MediaTrack *chosenAudio = ChosenTrack(audio);
    if (place.audioTrack > 0 && HasTrack(audio, place.audioTrack) &&
        (!chosenAudio || chosenAudio->id != place.audioTrack))
        m_engine.setAudioTrack(place.audioTrack);
    if (const int loaded = ChooseSubtitles(m_engine, place))
        subtitleLoaded(loaded);
    if (std::abs(m_engine.speed() - place.speed) > 1e-6)
        m_engine.setSpeed(place.speed);

    // The bar and the clock show the place at once, not a tick later; the
    // line over the video says the entry continued, and how to go back.
    m_state.bar.tag = 1;
    m_state.bar.setValue(float(place.position));
    m_state.bar.tag = 0;
    m_state.setClock(ClockText(place.position));
    m_state.announce(ResumedText(place.position));
}

void Player::GoToStart() {
    // Nothing loaded: nothing to go back in.
    if (!m_engine.hasMedia())
        return;
    m_engine.seek(0);
    m_state.bar.tag = 1;
    m_state.bar.setValue(0.0f);
    m_state.bar.tag = 0;
    m_state.setClock(ClockText(0));
}
