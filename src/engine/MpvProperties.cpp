// The engine's copy of the mpv properties it observes, and the readers of
// mpv's answers that open() shares.
#include "engine/MpvEngine.h"

#include "engine/MpvEngineInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mpv/client.h>
#include <utility>

namespace MpvEngineInternal {

// Searches the map's keys in order and returns the first exact match. A node that is not a map
// yields null, as does a missing key. open() reads "playlist_entry_id" from the loadfile reply
// this way.
const mpv_node *MapValue(const mpv_node &map, const char *key) {
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

namespace {

// Converts an int64 to double. A null node or any other format gives 0, so callers cannot tell a
// missing value from a real zero.
double NodeNumber(const mpv_node *node) {
    if (!node)
        return 0;
    if (node->format == MPV_FORMAT_INT64)
        return double(node->u.int64);
    if (node->format == MPV_FORMAT_DOUBLE)
        return node->u.double_;
    return 0;
}

bool NodeFlag(const mpv_node *node) {
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag;
}

QString NodeText(const mpv_node *node) {
    if (!node || node->format != MPV_FORMAT_STRING || !node->u.string)
        return {};
    return QString::fromUtf8(node->u.string);
}

} // namespace

// The picture size as shown, from the selected video track. At file-loaded
// only the demuxer's values are dependable: "dwidth"/"dheight" are filled in
// by the first decoded frame and may still be unset or the previous file's.
VideoSize TrackVideoSize(const mpv_node &track) {
    // A cover picture gives an empty size. Otherwise the demuxer's size is scaled by its pixel
    // aspect; for example, 720×576 with demux-par 1.4222 becomes 1024×576.
    if (track.format != MPV_FORMAT_NODE_MAP || NodeFlag(MapValue(track, "albumart")))
        return {};
    double width = NodeNumber(MapValue(track, "demux-w"));
    double height = NodeNumber(MapValue(track, "demux-h"));
    const double aspect = NodeNumber(MapValue(track, "demux-par"));
    // A missing "demux-par" reads as 0, and the stored width is then kept as it is.
    if (aspect > 0)
        width *= aspect;
    // Rotations of 90 and 270 both leave 90 after % 180, and they swap the sides; 0 and 180 keep
    // them.
    if (std::llround(NodeNumber(MapValue(track, "demux-rotation"))) % 180 == 90)
        std::swap(width, height);
    return {width, height};
}

bool IsCoverArt(const mpv_node &track) {
    return track.format == MPV_FORMAT_NODE_MAP && NodeFlag(MapValue(track, "albumart"));
}

namespace {

// A tag as one line: control characters (a line break too) become blanks.
QString TagLine(const mpv_node &value) {
    // Truncation comes first, and simplified() then joins runs of blanks and trims the ends. For
    // example, "Live\nat  home" becomes "Live at home".
    QString text = NodeText(&value).left(kTagLength);
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return text.simplified();
}

} // namespace

// Keys match without regard to case. Because of the isEmpty() check, the first non-empty value
// wins when "TITLE" and "title" both appear.
MediaEngine::Tags ReadTags(const mpv_node &metadata) {
    MediaEngine::Tags tags;
    if (metadata.format != MPV_FORMAT_NODE_MAP || !metadata.u.list)
        return tags;
    const struct {
        const char *key;
        QString MediaEngine::Tags::*field;
    } fields[] = {{"title", &MediaEngine::Tags::title},
                  {"artist", &MediaEngine::Tags::artist},
                  {"album", &MediaEngine::Tags::album}};
    for (int i = 0; i < metadata.u.list->num; ++i) {
        const char *key = metadata.u.list->keys[i];
        for (const auto &field : fields) {
            QString &target = tags.*field.field;
            if (key && target.isEmpty() && qstricmp(key, field.key) == 0)
                target = TagLine(metadata.u.list->values[i]);
        }
    }
    return tags;
}

QImage ReadRawPicture(const mpv_node &picture) {
    const double width = NodeNumber(MapValue(picture, "w"));
    const double height = NodeNumber(MapValue(picture, "h"));
    const double stride = NodeNumber(MapValue(picture, "stride"));
    const mpv_node *data = MapValue(picture, "data");
    if (NodeText(MapValue(picture, "format")) != QLatin1String("bgr0") || !data ||
        data->format != MPV_FORMAT_BYTE_ARRAY || !data->u.ba || !data->u.ba->data)
        return {};
    // The comparisons are written so that NaN fails them. The stride must cover four bytes a pixel
    // plus at most 4096 bytes of padding; for a width of 100 that is 400 to 4496.
    if (!(width >= 1 && height >= 1 && width * height <= double(kCoverPixels) &&
          stride >= width * 4 && stride <= width * 4 + 4096))
        return {};
    // The buffer must hold a full stride for every row before any row is copied.
    if (double(data->u.ba->size) < stride * height)
        return {};
    // bgr0 is QImage's RGB32 byte for byte on a little-endian machine; the
    // bytes are mpv's, so the image gets a copy of its own.
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const auto *bytes = static_cast<const uchar *>(data->u.ba->data);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = bytes + qsizetype(stride) * y;
        // On a big-endian machine each pixel is rebuilt from its B, G and R bytes, and the fourth
        // byte is ignored.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(image.scanLine(y), line, size_t(width) * 4);
        } else {
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                out[x] = qRgb(line[4 * x + 2], line[4 * x + 1], line[4 * x]);
        }
    }
    return image;
}

