#include "engine/MpvThumbnailer.h"

#include "engine/MpvLibrary.h"
#include "runtime/FileTest.h"

#include <QFileInfo>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// How long one step of a picture may take before it is given up: opening
// the file, the seek, the decoded frame. Generous: they are bounds for
// broken media, not goals.
constexpr auto kStepLimit = std::chrono::seconds(5);
// The largest picture asked for; anything bigger is not a tip.
constexpr int kMaxSide = 1024;

std::atomic<int> g_liveWorkers{0};

// Program exit waits a little for workers that are still closing libmpv, so
// that no thread runs in it while the process tears down.
struct ExitWait {
    ~ExitWait() {
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (g_liveWorkers.load() > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};
ExitWait g_exitWait;

struct Request {
    QString file;
    double seconds = 0;
    QSize size;
};

} // namespace

struct MpvThumbnailer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool mpvWoke = false;   // libmpv has events
    bool frameWoke = false; // the renderer has news
    std::optional<Request> pending;
    MpvThumbnailer *receiver = nullptr; // null once the object is gone

    // Hands a result to the object if it still exists and nothing newer was
    // asked meanwhile (or always, for a failure of the latest request).
    void deliver(const Request &done, const QImage &picture) {
        std::lock_guard lock(mutex);
        if (!receiver || stop || pending)
            return; // gone, or a newer request makes this one stale
        MpvThumbnailer *target = receiver;
        QMetaObject::invokeMethod(
            target,
            [target, done, picture] { emit target->ready(done.file, done.seconds, picture); },
            Qt::QueuedConnection);
    }
};

namespace {

class Worker {
public:
    explicit Worker(std::shared_ptr<MpvThumbnailer::Shared> shared) : m_shared(std::move(shared)) {}

    void run() {
        while (std::optional<Request> next = take()) {
            m_shared->deliver(*next, picture(*next));
            settle();
        }
        close();
        g_liveWorkers.fetch_sub(1);
    }

private:
    using Shared = MpvThumbnailer::Shared;

    // The next request, or nothing once the object is gone.
    std::optional<Request> take() {
        std::unique_lock lock(m_shared->mutex);
        m_shared->wake.wait(lock, [this] { return m_shared->stop || m_shared->pending; });
        if (m_shared->stop)
            return std::nullopt;
        return std::exchange(m_shared->pending, std::nullopt);
    }

    bool stopped() {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->stop;
    }

    bool open() {
        if (m_mpv)
            return true;
        if (m_failedToStart || !LoadMpvLibrary()) {
            m_failedToStart = true;
            return false;
        }
        m_mpv = mpv_create();
        if (!m_mpv) {
            m_failedToStart = true;
            return false;
        }
        // Options an older libmpv lacks are refused one by one; the others
        // still hold.
        static const char *const kOptions[][2] = {
            {"config", "no"},
            {"load-scripts", "no"},
            {"ytdl", "no"},
            {"osc", "no"},
            {"input-default-bindings", "no"},
            {"input-vo-keyboard", "no"},
            {"terminal", "no"},
            {"msg-level", "all=no"},
            {"idle", "yes"},
            {"vo", "libmpv"},
            {"ao", "null"},
            {"aid", "no"},
            {"sid", "no"},
            {"audio-file-auto", "no"},
            {"sub-auto", "no"},
            {"cover-art-auto", "no"},
            {"pause", "yes"},
            {"hr-seek", "no"},
            {"keep-open", "always"},
            {"hwdec", "no"},
            {"cache", "no"},
            {"resume-playback", "no"},
            // Nothing but the file itself is opened: no other files it names.
            {"ordered-chapters", "no"},
            {"access-references", "no"},
            {"load-unsafe-playlists", "no"},
            {"save-position-on-quit", "no"},
            // One picture at a time, soon: no decoding threads (they hold the
            // first frame back until more follow), no reading ahead, a
            // plain scaler.
            {"vd-lavc-threads", "1"},
            {"vd-lavc-skiploopfilter", "all"},
            {"vd-lavc-fast", "yes"},
            {"demuxer-readahead-secs", "0"},
            {"sws-scaler", "fast-bilinear"},
            {"zimg-scaler", "bilinear"},
        };
        for (const auto &[name, value] : kOptions)
            mpv_set_option_string(m_mpv, name, value);
        if (mpv_initialize(m_mpv) < 0) {
            close();
            m_failedToStart = true;
            return false;
        }
        mpv_set_wakeup_callback(m_mpv, &Worker::mpvWakeup, m_shared.get());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
            m_render = nullptr;
            close();
            m_failedToStart = true;
            return false;
        }
        mpv_render_context_set_update_callback(m_render, &Worker::frameWakeup, m_shared.get());
        return true;
    }

