#include "engine/MpvEngine.h"

#include "engine/MpvEngineInternal.h"
#include "engine/MpvLibrary.h"
#include "runtime/Errors.h"
#include "runtime/Responsive.h"
#include "runtime/StartTrace.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <mpv/client.h>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using namespace MpvEngineInternal;

// ---------------------------------------------------------------------------

void MpvWakeSignal::notify() {
    {
        std::lock_guard lock(m_mutex);
        m_notified = true;
    }
    m_changed.notify_all();
}

void MpvWakeSignal::reset() {
    std::lock_guard lock(m_mutex);
    m_notified = false;
}

bool MpvWakeSignal::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_notified; });
}

// ---------------------------------------------------------------------------

namespace {

// How long the position may read the old one after a seek was answered.
constexpr auto kSeekSettleTime = 1s;

constexpr MediaTime kUnitsPerSecond = 10'000'000;

MediaTime ToMediaTime(double seconds) {
    return std::llround(seconds * double(kUnitsPerSecond));
}

} // namespace

// ---------------------------------------------------------------------------

// The settings mpv's core starts with, as (name, value) pairs; an empty
// value leaves mpv's default.
using CoreSetting = std::pair<const char *, std::string>;

namespace {

// Those that need no window: the core can start with them before the
// windows exist.
std::vector<CoreSetting> CoreSettings(bool nullOutputs, MpvEngine::CoreOutputs outputs) {
    // One decoding thread per core. mpv adds one more, for load balancing;
    // each holds a picture context of its own (some 11 MiB at 1080p) and one
    // more frame of delay, and on a machine with few cores the cores are
    // already busy with the threads there are.
    std::string decoderThreads = std::to_string(std::clamp(QThread::idealThreadCount(), 1, 16));
    return {
        // Nothing of a user's mpv set-up may change how the player behaves.
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"}, // else every failing link waits for youtube-dl
        {"osc", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"resume-playback", "no"},
        {"save-position-on-quit", "no"},
        // The end of a file leaves it loaded and paused at its end; the
        // player sees the end as position == duration.
        {"keep-open", "yes"},
        {"idle", "yes"},
        // Sound shows its picture: the one in the file first, else a cover
        // file beside it (its name, cover.jpg, folder.jpg and the like).
        // It is never taken for video (videoSize() stays 0 x 0).
        {"audio-display", "embedded-first"},
        {"cover-art-auto", "exact"},
        {"network-timeout", "10"},
        // A machine without a sound device plays silently instead of failing.
        {"audio-fallback-to-null", "yes"},
        // A speed other than 1 keeps the pitch (mpv's default, held here).
        {"audio-pitch-correction", "yes"},
        // The machine's video decoder where mpv knows it to be reliable;
        // anything else decodes in software without a word. A window without
        // OpenGL on a graphics card decodes in software (the view's choice).
        {"hwdec", outputs.hwdec},
        {"vd-lavc-threads", std::move(decoderThreads)},
        // mpv in a window of ours: the outputs the view chose for it
        // (OpenGL only on a graphics card); else the view renders.
        {"vo", outputs.vo},
        {"ao", nullOutputs ? "null" : ""},
    };
}

// Those of mpv's window, a native window of ours (0: none).
std::vector<CoreSetting> WindowSettings(quintptr window) {
    if (!window)
        return {};
    return {
        // No input of its own, so the pointer and the keys reach the player's
        // window; the pointer stays.
        {"wid", std::to_string(window)},
        {"input-cursor", "no"},
        {"cursor-autohide", "no"},
        // The video output and its OpenGL are set up as soon as the core
        // runs, not when the first video starts: a press of play then waits
        // for the file alone.
        {"force-window", "yes"},
    };
}

// Sets them before or after mpv_initialize() (after it, as properties);
// the error text of the first that fails, else empty.
QString ApplySettings(mpv_handle *mpv, const std::vector<CoreSetting> &settings) {
    for (const auto &[name, value] : settings) {
        if (value.empty())
            continue;
        const int rc = mpv_set_option_string(mpv, name, value.c_str());
        if (rc < 0)
            return QStringLiteral("Cannot start the media engine. Option %1: %2")
                .arg(QLatin1String(name), QString::fromUtf8(mpv_error_string(rc)));
    }
    return {};
}

QString InitializeFailure(int rc) {
    return QStringLiteral("Cannot start the media engine. %1")
        .arg(Capitalized(QString::fromUtf8(mpv_error_string(rc))));
}

} // namespace

// A core started by startEarly(): on its thread until joined, then its
// outcome.
struct MpvEngine::EarlyCore {
    std::string vo;
    std::string hwdec;
    std::thread thread;
    mpv_handle *mpv = nullptr;
    QString error; // why it did not start

