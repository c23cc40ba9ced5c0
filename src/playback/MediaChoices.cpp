// The loaded media's choices: speed, audio and subtitle tracks, subtitle
// files. The menu on the video, the keys, drops and MPRIS all come here.
#include "engine/MediaEngine.h"
#include "playback/Player.h"

void Player::SetSpeed(double speed) {
    m_engine.setSpeed(speed);
}

void Player::SetAudioTrack(int id) {
    m_engine.setAudioTrack(id);
}

void Player::SetSubtitleTrack(int id) {
    m_engine.setSubtitleTrack(id);
}

void Player::LoadSubtitleFile(const QString &path) {
    m_engine.addSubtitleFile(path);
}