// Both lists are cleared before the input is checked, so a malformed list leaves them empty, not
// stale. Video tracks and other types are dropped.
void ReadTrackList(const mpv_node &list, MediaTracks &audio, MediaTracks &subtitles) {
    audio.clear();
    subtitles.clear();
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &node = list.u.list->values[i];
        const QString type = NodeText(MapValue(node, "type"));
        const double id = NodeNumber(MapValue(node, "id"));
        // An id outside 1 to 1e6 skips the track, which keeps int(id) in range.
        if (id < 1 || id > 1e6)
            continue;
        MediaTrack track;
        track.id = int(id);
        track.language = NodeText(MapValue(node, "lang"));
        track.title = NodeText(MapValue(node, "title"));
        if (NodeFlag(MapValue(node, "external")))
            track.externalFile = NodeText(MapValue(node, "external-filename"));
        track.selected = NodeFlag(MapValue(node, "selected"));
        if (type == QLatin1String("audio"))
            audio << track;
        else if (type == QLatin1String("sub"))
            subtitles << track;
    }
}

// open() passes infinity here, so only unusable times are dropped; open() then trims the result
// against the real length. Later updates pass m_duration, and a duration of 0 yields no chapters.
MediaChapters ReadChapterList(const mpv_node &list, double duration) {
    MediaChapters chapters;
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list || !(duration > 0))
        return chapters;
    // The cap applies to the list's first entries before any filtering, so skipped entries still
    // count toward it.
    const int count = std::min(list.u.list->num, kMostChapters);
    for (int i = 0; i < count; ++i) {
        const mpv_node &node = list.u.list->values[i];
        const mpv_node *time = MapValue(node, "time");
        if (!time || (time->format != MPV_FORMAT_DOUBLE && time->format != MPV_FORMAT_INT64))
            continue;
        // A file may put a chapter before the start: it starts with the media.
        const double given = NodeNumber(time);
        const double seconds = std::max(0.0, given);
        // `given` is tested, not `seconds`: std::max(0.0, NaN) returns 0, and without this check a
        // NaN time would become a chapter at the start.
        if (!std::isfinite(given) || seconds >= duration)
            continue;
        const mpv_node *title = MapValue(node, "title");
        QString text;
        // Reading stops at four bytes per allowed character, the most UTF-8 needs. left() then
        // cuts the text to the character count.
        if (title && title->format == MPV_FORMAT_STRING && title->u.string)
            text = QString::fromUtf8(title->u.string,
                                     qsizetype(strnlen(title->u.string, kLongestChapterTitle * 4)))
                       .left(kLongestChapterTitle);
        // mpv's own word for a chapter the file left without a name.
        if (text == QLatin1String("(unnamed)"))
            text.clear();
        // Starts are stored in 100-nanosecond ticks, so 12.5 s becomes 125000000.
        chapters << MediaChapter{std::llround(seconds * 1e7), text};
    }
    // The sort is stable, so chapters that share a start keep their order from the file.
    std::stable_sort(
        chapters.begin(), chapters.end(),
        [](const MediaChapter &a, const MediaChapter &b) { return a.start < b.start; });
    return chapters;
}