    ~EarlyCore() {
        if (thread.joinable())
            thread.join();
        if (mpv)
            mpv_terminate_destroy(mpv);
    }
};

MpvEngine::MpvEngine(QObject *parent) : MpvEngine(Options{}, parent) {}

MpvEngine::MpvEngine(Options options, QObject *parent) : MediaEngine(parent), m_options(options) {}

void MpvEngine::startEarly(CoreOutputs outputs) {
    if (m_mpv || m_early)
        return;
    m_early = std::make_unique<EarlyCore>();
    EarlyCore *early = m_early.get();
    early->vo = outputs.vo;
    early->hwdec = outputs.hwdec;
    const std::vector<CoreSetting> settings = CoreSettings(m_options.nullOutputs, outputs);
    TraceStart("engine start begun");
    const auto run = [early, settings] {
        QString missing;
        if (!LoadMpvLibrary(&missing)) {
            early->error = QStringLiteral("Cannot start the media engine. %1").arg(missing);
            return;
        }
        TraceStart("libmpv loaded");
        mpv_handle *mpv = mpv_create();
        if (!mpv) {
            early->error = QStringLiteral("Cannot start the media engine.");
            return;
        }
        early->error = ApplySettings(mpv, settings);
        if (early->error.isEmpty()) {
            if (const int rc = mpv_initialize(mpv); rc < 0)
                early->error = InitializeFailure(rc);
        }
        if (!early->error.isEmpty()) {
            mpv_terminate_destroy(mpv);
            return;
        }
        TraceStart("mpv core ready");
        early->mpv = mpv;
    };
    try {
        early->thread = std::thread(run);
    } catch (const std::system_error &) {
        m_early.reset(); // no thread to be had: the engine starts as it would without
    }
}

void MpvEngine::adoptEarlyCore(CoreOutputs outputs, quintptr window) {
    std::unique_ptr<EarlyCore> early = std::move(m_early);
    // Whatever is left of its start runs off the GUI thread.
    Responsive::OffThread([&early] {
        early->thread.join();
        return 0;
    });
    if (!early->error.isEmpty())
        throw AppError(early->error);
    if (early->vo != outputs.vo || early->hwdec != outputs.hwdec)
        return; // not what the view wants: a core of its own starts
    mpv_handle *mpv = std::exchange(early->mpv, nullptr);
    if (const QString failed = ApplySettings(mpv, WindowSettings(window)); !failed.isEmpty()) {
        mpv_terminate_destroy(mpv);
        throw AppError(failed);
    }
    m_mpv = mpv;
}

// The core starts when something first needs it: the video view once the main
// window is on the screen, or the first open(). Loading libmpv and starting
// its core before the window shows would delay the window by a third of a
// second and more; a run with something to play starts them on a thread of
// their own meanwhile (startEarly()).
void MpvEngine::start() {
    if (m_mpv)
        return;
    const quintptr window = m_options.nullOutputs || !m_view ? 0 : m_view->nativeWindow();
    const CoreOutputs outputs{m_options.nullOutputs ? "null"
                              : window              ? m_view->windowVideoOutputs()
                                                    : "libmpv",
                              window ? m_view->windowHardwareDecoding() : "auto-safe"};
    if (m_early) {
        adoptEarlyCore(outputs, window);
        if (m_mpv) {
            startedCore();
            return;
        }
    }
    // Loading libmpv and starting its core take a good part of a second; both
    // run off the GUI thread, which keeps the windows alive meanwhile.
    QString missing;
    if (!Responsive::OffThread([&missing] { return LoadMpvLibrary(&missing); }))
        throw AppError(QStringLiteral("Cannot start the media engine. %1").arg(missing));
    TraceStart("libmpv loaded");
    // mpv_create() refuses to work unless numbers are parsed the C way, and
    // QApplication has just set the user's locale (de_DE and the like).
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        throw AppError(QStringLiteral("Cannot start the media engine."));

    std::vector<CoreSetting> settings = CoreSettings(m_options.nullOutputs, outputs);
    for (CoreSetting &setting : WindowSettings(window))
        settings.push_back(std::move(setting));
    if (const QString failed = ApplySettings(m_mpv, settings); !failed.isEmpty()) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        throw AppError(failed);
    }
    if (const int rc = Responsive::OffThread([this] { return mpv_initialize(m_mpv); }); rc < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        throw AppError(InitializeFailure(rc));
    }
    TraceStart("mpv core ready");
    startedCore();
}

void MpvEngine::startedCore() {
    TraceStart("engine ready");
    mpv_set_wakeup_callback(m_mpv, &MpvEngine::onMpvWakeup, this);
    setVolume(m_volume);
    setMuted(m_muted);
    setSpeed(m_speed);
}

MpvEngine::~MpvEngine() {
    shutDown();
}

