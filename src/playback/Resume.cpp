#include "playback/Player.h"

// Resume: placeholders until the memory of places is built.
bool Player::resumeEnabled() const {
    return true;
}

void Player::setResumeEnabled(bool on) {
    Q_UNUSED(on);
}

void Player::ForgetPlaces() {}