    void close() {
        if (m_render) {
            mpv_render_context_free(m_render);
            m_render = nullptr;
        }
        if (m_mpv) {
            mpv_terminate_destroy(m_mpv);
            m_mpv = nullptr;
        }
        m_loaded.clear();
        m_loadedHasVideo = false;
    }

    static void mpvWakeup(void *data) {
        auto *shared = static_cast<Shared *>(data);
        {
            std::lock_guard lock(shared->mutex);
            shared->mpvWoke = true;
        }
        shared->wake.notify_all();
    }
    static void frameWakeup(void *data) {
        auto *shared = static_cast<Shared *>(data);
        {
            std::lock_guard lock(shared->mutex);
            shared->frameWoke = true;
        }
        shared->wake.notify_all();
    }

    // Waits for libmpv's events until `done` says the awaited one came; false
    // on the time limit or once the object is gone. A step under way is
    // finished even when a newer request comes, so that its late events
    // are never taken for the next one's.
    template <class Done> bool await(Done done) {
        const auto deadline = Clock::now() + kStepLimit;
        for (;;) {
            // What is waiting already is looked at first: events left in the
            // queue by the step before wake nobody.
            bool frame = false;
            {
                std::lock_guard lock(m_shared->mutex);
                if (m_shared->stop)
                    return false;
                m_shared->mpvWoke = false;
                frame = std::exchange(m_shared->frameWoke, false);
            }
            if (frame && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
                m_frameReady = true;
            for (;;) {
                mpv_event *event = mpv_wait_event(m_mpv, 0);
                if (event->event_id == MPV_EVENT_NONE)
                    break;
                if (done(*event))
                    return true;
            }
            if (done(mpv_event{MPV_EVENT_NONE, 0, 0, nullptr}))
                return true;
            std::unique_lock lock(m_shared->mutex);
            if (!m_shared->wake.wait_until(lock, deadline, [this] {
                    return m_shared->stop || m_shared->mpvWoke || m_shared->frameWoke;
                }))
                return false;
        }
    }

    // Opens the file and waits until its first frame is shown, so that no
    // event of the opening is taken for a later seek's. A file without a
    // video track is kept as loaded, and refused at once when asked again.
    bool load(const QString &file) {
        if (m_loaded == file)
            return m_loadedHasVideo;
        m_loaded.clear();
        m_loadedHasVideo = false;
        const QByteArray name = FileNameBytes(file);
        const char *args[] = {"loadfile", name.constData(), nullptr};
        if (mpv_command(m_mpv, args) < 0)
            return false;
        bool loaded = false;
        if (!await([&loaded](const mpv_event &e) {
                if (e.event_id == MPV_EVENT_FILE_LOADED) {
                    loaded = true;
                    return true;
                }
                return e.event_id == MPV_EVENT_END_FILE;
            }) ||
            !loaded)
            return false;
        m_loaded = file;
        // A playlist would have opened something else in its place.
        char *path = nullptr;
        const bool same = mpv_get_property(m_mpv, "path", MPV_FORMAT_STRING, &path) >= 0 && path &&
                          QByteArrayView(path) == name;
        if (path)
            mpv_free(path);
        if (!same)
            return false;
        int64_t videoTrack = 0;
        if (mpv_get_property(m_mpv, "vid", MPV_FORMAT_INT64, &videoTrack) < 0 || videoTrack <= 0)
            return false;
        // The opening's own frame is taken, so that libmpv goes on at once.
        if (!awaitFrame() || render(QSize(16, 16)).isNull()) {
            m_loaded.clear();
            return false;
        }
        m_loadedHasVideo = true;
        return true;
    }

    // Waits for a new frame from the renderer; false when the file ended or
    // none came in time. libmpv holds the frame until it is rendered, and
    // tells that the seek is done only then: the frame is the sign to wait
    // for, not the seek's end.
    bool awaitFrame() {
        m_frameReady = false;
        bool ended = false;
        const bool came = await([this, &ended](const mpv_event &e) {
            if (e.event_id == MPV_EVENT_END_FILE)
                ended = true;
            return ended || m_frameReady;
        });
        return came && !ended && m_frameReady;
    }

    // After a picture: libmpv finishes its seek once the frame was rendered;
    // its end is awaited here, after the picture went out, so that nothing
    // of this seek is taken for the next one's.
    void settle() {
        if (!m_restartOwed)
            return;
        m_restartOwed = false;
        await([](const mpv_event &e) {
            return e.event_id == MPV_EVENT_PLAYBACK_RESTART || e.event_id == MPV_EVENT_END_FILE;
        });
        if (m_frameReady)
            render(QSize(16, 16));
        m_frameReady = false;
    }

    QImage render(QSize size) {
        QImage image(size, QImage::Format_RGBX8888);
        int wh[2] = {size.width(), size.height()};
        size_t stride = size_t(image.bytesPerLine());
        char format[] = "rgb0";
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, wh},        {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(m_render, params) < 0)
            return {};
        return image;
    }

