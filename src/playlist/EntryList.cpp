/*
 * Keeps strings in one byte pool: each entry is stored as Latin-1 bytes when every unit fits,
 * otherwise as UTF-16 at an even offset, and a slot records its offset, length and width. Removing
 * an entry drops its slot and counts its bytes as dead until a compaction rebuilds the pool; moves
 * only reorder slots. Appending another list runs stage, a chunked byte copy, and then
 * appendStaged, which adopts that list's slots. EntryMatcher searches views case-insensitively by
 * folding unit by unit, using SSE2 to find candidate first units.
 */
#include "playlist/EntryList.h"

#include <QChar>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Blocks of 4 MiB or more are mapped directly instead of being taken from malloc.
constexpr std::size_t kLargeBlock = 4 << 20;

} // namespace

// A request for zero bytes asks malloc for one, so success always returns a pointer; both paths
// throw std::bad_alloc on failure.
void *AllocateLarge(std::size_t bytes) {
    if (bytes < kLargeBlock) {
        if (void *p = std::malloc(bytes ? bytes : 1))
            return p;
        throw std::bad_alloc();
    }
    // Pages of the mapping are zero-filled; the huge-page hint below is only advice, and its
    // result is ignored.
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

// bytes must match the size given to AllocateLarge, since that size alone decides between free and
// munmap.
void FreeLarge(void *p, std::size_t bytes) {
    if (!p)
        return;
    if (bytes < kLargeBlock)
        std::free(p);
    else
        ::munmap(p, bytes);
}

namespace {

bool FitsLatin1(QStringView s) {
    return QtPrivate::isLatin1(s);
}

// UTF-16 units below U+0100 to bytes.
void Narrow(char *out, const char16_t *in, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    // A saturating pack turns 16 units into 16 bytes, exact because each unit is below 256; the
    // scalar loop takes the last 0 to 15.
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = char(in[i]);
}

} // namespace

EntryList::EntryList(const QStringList &entries) {
    append(entries);
}

// pos counts bytes into the pool; size counts units, which take two bytes each when the entry is
// wide.
EntryList::View EntryList::view(qsizetype i) const {
    const Slot &s = m_slots[size_t(i)];
    return {bytes() + s.pos, s.size, s.wide};
}

QString EntryList::at(qsizetype i) const {
    const View v = view(i);
    return v.wide ? v.utf16().toString() : QString(v.latin1());
}

QStringList EntryList::toStringList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

// The search is exact and case-sensitive; the size check skips entries of another length before
// any units are compared.
qsizetype EntryList::indexOf(QStringView entry) const {
    for (qsizetype i = 0; i < size(); ++i) {
        const View v = view(i);
        if (v.size == entry.size() && (v.wide ? v.utf16() == entry : v.latin1() == entry))
            return i;
    }
    return -1;
}

// Example: m_used 7 and 3 entries of 10 units give 72 bytes, reserved as 36 two-byte elements.
void EntryList::reserve(qsizetype entries, qsizetype units) {
    m_slots.reserve(m_slots.size() + size_t(entries));
    // Worst case: every entry wide and padded by one byte.
    const qsizetype bytes = m_used + 2 * units + entries + 2;
    m_pool.reserve(size_t(bytes + 1) / 2);
}

// The pool's bytes [pos, end) for a new entry, the pool grown to hold them.
char *EntryList::claim(qsizetype pos, qsizetype end) {
    // Rounds up: bytes [0, 5) need 3 two-byte elements. Growth may move the pool, so the returned
    // pointer serves only this one write.
    const size_t units = size_t(end + 1) / 2;
    if (units > m_pool.size()) {
        // Doubling keeps appending one entry at a time linear; pages of the
        // reserve that are never written cost no memory.
        if (units > m_pool.capacity())
            m_pool.reserve(std::max(units, 2 * m_pool.capacity()));
        m_pool.resize(units);
    }
    return reinterpret_cast<char *>(m_pool.data()) + pos;
}

void EntryList::append(QStringView entry) {
    // Wide entries start on an even byte so their UTF-16 stays aligned: from m_used 7, an entry of
    // 3 units takes bytes [8, 14).
    const bool wide = !FitsLatin1(entry);
    qsizetype pos = m_used;
    if (wide)
        pos += pos & 1;
    const qsizetype n = entry.size();
    const qsizetype end = pos + (wide ? 2 * n : n);
    char *out = claim(pos, end);
    if (wide)
        std::memcpy(out, entry.utf16(), size_t(2 * n));
    else
        Narrow(out, entry.utf16(), n);
    m_slots.push_back({pos, n, wide});
    m_used = end;
}

void EntryList::append(QLatin1StringView entry) {
    const qsizetype pos = m_used;
    const qsizetype n = entry.size();
    const qsizetype end = pos + n;
    std::memcpy(claim(pos, end), entry.data(), size_t(n));
    m_slots.push_back({pos, n, false});
    m_used = end;
}

void EntryList::append(const QStringList &entries) {
    qsizetype units = 0;
    for (const QString &e : entries)
        units += e.size();
    reserve(entries.size(), units);
    for (const QString &e : entries)
        append(QStringView(e));
}

void EntryList::append(const EntryList &other) {
    appendStaged(other, stage(other, {}));
}

// Only bytes are copied here; m_used and the slots stay unchanged, so the copy is unreachable
// until appendStaged(other, base) runs with the returned base. In between, other must not change
// and nothing may be appended to this list.
qsizetype EntryList::stage(const EntryList &other, const std::function<void()> &between) {
    const qsizetype base = m_used + (m_used & 1); // even, so wide entries stay aligned
    const size_t units = size_t(base + other.m_used + 1) / 2;
    if (units > m_pool.capacity())
        m_pool.reserve(std::max(units, m_pool.capacity() + m_pool.capacity() / 2));
    constexpr qsizetype kStep = qsizetype(4) << 20;
    for (qsizetype done = 0; done < other.m_used; done += kStep) {
        const qsizetype n = std::min(kStep, other.m_used - done);
        std::memcpy(claim(base + done, base + done + n), other.bytes() + done, size_t(n));
        if (between)
            between();
    }
    return base;
}

// Offsets shift by base; other's dead bytes were copied too, so they are added to m_dead.
void EntryList::appendStaged(const EntryList &other, qsizetype base) {
    m_slots.reserve(m_slots.size() + other.m_slots.size());
    for (const Slot &s : other.m_slots)
        m_slots.push_back({base + s.pos, s.size, s.wide});
    m_used = base + other.m_used;
    m_dead += other.m_dead;
}

// A compaction may follow, which rebuilds the pool and changes every slot's offset.
void EntryList::removeAt(qsizetype i) {
    m_dead += slotBytes(m_slots[size_t(i)]);
    m_slots.erase(m_slots.begin() + i);
    compactIfWasteful();
}

// Moving from 1 to 3 turns A B C D into A C D B; moving from 3 to 1 turns it into A D B C.
void EntryList::move(qsizetype from, qsizetype to) {
    if (from == to)
        return;
    const auto b = m_slots.begin();
    if (from < to)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else
        std::rotate(b + to, b + from, b + from + 1);
}

void EntryList::clear() {
    m_slots = {};
    m_pool = {};
    m_used = 0;
    m_dead = 0;
}

// Removed entries leave their bytes behind until they outweigh the live ones.
void EntryList::compactIfWasteful() {
    // With m_used 10000, 5000 dead bytes trigger a compaction and 4999 do not.
    if (m_dead < 4096 || m_dead < m_used - m_dead)
        return;
    EntryList packed;
    packed.m_slots.reserve(m_slots.size());
    packed.m_pool.reserve(size_t(m_used - m_dead + qsizetype(m_slots.size()) + 2) / 2);
    // Re-appending the entries in their current order keeps earlier moves and recomputes the wide
    // padding.
    for (qsizetype i = 0; i < size(); ++i) {
        const View v = view(i);
        if (v.wide)
            packed.append(v.utf16());
        else
            packed.append(QString(v.latin1()));
    }
    *this = std::move(packed);
}

// --- search ------------------------------------------------------------------

namespace {

// What QString's case-insensitive comparison makes of a unit: its simple case
// folding. A surrogate stays a surrogate and so never equals a key unit
// outside the surrogate range.
inline char16_t Fold(char16_t u) {
    return char16_t(QChar::toCaseFolded(char32_t(u)));
}

// The table holds char16_t because folding a Latin-1 byte can leave the Latin-1 range.
struct Latin1Folding {
    char16_t unit[256];
    Latin1Folding() {
        for (int c = 0; c < 256; ++c)
            unit[c] = Fold(char16_t(c));
    }
};
const Latin1Folding kLatin1Folding;

#if defined(__SSE2__)
// Tests 16 bytes of units at a time, from h[from] on, for the positions up to
// `last` whose unit is one of first[0..count) (count 1 to 4), and asks `rest`
// about each. -1 once `rest` accepts one; otherwise the first position the
// blocks left over (past `last` when a final block overlapping the one before
// covered them).
template <typename Unit, typename Rest>
qsizetype ScanBlocks(const Unit *h, qsizetype from, qsizetype last, const Unit *first, int count,
                     const Rest &rest) {
    constexpr qsizetype kUnits = 16 / sizeof(Unit);
    // The mask has a bit per byte; a unit's lowest byte stands for it.
    constexpr unsigned kUnitBits = sizeof(Unit) == 1 ? 0xffffu : 0x5555u;
    auto equal = [](__m128i a, __m128i b) {
        if constexpr (sizeof(Unit) == 1)
            return _mm_cmpeq_epi8(a, b);
        else
            return _mm_cmpeq_epi16(a, b);
    };
    __m128i want[4];
    for (int k = 0; k < count; ++k) {
        if constexpr (sizeof(Unit) == 1)
            want[k] = _mm_set1_epi8(char(first[k]));
        else
            want[k] = _mm_set1_epi16(short(first[k]));
    }
    // The candidates among the kUnits positions from `at`, the first `skip`
    // of them left out.
    auto block = [&](qsizetype at, qsizetype skip) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + at));
        __m128i eq = equal(v, want[0]);
        for (int k = 1; k < count; ++k)
            eq = _mm_or_si128(eq, equal(v, want[k]));
        // The shift drops positions the block before has already tested: for 16-bit units and skip
        // 3, it clears bits 0 to 5.
        unsigned bits = unsigned(_mm_movemask_epi8(eq)) & (kUnitBits << (sizeof(Unit) * skip));
        // Each round clears the lowest set bit; that bit's byte index divided by the unit size
        // gives the position.
        for (; bits; bits &= bits - 1)
            if (rest(at + qsizetype(__builtin_ctz(bits) / sizeof(Unit))))
                return true;
        return false;
    };
    qsizetype i = from;
    // For bytes with last 20: one block covers 0 to 15, then a block at 5 skips 11 positions,
    // covers 16 to 20 and returns 21.
    for (; i + kUnits <= last + 1; i += kUnits)
        if (block(i, 0))
            return -1;
    // The positions left over, in one last block that overlaps the one
    // before: no unit goes through the caller's slower loop.
    if (i <= last && last + 1 >= kUnits)
        return block(last + 1 - kUnits, i - (last + 1 - kUnits)) ? -1 : last + 1;
    // Reached when fewer positions exist than one block holds, or when none remain; the caller
    // continues from i.
    return i;
}
#endif

} // namespace