void MpvEngine::shutDown() {
    // The render context has to go before the core it renders for.
    if (m_view)
        m_view->releaseRenderContext();
    if (!m_mpv)
        return;
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    mpv_terminate_destroy(m_mpv);
    m_mpv = nullptr;
    m_pausesPending = 0;
    m_seeksPending = 0;
    m_tracksPending = 0;
    forgetMedia();
}

void MpvEngine::attachView(MpvVideoOutput *view) {
    m_view = view;
    m_viewReady = false;
}

void MpvEngine::viewInitialized(bool rendering) {
    m_viewReady = true;
    // Without a render context vo=libmpv cannot show anything; video is then
    // decoded for nothing and the sound still plays.
    if (!rendering && m_mpv)
        mpv_set_property_string(m_mpv, "vo", "null");
}

void MpvEngine::detachView(MpvVideoOutput *view) {
    if (m_view != view)
        return;
    m_view = nullptr;
    m_viewReady = false;
}

void MpvEngine::viewWindowGoing(MpvVideoOutput *view) {
    if (m_view != view)
        return;
    shutDown();
    m_viewReady = false;
}

// --- events ----------------------------------------------------------------

// Called on one of mpv's threads: no mpv calls here, only hand-overs.
void MpvEngine::onMpvWakeup(void *engine) {
    auto *self = static_cast<MpvEngine *>(engine);
    self->m_wake->notify();
    if (!self->m_drainPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_drainPosted = false;
                self->drainEvents();
            },
            Qt::QueuedConnection);
    }
}

// mpv calls the wakeup callback again only after mpv_wait_event() has been
// called, so the queue is always emptied completely.
void MpvEngine::drainEvents() {
    if (!m_mpv)
        return;
    for (;;) {
        const mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
    }
}

void MpvEngine::handleEvent(const mpv_event &event) {
    if (StartTraceOn()) {
        if (event.event_id == MPV_EVENT_VIDEO_RECONFIG)
            TraceStart("video output configured");
        else if (event.event_id == MPV_EVENT_PLAYBACK_RESTART)
            TraceStart("first frame (playback started)");
    }
    if (m_openWait)
        handleOpenEvent(event, *m_openWait);
    if (m_eventWatch)
        m_eventWatch(event);
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        return;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.reply_userdata == kPauseTag)
            --m_pausesPending;
        // Once every choice is answered, mpv's own list replaces the one
        // shown (a list changed meanwhile was passed over).
        if (event.reply_userdata == kTrackTag && m_tracksPending > 0 && --m_tracksPending == 0)
            mpv_get_property_async(m_mpv, kTrackListTag, "track-list", MPV_FORMAT_NODE);
        return;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (event.reply_userdata == kTrackListTag && m_hasMedia && m_tracksPending == 0 &&
            Answered(event, MPV_FORMAT_NODE))
            takeTrackList(*static_cast<const mpv_node *>(
                static_cast<const mpv_event_property *>(event.data)->data));
        return;
    case MPV_EVENT_COMMAND_REPLY:
        if ((event.reply_userdata & ~kCoverSerialMask) == CoverTag(0)) {
            coverArtAnswered(event);
            return;
        }
        if (event.reply_userdata == kSeekTag && --m_seeksPending == 0 && event.error < 0) {
            m_seekSettlesBy = {};
            sendHeldTracks(); // a failed seek restarts nothing
        }
        return;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_seeksPending == 0) {
            m_seekSettlesBy = {};
            sendHeldTracks();
        }
        return;
    case MPV_EVENT_END_FILE: {
        // With keep-open mpv normally holds the file at its end. If it drops
        // the file anyway (a broken stream), the media counts as ended.
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (!m_openWait && m_hasMedia && end->playlist_entry_id == m_entryId &&
            (end->reason == MPV_END_FILE_REASON_EOF || end->reason == MPV_END_FILE_REASON_ERROR)) {
            m_dropped = true;
            m_eof = true;
            m_paused = true;
        }
        return;
    }
    default:
        return;
    }
}

// --- playback --------------------------------------------------------------

void MpvEngine::forgetMedia() {
    m_hasMedia = false;
    m_dropped = false;
    m_entryId = -1;
    m_fileName.clear();
    m_position = 0;
    m_duration = 0;
    m_lengthUnknown = false;
    m_paused = false;
    m_eof = false;
    m_seekedToEnd = false;
    m_videoSize = {};
    m_seekSettlesBy = {};
    m_audioTracks.clear();
    m_subtitleTracks.clear();
    m_chapters.clear();
    m_restarting = false;
    m_heldAudio = -1;
    m_heldSubtitle = -1;
    m_hasCoverArt = false;
    m_coverArt = QImage();
    m_tags = {};
    m_coverTries = 0;
}

