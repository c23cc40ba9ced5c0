#pragma once

#include "engine/MediaTypes.h"

#include <QList>
#include <QString>

// Where an entry was left, and what was chosen for it.
struct ResumePlace {
    MediaTime position = 0;
    int audioTrack = 0;    // the chosen audio track's id; 0 when none was
    int subtitleTrack = 0; // the chosen subtitle track's id; 0 when they were off
    QString subtitleFile;  // the chosen subtitle track's own file, when it had one
    double speed = 1.0;

    bool operator==(const ResumePlace &) const = default;
};

struct ResumeEntry {
    QString key; // the entry as it was opened: a path or an "http:" link
    ResumePlace place;

    bool operator==(const ResumeEntry &) const = default;
};

// What the rules look at when an entry is left.
struct LeftMedia {
    MediaTime duration = 0;
    MediaTime position = 0;
    bool lengthUnknown = false; // a live stream
    bool hasVideo = false;
};

namespace Resume {
inline constexpr MediaTime kSecond = 10'000'000;
// Films of 2 minutes and more; sound of 20 minutes and more (an audiobook,
// not a song).
inline constexpr MediaTime kShortestVideo = 120 * kSecond;
inline constexpr MediaTime kShortestSound = 1200 * kSecond;
// Neither the first nor the last 30 s, nor past 95 %, is worth a place.
inline constexpr MediaTime kEdge = 30 * kSecond;
inline constexpr double kNearEnd = 0.95;
inline constexpr int kMostEntries = 1000;
inline constexpr double kSlowest = kSlowestSpeed;
inline constexpr double kFastest = kFastestSpeed;
inline constexpr int kHighestTrackId = 65535;
// How long a subtitle file must have played along before it joins a place.
inline constexpr MediaTime kSubtitleTrial = 2 * kSecond;

// Whether a place in media left so is worth coming back to.
bool WorthRemembering(const LeftMedia &left);
} // namespace Resume

// The remembered places, most recent first, at most Resume::kMostEntries, and
// the switch that turns remembering and resuming on and off. No window and
// no file: the persistence layer reads and writes it through a ResumeStore.
class ResumeMemory {
public:
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    const QList<ResumeEntry> &entries() const { return m_entries; }
    // Takes entries as a file held them: a key seen before is dropped (the
    // first is the most recent), and only the most recent entries are kept.
    void setEntries(QList<ResumeEntry> entries);

    const ResumePlace *placeOf(const QString &key) const;
    // The key's place becomes the most recent one; the oldest goes past the
    // limit.
    void remember(const QString &key, const ResumePlace &place);
    // True when there was a place to forget.
    bool forget(const QString &key);
    // Forgets every place, also those another run of the player keeps: a
    // store that merges runs tells this from forgetting them one by one by
    // the count of these calls.
    void clear() {
        m_entries.clear();
        ++m_clears;
    }
    int clears() const { return m_clears; }

private:
    bool m_enabled = true;
    QList<ResumeEntry> m_entries;
    int m_clears = 0;
};

// Keeps the memory between runs. Neither call raises: a store that cannot be
// read holds nothing, and one that cannot be written is left as it is. A
// save keeps what changed in the memory since it was loaded (or last saved)
// and what other runs of the player stored meanwhile.
class ResumeStore {
public:
    virtual ~ResumeStore() = default;
    virtual void load(ResumeMemory &memory) = 0;
    virtual void save(const ResumeMemory &memory) = 0;
};
