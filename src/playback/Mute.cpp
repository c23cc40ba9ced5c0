// Mute: the engine's own switch, apart from the volume bar, which keeps its
// value (the volume stays 1 minus it). It holds from entry to entry within a
// run and is not remembered across runs.
#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"

void Player::SetMuted(bool on) {
    m_engine.setMuted(on);
    m_state.announce(on ? kMutedText : kUnmutedText);
}

void Player::ToggleMute() {
    SetMuted(!m_engine.muted());
}