void MpvEngine::request(std::uint64_t tag, std::initializer_list<const char *> args) {
    const char *argv[8] = {};
    std::copy(args.begin(), args.end(), argv);
    const int rc = mpv_command_async(m_mpv, tag, argv);
    if (tag == kSeekTag && rc >= 0)
        ++m_seeksPending;
}

void MpvEngine::setPause(bool paused) {
    int flag = paused ? 1 : 0;
    if (mpv_set_property_async(m_mpv, kPauseTag, "pause", MPV_FORMAT_FLAG, &flag) >= 0)
        ++m_pausesPending;
    m_paused = paused;
}

void MpvEngine::play() {
    if (!m_hasMedia)
        return;
    if (m_dropped) {
        // mpv let go of the file; playing it again means loading it again.
        loadAndWait(QString(m_fileName));
        return;
    }
    if (atEnd())
        seek(0);
    setPause(false);
}

void MpvEngine::stop() {
    if (m_hasMedia)
        setPause(true);
}

void MpvEngine::clear() {
    if (!m_mpv) {
        forgetMedia();
        return;
    }
    request(kOtherTag, {"playlist-clear"});
    request(kOtherTag, {"stop"});
    forgetMedia();
}

MediaState MpvEngine::state() const {
    if (!m_hasMedia)
        return MediaState::Unavailable;
    return m_paused || atEnd() ? MediaState::Stopped : MediaState::Playing;
}

MediaTime MpvEngine::duration() const {
    return m_hasMedia ? ToMediaTime(m_duration) : 0;
}

// At the end "time-pos" is not the duration: the last video frame's time or
// the last audio sample's, off by tens of milliseconds in either direction.
MediaTime MpvEngine::currentTime() const {
    if (!m_hasMedia)
        return 0;
    if (atEnd())
        return ToMediaTime(m_duration);
    const double position = std::max(0.0, m_position);
    return ToMediaTime(m_duration > 0 ? std::min(position, m_duration) : position);
}

void MpvEngine::seek(MediaTime position) {
    if (!m_hasMedia || m_dropped)
        return;
    double seconds = std::max(0.0, double(position) / double(kUnitsPerSecond));
    if (m_duration > 0)
        seconds = std::min(seconds, m_duration);
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    request(kSeekTag, {"seek", target.constData(), "absolute+exact"});
    holdTracksUntilRestart();
    m_position = seconds;
    m_eof = false;
    m_seekedToEnd = m_duration > 0 && seconds >= m_duration;
    m_seekSettlesBy = std::chrono::steady_clock::now() + kSeekSettleTime;
}

void MpvEngine::setVolume(float volume) {
    // NaN fails both comparisons and ends up silent.
    m_volume = volume > 0 ? std::min(volume, 1.0f) : 0.0f;
    if (!m_mpv)
        return; // start() sets it
    double percent = double(m_volume) * 100.0;
    mpv_set_property_async(m_mpv, kOtherTag, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MpvEngine::setMuted(bool on) {
    m_muted = on;
    if (!m_mpv)
        return; // start() sets it
    int flag = on ? 1 : 0;
    mpv_set_property_async(m_mpv, kOtherTag, "mute", MPV_FORMAT_FLAG, &flag);
}

MediaChapters MpvEngine::chapters() const {
    return m_hasMedia && !m_lengthUnknown ? m_chapters : MediaChapters();
}

VideoSize MpvEngine::videoSize() const {
    return m_hasMedia ? m_videoSize : VideoSize{};
}

// --- cover art ---------------------------------------------------------------

// The picture is there once mpv has decoded it, a moment after the file
// opened; until then mpv answers that there is nothing to take.
constexpr int kCoverTriesAtMost = 40;
constexpr std::chrono::milliseconds kCoverTryEvery{150};

void MpvEngine::requestCoverArt() {
    if (!m_mpv || !m_hasMedia || !m_hasCoverArt || !m_coverArt.isNull() ||
        m_coverTries >= kCoverTriesAtMost)
        return;
    ++m_coverTries;
    const char *args[] = {"screenshot-raw", "video", nullptr};
    mpv_command_async(m_mpv, CoverTag(m_openSerial), args);
}

void MpvEngine::coverArtAnswered(const mpv_event &event) {
    // An answer for media replaced since is passed over.
    if ((event.reply_userdata & kCoverSerialMask) != (m_openSerial & kCoverSerialMask) ||
        !m_hasMedia || !m_hasCoverArt)
        return;
    const auto *reply = static_cast<const mpv_event_command *>(event.data);
    QImage picture;
    if (event.error >= 0 && reply)
        picture = ReadRawPicture(reply->result);
    if (picture.isNull()) {
        const std::uint64_t serial = m_openSerial;
        QTimer::singleShot(kCoverTryEvery, this, [this, serial] {
            if (serial == m_openSerial)
                requestCoverArt();
        });
        return;
    }
    m_coverArt = picture;
    emit coverArtChanged();
}
