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

// The subtitles as they were: a file of their own is found among the tracks
// (one beside the film loads by itself) or loaded again while it exists.
void ChooseSubtitles(MediaEngine &engine, const ResumePlace &place) {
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
                engine.addSubtitleFile(place.subtitleFile);
            } catch (const AppError &) {
                // No longer subtitles: the film plays without them.
            }
        }
        return;
    }
    if (place.subtitleTrack != current &&
        (place.subtitleTrack == 0 || HasTrack(tracks, place.subtitleTrack)))
        engine.setSubtitleTrack(place.subtitleTrack);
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

void Player::leaveEntry() {
    const QString key = m_engine.fileName(); // as it was opened; empty without media
    if (key.isEmpty())
        return;
    loadPlaces();
    if (!m_places.enabled())
        return;
    const LeftMedia left{m_engine.duration(), m_engine.currentTime(), m_engine.lengthUnknown(),
                         m_engine.videoSize().hasVideo()};
    if (Resume::WorthRemembering(left) && !m_engine.reachedEnd()) {
        m_places.remember(key, PlaceNow(m_engine));
        savePlaces();
    } else if (m_places.forget(key)) {
        savePlaces();
    }
}

void Player::LeaveAtExit() {
    leaveEntry();
}

void Player::endedEntry() {
    const QString key = m_engine.fileName();
    if (key.isEmpty())
        return;
    loadPlaces();
    if (m_places.enabled() && m_places.forget(key))
        savePlaces();
}

void Player::resumeEntry() {
    const QString key = m_engine.fileName();
    if (key.isEmpty())
        return;
    loadPlaces();
    if (!m_places.enabled())
        return;
    const ResumePlace *remembered = m_places.placeOf(key);
    if (!remembered)
        return;
    const ResumePlace place = *remembered;
    // Media that changed since (now shorter, or a stream) start from the
    // beginning.
    if (m_engine.lengthUnknown() || place.position >= m_engine.duration())
        return;

    // The place first: the engine sends a track choice once playback runs
    // there, as a switch while a seek is under way can move the seek on to
    // the next key frame.
    m_engine.seek(place.position);
    const MediaTracks audio = m_engine.audioTracks();
    const MediaTrack *chosenAudio = ChosenTrack(audio);
    if (place.audioTrack > 0 && HasTrack(audio, place.audioTrack) &&
        (!chosenAudio || chosenAudio->id != place.audioTrack))
        m_engine.setAudioTrack(place.audioTrack);
    ChooseSubtitles(m_engine, place);
    if (std::abs(m_engine.speed() - place.speed) > 1e-6)
        m_engine.setSpeed(place.speed);

    // The bar and the clock show the place at once, not a tick later.
    m_state.bar.tag = 1;
    m_state.bar.setValue(float(place.position));
    m_state.bar.tag = 0;
    m_state.setClock(ClockText(place.position));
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