// Construction stops at the first surrogate unit and sets m_general, so matches hands the search
// to QString. Otherwise the candidate arrays list the Latin-1 bytes and BMP units that fold to the
// key's first unit, up to 4 of each. A count of -1 means more than 4 and leaves the scalar scan; a
// count of 0 makes that width fail at once.
EntryMatcher::EntryMatcher(const QString &key) : m_key(key) {
    for (const QChar c : key) {
        if (c.isSurrogate()) {
            m_general = true;
            return;
        }
        m_folded.push_back(Fold(c.unicode()));
    }
    if (m_folded.empty())
        return;
    const char16_t first = m_folded.front();
    for (int c = 0; c < 256; ++c) {
        if (kLatin1Folding.unit[c] != first)
            continue;
        if (m_first8Count == 4 || m_first8Count < 0)
            m_first8Count = -1;
        else
            m_first8[m_first8Count++] = static_cast<unsigned char>(c);
    }
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (QChar::isSurrogate(u) || Fold(char16_t(u)) != first)
            continue;
        if (m_first16Count == 4 || m_first16Count < 0)
            m_first16Count = -1;
        else
            m_first16[m_first16Count++] = char16_t(u);
    }
}

// A key that contains the wider key matches only entries the wider key matches too; a general key
// on either side gives false.
bool EntryMatcher::narrows(const EntryMatcher &wider) const {
    if (m_general || wider.m_general)
        return false;
    return m_folded.find(wider.m_folded) != std::u16string::npos;
}

