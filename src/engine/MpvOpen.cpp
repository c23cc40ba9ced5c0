// open(): loading a file and waiting for its own events, and the messages
// that say why a file cannot be played.
#include "engine/MpvEngine.h"

#include "engine/MpvEngineInternal.h"
#include "runtime/Errors.h"
#include "runtime/FileTest.h"
#include "runtime/Responsive.h"
#include "runtime/StartTrace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <limits>
#include <mpv/client.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace MpvEngineInternal;

QString MpvEngineInternal::Capitalized(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

namespace {

// How long open() waits at most. mpv gives up on a silent server after
// network-timeout (10 s) by itself; this only guards against a stuck player.
constexpr auto kOpenDeadline = 30s;
// mpv's network-timeout, as start() sets it.
constexpr auto kNetworkTimeout = 10s;
// How often open() lets the windows paint and answer while it waits.
constexpr auto kKeepAliveEvery = 20ms;

bool IsLink(const QString &text) {
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// What mpv gets for an entry. mpv reads "x://y" as a protocol, "-" as
// standard input and "av://…" or "memory://…" as generated media, but it never
// looks for a protocol in a path starting with "/" or "./". Local paths are
// therefore handed over in one of those two forms.
QByteArray MpvTarget(const QString &entry) {
    if (IsLink(entry))
        return entry.toUtf8();
    // mpv takes a path as the file system's bytes, those a playlist line kept
    // from another code page included.
    if (QDir::isAbsolutePath(entry))
        return FileNameBytes(entry);
    return FileNameBytes(QStringLiteral("./") + entry);
}

// The extensions of the files mpv takes beside a media file
// (cover-art-auto and sub-auto): pictures, then subtitles.
constexpr std::array<std::string_view, 31> kSideExtensions = {
    "jpg", "jpeg", "png", "gif", "bmp", "webp", "jxl",   "avif", "tif", "tiff", "srt",
    "ass", "ssa",  "sub", "idx", "vtt", "smi",  "sami",  "rt",   "txt", "aqt",  "jss",
    "utf", "utf8", "pjs", "mks", "sup", "lrc",  "utf-8", "mpl",  "usf"};

bool IsSideName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 > 5)
        return false;
    std::array<char, 6> lower{};
    for (std::size_t i = dot + 1; i < name.size(); ++i) {
        const char c = name[i];
        lower[i - dot - 1] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    const std::string_view extension(lower.data(), name.size() - dot - 1);
    return std::find(kSideExtensions.begin(), kSideExtensions.end(), extension) !=
           kSideExtensions.end();
}

QString CannotPlay(const QString &entry, const QString &reason) {
    return QStringLiteral("Cannot play \"%1\". %2").arg(entry, reason);
}

struct LogLine {
    QString prefix;
    QString text; // trimmed
    bool error = false;
};

// FFmpeg's messages start with the name of its component ("http: …"); a
// demuxer's name lists its formats ("mov,mp4,m4a,3gp,3g2,mj2: …").
QString WithoutComponent(const LogLine &line) {
    static const QRegularExpression component(QStringLiteral("^[a-z0-9_,]+: "));
    if (!line.prefix.startsWith(QLatin1String("ffmpeg")))
        return line.text;
    return QString(line.text).remove(component);
}

// The reason a file failed to open, as mpv and FFmpeg logged it. Log lines
// name the cause precisely ("No such file or directory", "HTTP error 404 Not
// Found"); the end-file error code only says "loading failed".
// For a link, `waited` is how long the attempt took.
QString OpenFailureReason(const QList<LogLine> &log, int endError, bool link,
                          std::chrono::steady_clock::duration waited) {
    struct Rule {
        QRegularExpression pattern;
        QString reason; // empty: the pattern's first capture
    };
    static const QList<Rule> rules = {
        {QRegularExpression(QStringLiteral("^Cannot open file '.*': (.+)$")), {}},
        {QRegularExpression(QStringLiteral("^Failed to recognize file format")),
         QStringLiteral("Unrecognized file format")},
        // An MP4 whose index never got written: a download or a recording cut off.
        {QRegularExpression(QStringLiteral("^moov atom not found")),
         QStringLiteral("The file is incomplete or damaged")},
        {QRegularExpression(QStringLiteral("^(HTTP error \\d+.*)$")), {}},
        {QRegularExpression(QStringLiteral("^Connection to .* failed: (.+)$")), {}},
        {QRegularExpression(QStringLiteral("^(Failed to resolve hostname .+)$")), {}},
    };
    for (const LogLine &line : log) {
        const QString text = WithoutComponent(line);
        for (const Rule &rule : rules) {
            const QRegularExpressionMatch match = rule.pattern.match(text);
            if (match.hasMatch())
                return rule.reason.isEmpty() ? Capitalized(match.captured(1)) : rule.reason;
        }
    }
    // mpv's own summaries repeat the entry and add nothing.
    static const QRegularExpression summary(
        QStringLiteral("^(Failed to open |The protocol is either unsupported|Opening failed)"));
    for (const LogLine &line : log) {
        if (!line.error)
            continue;
        const QString text = WithoutComponent(line);
        if (!summary.match(text).hasMatch()) {
            QString reason = Capitalized(text);
            if (reason.endsWith(u'.'))
                reason.chop(1);
            return reason;
        }
    }
    // FFmpeg logs nothing when a server's answer is no HTTP at all, or when
    // it gave up waiting for one.
    if (link && endError == MPV_ERROR_LOADING_FAILED) {
        return waited >= kNetworkTimeout - 1s
                   ? QStringLiteral("The server did not answer in time")
                   : QStringLiteral("The server did not give a valid answer");
    }
    return Capitalized(QString::fromUtf8(mpv_error_string(endError)));
}

// Requests of one open(): the serial of the open() and what is asked.
enum OpenRequest : std::uint64_t {
    LoadFile = 1,
    ReadDuration,
    ReadTrack,
    ReadWidth,
    ReadHeight,
    ReadSeekable,
    ReadFileSize,
    ReadTracks,
    ReadMetadata,
    ReadChapters
};
constexpr std::uint64_t kOpenTag = std::uint64_t(1) << 61;
constexpr std::uint64_t kOpenRequestMask = 0xff;

std::uint64_t OpenTag(std::uint64_t serial, OpenRequest request) {
    return kOpenTag | (serial << 8) | request;
}

} // namespace

// What open() learns from mpv about the entry it loads. Events may name the
// entry before the reply to "loadfile" tells which one it is.
struct MpvEngine::OpenWait {
    std::uint64_t serial = 0;
    bool replied = false;
    int loadError = 0;
    std::int64_t entryId = -1;
    std::int64_t startedId = -1; // entry of the latest start-file
    QSet<std::int64_t> loaded;
    struct End {
        int reason = 0;
        int error = 0;
    };
    QHash<std::int64_t, End> ended;
    QList<LogLine> log;
    // Where each entry's lines start in `log`: at its start-file. Lines of
    // an earlier entry can still arrive after this open has begun.
    QHash<std::int64_t, qsizetype> logFrom;
    // After loading: the values read for the new file.
    int readsPending = 0;
    double duration = 0;
    bool hasDuration = false;
    bool seekable = false;
    bool hasFileSize = false;
    VideoSize trackSize;
    bool coverArt = false;
    MediaEngine::Tags tags;
    MediaTracks audio;
    MediaTracks subtitles;
    MediaChapters chapters; // yet to be held to the length
    double width = 0;
    double height = 0;

    bool isLoaded() const { return loaded.contains(entryId) && !ended.contains(entryId); }
    QList<LogLine> entryLog() const { return log.mid(logFrom.value(entryId, 0)); }
    bool isSettled() const {
        return replied && (loadError < 0 || ended.contains(entryId) || loaded.contains(entryId));
    }
};

void MpvEngine::handleOpenEvent(const mpv_event &event, OpenWait &wait) {
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        wait.log.append({QString::fromUtf8(message->prefix),
                         QString::fromUtf8(message->text).trimmed(),
                         message->log_level <= MPV_LOG_LEVEL_ERROR});
        return;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == OpenTag(wait.serial, LoadFile)) {
            wait.replied = true;
            wait.loadError = event.error;
            const auto *reply = static_cast<const mpv_event_command *>(event.data);
            const mpv_node *id = reply ? MapValue(reply->result, "playlist_entry_id") : nullptr;
            if (id && id->format == MPV_FORMAT_INT64)
                wait.entryId = id->u.int64;
        }
        return;
    case MPV_EVENT_START_FILE:
        wait.startedId = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        wait.logFrom.insert(wait.startedId, wait.log.size());
        return;
    case MPV_EVENT_FILE_LOADED:
        // file-loaded carries no entry; it belongs to the latest start-file.
        wait.loaded.insert(wait.startedId);
        return;
    case MPV_EVENT_END_FILE: {
        // The end of a replaced file arrives while the next one is opening;
        // only the entry's own end counts.
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        wait.ended.insert(end->playlist_entry_id, {end->reason, end->error});
        return;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const std::uint64_t tag = event.reply_userdata;
        if ((tag & ~kOpenRequestMask) != (OpenTag(wait.serial, LoadFile) & ~kOpenRequestMask))
            return;
        --wait.readsPending;
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        switch (tag & kOpenRequestMask) {
        case ReadDuration:
            wait.duration = std::max(0.0, EventDouble(event));
            wait.hasDuration = Answered(event, MPV_FORMAT_DOUBLE);
            return;
        case ReadSeekable:
            wait.seekable =
                Answered(event, MPV_FORMAT_FLAG) && *static_cast<const int *>(property->data) != 0;
            return;
        case ReadFileSize:
            wait.hasFileSize = Answered(event, MPV_FORMAT_INT64);
            return;
        case ReadTrack:
            if (Answered(event, MPV_FORMAT_NODE)) {
                const auto &track = *static_cast<const mpv_node *>(property->data);
                wait.trackSize = TrackVideoSize(track);
                wait.coverArt = IsCoverArt(track);
            }
            return;
        case ReadMetadata:
            if (Answered(event, MPV_FORMAT_NODE))
                wait.tags = ReadTags(*static_cast<const mpv_node *>(property->data));
            return;
        case ReadTracks:
            if (Answered(event, MPV_FORMAT_NODE))
                ReadTrackList(*static_cast<const mpv_node *>(property->data), wait.audio,
                              wait.subtitles);
            return;
        case ReadChapters:
            if (Answered(event, MPV_FORMAT_NODE))
                wait.chapters = ReadChapterList(*static_cast<const mpv_node *>(property->data),
                                                std::numeric_limits<double>::infinity());
            return;
        case ReadWidth:
            wait.width = EventDouble(event);
            return;
        case ReadHeight:
            wait.height = EventDouble(event);
            return;
        default:
            return;
        }
    }
    default:
        return;
    }
}

