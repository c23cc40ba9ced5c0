// The play/pause button, Space, and a double click on a playlist row.
#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playlist/Playable.h"
#include "runtime/Errors.h"

namespace {

// The run-time library's text for reading a row that is not there.
[[noreturn]] void ListIndexError(int index) {
    // Index 7, for example, gives "List index out of bounds (7)".
    throw AppError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

void Player::PlayPauseClick() {
    bool started = false;
    // A start is tried only with the play look showing, the bar at zero and iiCheck holding an
    // index.
    if (m_state.pauseLook() == kPlayLook && m_state.bar.value() == 0.0f &&
        m_state.iiCheck.holdsIndex()) {
        const int i = m_state.iiCheck.toInt();
        // An out-of-range index raises AppError before any pause handling runs.
        if (i < 0 || i >= m_state.list.count())
            ListIndexError(i);
        const QString entry = m_state.list.entry(i);
        // A link is started as a link even where a file of that name exists.
        if (IsLink(entry)) {
            StartEntry(i, entry, EntryKind::Link, StartSite::PlayPause);
            started = true;
        } else if (FileExists(entry)) {
            StartEntry(i, entry, EntryKind::LocalFile, StartSite::PlayPause);
            started = true;
        }
    }
    // The pause hint is looked at after any start. A paused hint resumes; otherwise a click that
    // started nothing stops and sets the hint.
    if (m_state.pauseHint() == kPausedHint) {
        m_engine.play();
        m_state.setPauseHint(QString());
        // The look follows only the state the engine reports.
        if (m_engine.state() == MediaState::Playing)
            m_state.setPauseLook(kPauseLook);
    } else if (!started) {
        m_engine.stop();
        m_state.setPauseHint(kPausedHint);
        if (m_engine.state() == MediaState::Stopped)
            m_state.setPauseLook(kPlayLook);
    }
}

// Unlike PlayPauseClick, this toggle leaves the button's look as it is.
void Player::TogglePause() {
    if (m_state.pauseHint() == kPausedHint) {
        m_engine.play();
        m_state.setPauseHint(QString());
    } else {
        m_engine.stop();
        m_state.setPauseHint(kPausedHint);
    }
}

void Player::PlaySelectedRow() {
    PlaylistModel &list = m_state.list;
    const int r = list.itemIndex();
    // No selected row clears iiCheck, so a later play click starts nothing.
    if (r < 0)
        m_state.iiCheck.reset();
    else
        m_state.iiCheck.setIndex(r);
    if (list.count() == 0 || r < 0)
        return;
    const QString entry = list.entry(r);
    // A local entry must exist, or it is reported; a link starts without any check.
    if (!IsLink(entry)) {
        if (FileExists(entry))
            StartEntry(r, entry, EntryKind::LocalFile, StartSite::DoubleClick);
        else
            missingFile(entry);
        return;
    }
    StartEntry(r, entry, EntryKind::Link, StartSite::DoubleClick);
}
