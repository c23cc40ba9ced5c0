#pragma once

#include "engine/MediaEngine.h"

#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

// What the engine needs of the view that shows its video. Two kinds exist:
// MpvWindowView hands mpv a native window to draw into by itself (X11), and
// MpvView renders mpv's frames through the render API (anywhere else).
class MpvVideoOutput {
public:
    // The native window mpv draws into, or 0 when the view renders mpv's
    // frames itself.
    virtual quintptr nativeWindow() const = 0;
    // mpv's video outputs for that window, best first (its "vo" option).
    virtual const char *windowVideoOutputs() const = 0;
    // mpv's hardware decoding for that window ("hwdec").
    virtual const char *windowHardwareDecoding() const = 0;
    // Sets the view up now if it is still waiting for its first picture.
    virtual void ensureRenderContext() = 0;
    // Renders the frame mpv has queued, if any, while the GUI thread waits.
    virtual void renderIfNeeded() = 0;
    // Lets go of mpv's renderer; it must be gone before mpv's core.
    virtual void releaseRenderContext() = 0;

protected:
    ~MpvVideoOutput() = default;
};

// Lets a thread sleep until mpv or the video renderer has news. Both notify it
// from their own threads; only the GUI thread waits on it.
class MpvWakeSignal {
public:
    void notify();
    void reset();
    // True if notified since the last reset, possibly after waiting up to `timeout`.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_notified = false;
};

// The media engine on top of libmpv. It alone owns the mpv handle; the video
// view only borrows it, to create its render context (MpvView) or to give
// mpv its window (MpvWindowView).
//
// Wiring in a window with video:
//   1. construct the engine,
//   2. construct the view (MpvWindowView or MpvView) with the engine and a
//      parent; it attaches itself,
//   3. show the view: once its first picture is on the screen it sets itself
//      up, which starts the engine (loading libmpv),
//   4. only then open media (the restore sequence comes after the window is
//      shown; open() sets up a view that is initialised but still waiting).
//      Opening before the view is initialised is a programming error and
//      raises std::logic_error; mpv would otherwise start the file without a
//      video output and never bring the picture back for it.
// With nullOutputs (tests), no view is needed.
class MpvEngine : public MediaEngine {
    Q_OBJECT
public:
    struct Options {
        bool nullOutputs = false; // vo=null and ao=null: nothing shown or heard
    };

    explicit MpvEngine(QObject *parent = nullptr);
    explicit MpvEngine(Options options, QObject *parent = nullptr);
    ~MpvEngine() override;

    MpvEngine(const MpvEngine &) = delete;
    MpvEngine &operator=(const MpvEngine &) = delete;

    void open(const QString &fileName) override;
    bool hasMedia() const override { return m_hasMedia; }
    QString fileName() const override { return m_hasMedia ? m_fileName : QString(); }

    // At the end of the media play() starts it again from the beginning:
    // mpv itself would stay paused at the end. If mpv had to drop the file
    // (a broken stream), play() opens it again and may raise AppError.
    void play() override;
    void stop() override;
    void clear() override;
    MediaState state() const override;

    MediaTime duration() const override;
    bool lengthUnknown() const override { return m_hasMedia && m_lengthUnknown; }
    bool reachedEnd() const override { return m_hasMedia && atEnd(); }
    MediaTime currentTime() const override;
    void seek(MediaTime position) override;

    void setVolume(float volume) override;
    float volume() const override { return m_volume; }
    // mpv's "mute", set again whenever the core starts.
    bool muted() const override { return m_muted; }
    void setMuted(bool on) override;

    VideoSize videoSize() const override;

    // The tracks as mpv lists them; a choice shows at once, before mpv has
    // carried it out. Every open() starts with mpv's own choice of tracks.
    MediaTracks audioTracks() const override;
    MediaTracks subtitleTracks() const override;
    void setAudioTrack(int id) override;
    void setSubtitleTrack(int id) override;
    // Only a regular file of at most kSubtitleFileLimit bytes is handed to
    // mpv, which reads it itself; else, or when mpv cannot read it as
    // subtitles, AppError says so in the windows' language.
    static constexpr qint64 kSubtitleFileLimit = 16 * 1024 * 1024;
    int addSubtitleFile(const QString &path) override;
    // Kept across files, as the volume is; mpv keeps the pitch
    // (audio-pitch-correction, set at start).
    double speed() const override { return m_speed; }
    void setSpeed(double speed) override;

    // The tags read when the media opened.
    Tags tags() const override { return m_hasMedia ? m_tags : Tags{}; }
    // mpv's "screenshot-raw" of the cover once it is decoded (asked for
    // again a few times a second until then, for a few seconds).
    QImage coverArt() const override { return m_hasMedia ? m_coverArt : QImage(); }
    // mpv's "chapter-list", read at the open and followed after it.
    MediaChapters chapters() const override;

    // mpv's own value of a property as text, read now (empty when mpv has
    // none): what plays, rather than the engine's copy. For checks.
    QString mpvPropertyText(const char *name);

    // Connects the view that shows the video. The views' constructors call it.
    void attachView(MpvVideoOutput *view);