bool MpvEngineInternal::SideFilesSafe(const QString &mediaPath) {
    QByteArray folder = FileNameBytes(mediaPath);
    const qsizetype slash = folder.lastIndexOf('/');
    folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : folder.left(slash);
    if (folder.contains('\0'))
        return false;
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return false;
    bool safe = true;
    int entries = 0;
    while (const dirent *entry = readdir(dir)) {
        if (++entries > kSideFolderEntries) {
            safe = false;
            break;
        }
        if (!IsSideName(entry->d_name))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) {
            if (errno == ENOENT) // a link to nothing, or gone meanwhile
                continue;
            safe = false;
            break;
        }
        if (!S_ISREG(st.st_mode) || st.st_size > kSideFileLimit) {
            safe = false;
            break;
        }
    }
    closedir(dir);
    return safe;
}

// --- opening ---------------------------------------------------------------

void MpvEngine::open(const QString &fileName) {
    // A window shown a moment ago may not have set up its renderer yet.
    if (!m_options.nullOutputs && !m_viewReady && m_view)
        m_view->ensureRenderContext();
    if (!m_options.nullOutputs && !m_viewReady)
        throw std::logic_error("MpvEngine::open() before the video view was initialised");
    start();
    // mpv keeps a choice of track for the next file of the same layout; every
    // entry starts with the tracks its file marks as default.
    for (const char *property : {"aid", "sid"}) {
        const char *automatic = "auto";
        mpv_set_property_async(m_mpv, kOtherTag, property, MPV_FORMAT_STRING, &automatic);
    }
    m_tracksPending = 0;
    loadAndWait(fileName);
}