bool EntryMatcher::matches(const EntryList::View &entry) const {
    if (m_general) {
        return entry.wide ? entry.utf16().contains(m_key, Qt::CaseInsensitive)
                          : QString(entry.latin1()).contains(m_key, Qt::CaseInsensitive);
    }
    if (m_folded.empty())
        return true;
    if (entry.wide)
        return matchesUtf16(static_cast<const char16_t *>(entry.data), entry.size);
    return matchesLatin1(static_cast<const unsigned char *>(entry.data), entry.size);
}

// last < 0 means the entry is shorter than the key.
bool EntryMatcher::matchesLatin1(const unsigned char *h, qsizetype n) const {
    const qsizetype m = qsizetype(m_folded.size());
    const qsizetype last = n - m; // the last position the key fits at
    if (last < 0 || m_first8Count == 0)
        return false;
    const char16_t *key = m_folded.data();
    auto rest = [&](qsizetype i) {
        for (qsizetype j = 1; j < m; ++j)
            if (kLatin1Folding.unit[h[i + j]] != key[j])
                return false;
        return true;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // With a count of -1 the scalar loop scans every position; otherwise it only takes the
    // positions ScanBlocks left.
    if (m_first8Count > 0) {
        i = ScanBlocks(h, i, last, m_first8, m_first8Count, rest);
        if (i < 0)
            return true;
    }
#endif
    for (; i <= last; ++i)
        if (kLatin1Folding.unit[h[i]] == key[0] && rest(i))
            return true;
    return false;
}

// Surrogates in the entry fold to themselves and never equal a key unit, since the key has none
// here.
bool EntryMatcher::matchesUtf16(const char16_t *h, qsizetype n) const {
    const qsizetype m = qsizetype(m_folded.size());
    const qsizetype last = n - m;
    if (last < 0 || m_first16Count == 0)
        return false;
    const char16_t *key = m_folded.data();
    auto rest = [&](qsizetype i) {
        for (qsizetype j = 1; j < m; ++j)
            if (Fold(h[i + j]) != key[j])
                return false;
        return true;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    if (m_first16Count > 0) {
        i = ScanBlocks(h, i, last, m_first16, m_first16Count, rest);
        if (i < 0)
            return true;
    }
#endif
    for (; i <= last; ++i)
        if (Fold(h[i]) == key[0] && rest(i))
            return true;
    return false;
}