    // mpv's video outputs ("vo") and hardware decoding ("hwdec") as the view
    // to come will want them (MpvWindowView::videoChoice, or "libmpv" for
    // MpvView).
    struct CoreOutputs {
        const char *vo;
        const char *hwdec;
    };
    // Loads libmpv and starts mpv's core now, on a thread of its own, while
    // the windows are still being built: for a run that has something to
    // play at once. The core starts without a window; the view's window and
    // the request to open one are given when the engine would otherwise
    // start (the view's first picture, or the first open()), which then
    // waits for this start to end. A failure is reported then, as a start's
    // failure is. Outputs that differ from what the view wants by then
    // leave this core unused. LC_NUMERIC must already be "C". Once only,
    // before anything else starts the engine.
    void startEarly(CoreOutputs outputs);

private:
    friend class MpvView;
    friend class MpvWindowView;

    struct OpenWait;

    // Starts the core first; raises AppError when it cannot start.
    mpv_handle *handle() {
        start();
        return m_mpv;
    }
    const std::shared_ptr<MpvWakeSignal> &wakeSignal() const { return m_wake; }
    // From the view: its render context exists (or could not be created, in
    // which case video is turned off and sound still plays).
    void viewInitialized(bool rendering);
    void detachView(MpvVideoOutput *view);
    // The native window that mpv draws into is about to go: the core goes
    // now, mpv's window with it, before the window system pulls it away. The
    // view sets itself up again, with its next window, before media opens.
    void viewWindowGoing(MpvVideoOutput *view);

    void start();
    // Takes the core startEarly() began, once it is up, if it was started
    // with `outputs`; raises AppError when it failed.
    void adoptEarlyCore(CoreOutputs outputs, quintptr window);
    void startedCore();
    void shutDown();
    static void onMpvWakeup(void *engine);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handleOpenEvent(const mpv_event &event, OpenWait &wait);
    void handlePropertyChange(const mpv_event &event);
    // Runs mpv's events as a long command until done() holds: false when
    // `limit` passed first; a close of the program raises Responsive::Cancelled.
    bool waitBriefly(const std::function<bool()> &done, std::chrono::milliseconds limit);
    // The open's wait: as waitBriefly, and a close or the deadline also
    // stops mpv's loading (the deadline then raises AppError).
    void waitFor(const std::function<bool()> &done, const QString &fileName);
    void chooseTrack(MediaTracks &tracks, const char *property, int id);
    void observeProperties();
    void loadAndWait(const QString &fileName);
    void forgetMedia();
    void request(std::uint64_t tag, std::initializer_list<const char *> args);
    void setPause(bool paused);

    Options m_options;
    mpv_handle *m_mpv = nullptr;
    struct EarlyCore;
    std::unique_ptr<EarlyCore> m_early; // set from startEarly() until taken
    std::shared_ptr<MpvWakeSignal> m_wake = std::make_shared<MpvWakeSignal>();
    std::atomic<bool> m_drainPosted{false};
    MpvVideoOutput *m_view = nullptr;
    bool m_viewReady = false;

    OpenWait *m_openWait = nullptr; // set while open() waits for its file
    std::uint64_t m_openSerial = 0; // tags the replies of one open()
    std::int64_t m_entryId = -1;    // mpv's playlist entry of the loaded media
    std::uint64_t m_generation = 0; // tags property observations of one file

    // Requests sent but not yet answered. Until a request is answered, mpv
    // may still report values read before it took effect.
    int m_pausesPending = 0;
    int m_seeksPending = 0;
    // A seek has been answered but not yet carried out: the position still
    // reads the old one until playback restarts (bounded, for streams that
    // cannot seek and never restart).
    std::chrono::steady_clock::time_point m_seekSettlesBy;

    bool m_hasMedia = false;
    bool m_dropped = false; // mpv gave the file up after loading it
    QString m_fileName;
    double m_position = 0;
    double m_duration = 0;
    bool m_lengthUnknown = false; // a live stream: duration() reads 0
    bool m_paused = false;
    bool m_eof = false;
    // The last seek went to the end. Whether mpv then reports the end
    // (eof-reached) while paused differs between its releases, so the engine
    // keeps it: the media stays at its end until the next seek or open.
    bool m_seekedToEnd = false;
    // The media stands at its end, reached by playing or by a seek.
    bool atEnd() const { return m_eof || m_seekedToEnd; }
    VideoSize m_videoSize;
    float m_volume = 1.0f;
    bool m_muted = false;
    double m_speed = 1.0;
    MediaTracks m_audioTracks;
    MediaTracks m_subtitleTracks;
    MediaChapters m_chapters;
    // Track choices sent but not yet answered: until then a track list mpv
    // read before would undo the choice shown.
    int m_tracksPending = 0;
    // From a load or a seek until playback has started again. A track switch
    // in that time makes mpv's demuxer refresh the stream while it seeks, and
    // the seek then lands on the next key frame (up to a whole key-frame
    // interval past its target); so a choice made then is held, the last one
    // per kind, and sent once playback runs.
    // Should mpv never say so, a choice is held no longer than a few seconds.
    bool m_restarting = false;
    std::chrono::steady_clock::time_point m_holdTracksUntil;
    int m_heldAudio = -1;    // -1: nothing held
    int m_heldSubtitle = -1; // -1: nothing held; 0: off
    void holdTracksUntilRestart();
    bool holdingTracks() const;
    void sendHeldTracks();
    // mpv's list of the tracks, with a choice still held shown as made.
    void takeTrackList(const mpv_node &list);
    // The cover of the media loaded, and the requests for its picture.
    bool m_hasCoverArt = false;
    QImage m_coverArt;
    Tags m_tags;
    int m_coverTries = 0;
    void requestCoverArt();
    void coverArtAnswered(const mpv_event &event);
    // Sees every event while addSubtitleFile() waits for its answers.
    std::function<void(const mpv_event &)> m_eventWatch;
};
