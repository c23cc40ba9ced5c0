// The 100 ms tick, seeking, and the end-of-entry check every 3 s.
#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"

#include <cmath>

void Player::Tick() {
    const PlaylistModel &list = m_state.list;
    m_state.setNextEnabled(!(list.itemIndex() + 1 == list.count() && !m_state.repeat()));

    const MediaTime position = m_engine.currentTime();
    m_state.bar.tag = 1;
    m_state.bar.setValue(float(position));
    m_state.bar.tag = 0;
    m_state.setChapters(m_engine.chapters());

    if (m_engine.state() == MediaState::Playing)
        m_state.setClock(ClockText(position));
    m_state.requestPauseFocus();
    watchSubtitles(position);
}

void Player::TrackBarChange() {
    if (m_state.bar.tag == 0) {
        // Halves round to even, as the bar's rounding does.
        m_engine.seek(MediaTime(std::nearbyint(double(m_state.bar.value()))));
    }
    if (!m_state.endCheckEnabled())
        m_state.setEndCheckEnabled(true);
}

void Player::EndCheck() {
    const PlaylistModel &list = m_state.list;
    // Media without a length (a live stream) end only when the engine says
    // so: their bar's maximum of 0 is not a length that was played.
    auto atEnd = [this] {
        return m_state.bar.atEnd() && !(m_engine.lengthUnknown() && !m_engine.reachedEnd());
    };
    auto lastRow = [&list] { return list.itemIndex() == list.count() - 1; };
    auto unload = [this] {
        endedEntry();
        m_engine.stop();
        m_engine.clear();
        m_state.bar.setValue(0.0f);
    };

    // The stop at the end of the list: the play look, the clock at zero, and
    // play able to start the current entry again.
    auto stopped = [this] {
        m_state.setClock(kClockZero);
        m_state.setPauseHint(kPausedHint);
        m_state.setPauseLook(kPlayLook);
        m_state.setEndCheckEnabled(false);
    };
    // A list that cannot go on (Next finds nothing to play after the entry,
    // or picks a missing file at random) stops the same way: the entry is
    // already unloaded, and a player left in its playing look with a frozen
    // clock would answer neither play nor Next.
    auto next = [&] {
        unload();
        Next();
        if (!m_engine.hasMedia())
            stopped();
    };

    if (atEnd() && !lastRow())
        next();
    if (atEnd() && lastRow() && m_state.repeat())
        next();
    if (atEnd() && lastRow() && !m_state.repeat()) {
        unload();
        stopped();
    }
}