    // Renders the frame libmpv offers; true, with the picture in `image`,
    // when it is a new frame, not a redraw of the one shown before.
    bool renderOffered(QSize size, QImage &image) {
        m_frameReady = false;
        mpv_render_frame_info info{};
        mpv_render_context_get_info(m_render, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info});
        QImage rendered = render(size);
        if (rendered.isNull() || (info.flags & MPV_RENDER_FRAME_INFO_REDRAW))
            return false;
        image = std::move(rendered);
        return true;
    }

    QImage picture(const Request &r) {
        const QFileInfo info(r.file);
        // Only a regular local file, named absolutely so that no part of the
        // name is read as a protocol or an option.
        const QString file = info.absoluteFilePath();
        if (!std::isfinite(r.seconds) || r.size.width() <= 0 || r.size.height() <= 0 ||
            r.size.width() > kMaxSide || r.size.height() > kMaxSide || !file.startsWith('/') ||
            !IsRegularFile(FileNameBytes(file).constData()) || !open() || !load(file))
            return {};
        // What came before the seek is not its frame. A frame still offered
        // (an earlier seek's own, come after its end was told) is rendered
        // away, so that it is not offered again after this seek.
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->frameWoke = false;
        }
        if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)
            render(QSize(16, 16));
        while (mpv_wait_event(m_mpv, 0)->event_id != MPV_EVENT_NONE) {
        }
        const QByteArray at = QByteArray::number(std::max(0.0, r.seconds), 'f', 3);
        const char *args[] = {"seek", at.constData(), "absolute+keyframes", nullptr};
        if (mpv_command(m_mpv, args) < 0)
            return {};
        m_restartOwed = true;
        // Every frame offered is rendered, and the last new one is the
        // picture. libmpv first offers a redraw of the frame from before the
        // seek; the seek's own frame may come before or, on a busy machine,
        // after the seek's end is told, so the end alone does not say that
        // the picture is there.
        QImage image;
        bool fresh = false; // a new frame rendered since the seek
        bool restarted = false;
        bool ended = false;
        m_frameReady = false;
        while (!restarted) {
            if (!await([this, &restarted, &ended](const mpv_event &e) {
                    if (e.event_id == MPV_EVENT_PLAYBACK_RESTART)
                        restarted = true;
                    if (e.event_id == MPV_EVENT_END_FILE)
                        ended = true;
                    return restarted || ended || m_frameReady;
                }) ||
                ended)
                return {};
            if (m_frameReady)
                fresh = renderOffered(r.size, image) || fresh;
        }
        m_restartOwed = false;
        while (m_frameReady || !fresh) {
            if (!m_frameReady && !awaitFrame())
                return {};
            fresh = renderOffered(r.size, image) || fresh;
        }
        return image;
    }

    std::shared_ptr<Shared> m_shared;
    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    QString m_loaded;
    bool m_loadedHasVideo = false;
    bool m_frameReady = false;
    bool m_restartOwed = false; // a seek whose end has not come yet
    bool m_failedToStart = false;
};

} // namespace

MpvThumbnailer::MpvThumbnailer(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->receiver = this;
    g_liveWorkers.fetch_add(1);
    std::thread([shared = m_shared] { Worker(shared).run(); }).detach();
}

MpvThumbnailer::~MpvThumbnailer() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stop = true;
        m_shared->receiver = nullptr;
        m_shared->pending.reset();
    }
    m_shared->wake.notify_all();
}

void MpvThumbnailer::request(const QString &file, double seconds, QSize size) {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pending = Request{file, seconds, size};
    }
    m_shared->wake.notify_all();
}

int MpvThumbnailer::liveWorkers() {
    return g_liveWorkers.load();
}
