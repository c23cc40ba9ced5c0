// The loaded media's choices: speed, audio and subtitle tracks, subtitle
// files. The menu on the video, the keys, drops and MPRIS all come here, and
// the line over the video says what each one chose.
#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/VideoMenuModel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const MediaTrack *TrackOf(const MediaTracks &tracks, int id) {
    const auto it = std::find_if(tracks.cbegin(), tracks.cend(),
                                 [id](const MediaTrack &t) { return t.id == id; });
    return it == tracks.cend() ? nullptr : &*it;
}

// The chosen subtitles, as the menu names them.
QString SubtitlesText(const MediaTrack &track) {
    return QStringLiteral("Субтитры: ") + TrackLabel(track);
}

} // namespace

void Player::SetSpeed(double speed) {
    if (!std::isfinite(speed))
        return;
    // Without media the engine keeps it until the next start sets the
    // entry's own.
    m_engine.setSpeed(speed);
    if (m_engine.hasMedia())
        m_state.announce(QStringLiteral("Скорость: ") + SpeedText(m_engine.speed()));
}

void Player::SetAudioTrack(int id) {
    const MediaTracks tracks = m_engine.audioTracks();
    const MediaTrack *track = TrackOf(tracks, id);
    if (!track)
        return;
    m_engine.setAudioTrack(id);
    m_state.announce(QStringLiteral("Звуковая дорожка: ") + TrackLabel(*track));
}

void Player::SetSubtitleTrack(int id) {
    if (!m_engine.hasMedia())
        return;
    if (id == 0) {
        m_engine.setSubtitleTrack(0);
        m_state.announce(QStringLiteral("Субтитры: выключены"));
        return;
    }
    const MediaTracks tracks = m_engine.subtitleTracks();
    const MediaTrack *track = TrackOf(tracks, id);
    if (!track)
        return;
    m_engine.setSubtitleTrack(id);
    m_state.announce(SubtitlesText(*track));
}

void Player::LoadSubtitleFile(const QString &path) {
    const int id = m_engine.addSubtitleFile(path);
    if (id <= 0)
        return; // nothing loaded: no media (any more)
    subtitleLoaded(id);
    const MediaTracks tracks = m_engine.subtitleTracks();
    if (const MediaTrack *track = TrackOf(tracks, id))
        m_state.announce(SubtitlesText(*track));
}

void Player::SeekChapter(int index) {
    const MediaChapters chapters = m_engine.chapters();
    if (!m_engine.hasMedia() || index < 0 || index >= chapters.size())
        return;
    PositionBar &bar = m_state.bar;
    // The bar's change handler seeks, and the desktop's media controls see a
    // seek. A bar already there (playback has moved on since the last tick)
    // changes nothing: its handler seeks all the same.
    const float target =
        float(std::clamp(double(chapters.at(index).start), 0.0, double(bar.max())));
    if (bar.value() == target)
        TrackBarChange();
    else
        bar.setValue(target);
    m_state.announce(QStringLiteral("Глава: ") + ChapterLabel(chapters, index));
}

void Player::StepChapter(int direction) {
    if (!m_engine.hasMedia())
        return;
    if (const std::optional<int> next =
            NextChapterStep(m_engine.chapters(), m_engine.currentTime(), direction))
        SeekChapter(*next);
}

void Player::subtitleLoaded(int id) {
    m_subtitlesOnTrial << id;
    m_subtitlesPlayed = 0;
    m_lastPosition = m_engine.currentTime();
}

void Player::forgetSubtitleTrial() {
    m_subtitlesOnTrial.clear();
    m_subtitlesPlayed = 0;
}

void Player::watchSubtitles(MediaTime position) {
    // A tick's step while playing: a move of more than a second is a seek
    // (or a stalled tick), not playback.
    constexpr MediaTime kLongestStep = Resume::kSecond;
    const MediaTime step = position - m_lastPosition;
    m_lastPosition = position;
    if (m_subtitlesOnTrial.isEmpty() || m_engine.state() != MediaState::Playing)
        return;
    if (step > 0 && step <= kLongestStep)
        m_subtitlesPlayed += step;
    if (m_subtitlesPlayed >= Resume::kSubtitleTrial)
        forgetSubtitleTrial();
}
