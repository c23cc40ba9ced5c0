/*
 * Decides whether a place is worth keeping, and keeps the remembered places most recent first,
 * each key at most once, at most kMostEntries of them.
 */
#include "playback/ResumeMemory.h"

#include <QSet>
#include <algorithm>

bool Resume::WorthRemembering(const LeftMedia &left) {
    if (left.lengthUnknown || left.duration <= 0)
        return false;
    if (left.duration < (left.hasVideo ? kShortestVideo : kShortestSound))
        return false;
    // For example, a 600 s video left at 580 s is refused, because it is within 30 s of its end
    // (570 s).
    if (left.position < kEdge || left.position > left.duration - kEdge)
        return false;
    // For example, a 1200 s video at 1150 s passes the edge test (up to 1170 s) but fails here,
    // since 95 % is 1140 s.
    return double(left.position) <= kNearEnd * double(left.duration);
}

void ResumeMemory::setEntries(QList<ResumeEntry> entries) {
    QSet<QString> seen;
    m_entries.clear();
    for (ResumeEntry &e : entries) {
        // The limit is checked before duplicates are skipped, so the first kMostEntries distinct
        // keys are kept.
        if (m_entries.size() == Resume::kMostEntries)
            break;
        if (seen.contains(e.key))
            continue;
        seen.insert(e.key);
        m_entries.append(std::move(e));
    }
}

const ResumePlace *ResumeMemory::placeOf(const QString &key) const {
    const auto it = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                 [&key](const ResumeEntry &e) { return e.key == key; });
    return it == m_entries.cend() ? nullptr : &it->place;
}

void ResumeMemory::remember(const QString &key, const ResumePlace &place) {
    // Forgetting first keeps the key unique; prepending makes it the most recent, and the trim
    // then drops the oldest entries.
    forget(key);
    m_entries.prepend({key, place});
    while (m_entries.size() > Resume::kMostEntries)
        m_entries.removeLast();
}

bool ResumeMemory::forget(const QString &key) {
    return m_entries.removeIf([&key](const ResumeEntry &e) { return e.key == key; }) > 0;
}
