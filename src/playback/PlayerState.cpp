/*
 * Setters for the state the windows share and for the position bar. Each stores its value and
 * emits its signal only when the stored value differs, so a repeated set, such as the tick's,
 * sends nothing. Inputs are clamped before the compare, so NaN or out-of-range values compare in
 * their stored form. The bar's value stays within 0..max, because setMax pulls the value down
 * after it changes the range.
 */
#include "playback/PlayerState.h"

#include <algorithm>
#include <cmath>

PlayerState::PlayerState(QObject *parent) : QObject(parent) {}

void PlayerState::setRepeat(bool on) {
    if (on != m_repeat) {
        m_repeat = on;
        emit repeatChanged(on);
    }
}

void PlayerState::setShuffle(bool on) {
    if (on != m_shuffle) {
        m_shuffle = on;
        emit shuffleChanged(on);
    }
}

void PlayerState::setVolume(float value) {
    // The bar holds its value within its range.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (value != m_volume) {
        m_volume = value;
        emit volumeChanged(value);
    }
}

void PlayerState::setMainCaption(const QString &caption, const QString &subject) {
    // A change of the subject alone still emits, though the signal carries only the caption; a
    // listener that shows the subject reads captionSubject().
    if (caption != m_mainCaption || subject != m_captionSubject) {
        m_mainCaption = caption;
        m_captionSubject = subject;
        emit mainCaptionChanged(caption);
    }
}

void PlayerState::setListCaption(const QString &caption) {
    if (caption != m_listCaption) {
        m_listCaption = caption;
        emit listCaptionChanged(caption);
    }
}

void PlayerState::setFullScreen(bool on) {
    if (on != m_fullScreen) {
        m_fullScreen = on;
        emit fullScreenChanged(on);
    }
}

void PositionBar::setMax(float max) {
    if (std::isnan(max))
        max = 0.0f;
    // A negative maximum becomes 0, so the range never inverts, e.g. -5 gives 0..0.
    max = std::max(max, 0.0f);
    if (max != m_max) {
        m_max = max;
        emit rangeChanged();
    }
    // This runs after the range is stored, so setValue clamps against the new maximum and emits
    // changed(), which reaches Player::TrackBarChange; callers set tag to 1 around this when it
    // must not seek.
    if (m_value > m_max)
        setValue(m_max);
}

void PositionBar::setValue(float value) {
    // For example, with max 50 a value of 80 is stored as 50.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, m_max);
    if (value != m_value) {
        m_value = value;
        emit changed();
    }
}

void PlayerState::setChapters(const MediaChapters &chapters) {
    const bool same = chapters == m_chapters;
    // An equal list is taken too: the next comparison is then one of the
    // shared data alone.
    m_chapters = chapters;
    if (!same)
        emit chaptersChanged();
}

void PlayerState::setClock(const QString &text) {
    if (text != m_clock) {
        m_clock = text;
        emit clockChanged(text);
    }
}

void PlayerState::setPauseLook(const QString &look) {
    if (look != m_pauseLook) {
        m_pauseLook = look;
        // The look and the hint share one signal, so a listener re-reads both.
        emit pauseButtonChanged();
    }
}

void PlayerState::setPauseHint(const QString &hint) {
    if (hint != m_pauseHint) {
        m_pauseHint = hint;
        emit pauseButtonChanged();
    }
}

void PlayerState::setNextEnabled(bool on) {
    if (on != m_nextEnabled) {
        m_nextEnabled = on;
        emit nextEnabledChanged(on);
    }
}

void PlayerState::setEndCheckEnabled(bool on) {
    if (on != m_endCheck) {
        m_endCheck = on;
        emit endCheckEnabledChanged(on);
    }
}