// Waits as a long command: no timer or input handler may act on a
// half-opened engine, but the windows still paint and answer the window
// manager (a silent server keeps open() waiting for up to 10 s, a dripping
// one up to the deadline), and a close of the program ends the wait. Video frames
// are rendered meanwhile: mpv's core waits for a queued frame to be rendered
// before it goes on (with the previous file's unloading, or a property read),
// which made replacing a playing video take up to 440 ms instead of 40.
bool MpvEngine::waitBriefly(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const Responsive::Command command;
    for (;;) {
        m_wake->reset();
        drainEvents();
        if (m_view)
            m_view->renderIfNeeded();
        if (done())
            return true;
        if (Responsive::Closing())
            throw Responsive::Cancelled();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        m_wake->wait(kKeepAliveEvery);
        Responsive::KeepAlive();
    }
}

void MpvEngine::waitFor(const std::function<bool()> &done, const QString &fileName) {
    try {
        if (waitBriefly(done, kOpenDeadline))
            return;
    } catch (const Responsive::Cancelled &) {
        // The program is closing: the open ends here, and with it the
        // loading of whatever mpv had started.
        request(kOtherTag, {"stop"});
        throw;
    }
    request(kOtherTag, {"stop"});
    throw AppError(CannotPlay(fileName, QStringLiteral("The media did not open in time")));
}