// A property counts as answered only when mpv reported no error, sent data, and used the format
// that was asked for.
bool Answered(const mpv_event &event, mpv_format format) {
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    return event.error >= 0 && property && property->format == format;
}

// An unanswered read gives 0; open() keeps hasDuration separately to tell an absent length from a
// zero one.
double EventDouble(const mpv_event &event) {
    if (!Answered(event, MPV_FORMAT_DOUBLE))
        return 0;
    return *static_cast<const double *>(static_cast<const mpv_event_property *>(event.data)->data);
}

} // namespace MpvEngineInternal

// --- the mirror ------------------------------------------------------------

void MpvEngine::observeProperties() {
    // All observations under the old generation are dropped. Changes already queued still carry
    // the old tag, which handlePropertyChange rejects.
    mpv_unobserve_property(m_mpv, m_generation);
    ++m_generation;
    mpv_observe_property(m_mpv, m_generation, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, m_generation, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, m_generation, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, m_generation, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, m_generation, "track-list", MPV_FORMAT_NODE);
    mpv_observe_property(m_mpv, m_generation, "chapter-list", MPV_FORMAT_NODE);
}

void MpvEngine::handlePropertyChange(const mpv_event &event) {
    // Observations are renewed for every file; the values of an earlier one
    // may still be queued and must not leak into the new file.
    if (event.reply_userdata != m_generation || !m_hasMedia)
        return;
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const char *name = property->name;
    const bool isFlag = property->format == MPV_FORMAT_FLAG;
    const bool flag = isFlag && *static_cast<const int *>(property->data) != 0;
    // While a seek is pending or settling, reported positions are ignored, so the position does
    // not jump back to where playback was before the seek.
    if (std::strcmp(name, "time-pos") == 0) {
        const bool seeking =
            m_seeksPending > 0 || std::chrono::steady_clock::now() < m_seekSettlesBy;
        if (property->format == MPV_FORMAT_DOUBLE && !seeking)
            m_position = *static_cast<const double *>(property->data);
    } else if (std::strcmp(name, "duration") == 0 && !m_lengthUnknown) {
        // When the length is unknown, the demuxer's growing guess never replaces the 0 that open()
        // set. A non-double answer also resets the duration to 0.
        m_duration = property->format == MPV_FORMAT_DOUBLE
                         ? std::max(0.0, *static_cast<const double *>(property->data))
                         : 0;
    } else if (std::strcmp(name, "pause") == 0) {
        // While the engine's own pause requests are pending, mpv's reports could undo the state
        // that was just asked for.
        if (isFlag && m_pausesPending == 0)
            m_paused = flag;
    } else if (std::strcmp(name, "track-list") == 0) {
        // The list is taken only when no track choice is pending; open() resets the count to 0 for
        // each file.
        if (property->format == MPV_FORMAT_NODE && m_tracksPending == 0)
            takeTrackList(*static_cast<const mpv_node *>(property->data));
    } else if (std::strcmp(name, "chapter-list") == 0) {
        // Chapters are held to the current duration. An unknown length, or a node of another
        // format, clears them.
        m_chapters = property->format == MPV_FORMAT_NODE && !m_lengthUnknown
                         ? MpvEngineInternal::ReadChapterList(
                               *static_cast<const mpv_node *>(property->data), m_duration)
                         : MediaChapters();
    } else if (std::strcmp(name, "eof-reached") == 0) {
        if (isFlag && m_seeksPending == 0) {
            m_eof = flag;
            // A true eof-reached clears the settle time, so the next time-pos is taken again.
            if (flag) // a seek to the end does not restart playback
                m_seekSettlesBy = {};
        }
    }
}