// Every request to mpv is asynchronous: a synchronous one blocks the GUI
// thread until mpv's core is free, and the core may be waiting for a video
// frame to be rendered on this very thread. The requests run in the order
// they are sent.
void MpvEngine::loadAndWait(const QString &fileName) {
    // Whatever mpv reported so far belongs to the media being replaced.
    drainEvents();
    forgetMedia();
    // Playback starts once the file is loaded: a track choice waits for it.
    holdTracksUntilRestart();
    if (fileName.isEmpty()) {
        request(kOtherTag, {"stop"});
        throw AppError(CannotPlay(fileName, QStringLiteral("No such file or directory")));
    }

    // The pictures and subtitles beside a local file are taken only where
    // none of them can hold mpv's core (SideFilesSafe).
    const bool sideFiles =
        !IsLink(fileName) && Responsive::OffThread([&fileName] { return SideFilesSafe(fileName); });
    for (const char *option : {"cover-art-auto", "sub-auto"}) {
        const char *mode = sideFiles ? "exact" : "no";
        mpv_set_property_async(m_mpv, kOtherTag, option, MPV_FORMAT_STRING, &mode);
    }

    OpenWait wait;
    wait.serial = ++m_openSerial;
    m_openWait = &wait;
    mpv_request_log_messages(m_mpv, "warn");
    struct Restore {
        MpvEngine *engine;
        ~Restore() {
            engine->m_openWait = nullptr;
            mpv_request_log_messages(engine->m_mpv, "no");
        }
    } restore{this};

    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    const QByteArray target = MpvTarget(fileName);
    const char *args[] = {"loadfile", target.constData(), nullptr};
    if (const int rc = mpv_command_async(m_mpv, OpenTag(wait.serial, LoadFile), args); rc < 0)
        throw AppError(CannotPlay(fileName, Capitalized(QString::fromUtf8(mpv_error_string(rc)))));
    waitFor([&] { return wait.isSettled(); }, fileName);
    const auto failureReason = [&](int endError) {
        // The lines that explain a failure may still be queued behind its
        // end-file.
        drainEvents();
        return OpenFailureReason(wait.entryLog(), endError, IsLink(fileName),
                                 Clock::now() - started);
    };

    if (!wait.isLoaded()) {
        // Nothing of it may stay: a folder's or playlist's first entry has
        // already started, and a failed entry still sits in the playlist.
        request(kOtherTag, {"stop"});
        if (wait.loadError < 0)
            throw AppError(CannotPlay(
                fileName, Capitalized(QString::fromUtf8(mpv_error_string(wait.loadError)))));
        const OpenWait::End end = wait.ended.value(wait.entryId);
        if (end.reason == MPV_END_FILE_REASON_REDIRECT)
            throw AppError(
                CannotPlay(fileName, QFileInfo(fileName).isDir() && !IsLink(fileName)
                                         ? QStringLiteral("It is a folder, not a media file")
                                         : QStringLiteral("It is a playlist, not a media file")));
        throw AppError(CannotPlay(fileName, failureReason(end.error)));
    }

    // "pause" is global: the previous file's pause (or the automatic one at
    // its end) would carry over to this one.
    setPause(false);
    struct Read {
        OpenRequest request;
        const char *name;
        mpv_format format;
    };
    const Read reads[] = {{ReadDuration, "duration", MPV_FORMAT_DOUBLE},
                          {ReadWidth, "width", MPV_FORMAT_DOUBLE},
                          {ReadHeight, "height", MPV_FORMAT_DOUBLE},
                          {ReadTrack, "current-tracks/video", MPV_FORMAT_NODE},
                          {ReadSeekable, "seekable", MPV_FORMAT_FLAG},
                          {ReadFileSize, "file-size", MPV_FORMAT_INT64},
                          {ReadTracks, "track-list", MPV_FORMAT_NODE},
                          {ReadMetadata, "metadata", MPV_FORMAT_NODE},
                          {ReadChapters, "chapter-list", MPV_FORMAT_NODE}};
    for (const Read &read : reads) {
        if (mpv_get_property_async(m_mpv, OpenTag(wait.serial, read.request), read.name,
                                   read.format) >= 0)
            ++wait.readsPending;
    }
    waitFor([&] { return wait.readsPending <= 0 || !wait.isLoaded(); }, fileName);
    if (!wait.isLoaded()) {
        request(kOtherTag, {"stop"});
        throw AppError(CannotPlay(fileName, failureReason(wait.ended.value(wait.entryId).error)));
    }

    m_entryId = wait.entryId;
    m_fileName = fileName;
    m_hasMedia = true;
    TraceStart("file opened");
    // A stream that can neither seek nor tell its size (a live stream: radio
    // over HTTP) has no length; what the demuxer says of one is a guess that
    // grows as the stream comes in.
    m_lengthUnknown = !wait.hasDuration || (!wait.seekable && !wait.hasFileSize);
    m_duration = m_lengthUnknown ? 0 : wait.duration;
    // A cover is shown, but the media are sound: mpv's "width" and "height"
    // would be the picture's.
    m_videoSize = wait.coverArt               ? VideoSize{}
                  : wait.trackSize.hasVideo() ? wait.trackSize
                                              : VideoSize{wait.width, wait.height};
    m_hasCoverArt = wait.coverArt;
    m_tags = wait.tags;
    m_audioTracks = wait.audio;
    m_subtitleTracks = wait.subtitles;
    // Chapters need a length to lie within.
    if (!m_lengthUnknown && m_duration > 0) {
        m_chapters = wait.chapters;
        const double end = m_duration * 1e7;
        m_chapters.removeIf([end](const MediaChapter &c) { return double(c.start) >= end; });
    }
    observeProperties();
    requestCoverArt();
}
