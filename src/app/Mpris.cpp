#include "app/Mpris.h"

#include "app/MprisAdaptors.h"

#include "engine/MediaEngine.h"
#include "playback/Dialogs.h"
#include "playback/FrontEnd.h"
#include "playback/OpenWith.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "runtime/Responsive.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

const QString kPlaying = QStringLiteral("Playing");
const QString kPaused = QStringLiteral("Paused");
const QString kStopped = QStringLiteral("Stopped");

} // namespace

Mpris::Mpris(FrontEnd &front, QObject *parent) : QObject(parent), m_front(front) {
    auto *root = new MprisRootAdaptor(this);
    auto *adaptor = new MprisPlayerAdaptor(this);
    new MprisPropertiesAdaptor(this, {root, adaptor});
    connect(this, &Mpris::seeked, adaptor, &MprisPlayerAdaptor::Seeked);

    PlayerState &state = this->state();
    connect(&state, &PlayerState::mainCaptionChanged, this, [this] {
        ++m_track;
        updateCover();
        refresh();
    });
    connect(&player().engine(), &MediaEngine::coverArtChanged, this, &Mpris::updateCover);
    connect(&m_cover, &CoverFile::changed, this, &Mpris::refresh);
    connect(&state, &PlayerState::pauseButtonChanged, this, &Mpris::refresh);
    connect(&state, &PlayerState::nextEnabledChanged, this, &Mpris::refresh);
    connect(&state, &PlayerState::volumeChanged, this, &Mpris::refresh);
    connect(&state.bar, &PositionBar::rangeChanged, this, &Mpris::refresh);
    // Media come and go with the ticks and the end check too.
    connect(&state.bar, &PositionBar::changed, this, &Mpris::refresh);
    // A move of the bar outside the tick is a seek (the tick's guard is set
    // while it moves the bar along with playback).
    connect(&state.bar, &PositionBar::changed, this, [this] {
        if (this->state().bar.tag == 0 && player().engine().hasMedia())
            emit seeked(position());
    });
    connect(&state, &PlayerState::repeatChanged, this, &Mpris::refresh);
    connect(&state, &PlayerState::shuffleChanged, this, &Mpris::refresh);
}

Mpris::~Mpris() {
    if (m_service.isEmpty())
        return;
    m_bus.unregisterService(m_service);
    m_bus.unregisterObject(kMprisObjectPath);
}

bool Mpris::publish(const QDBusConnection &bus) {
    if (!bus.isConnected())
        return false;
    m_bus = bus;
    if (!m_bus.registerObject(kMprisObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    const QString instance = kMprisServiceName + QStringLiteral(".instance") +
                             QString::number(QApplication::applicationPid());
    for (const QString &name : {kMprisServiceName, instance}) {
        // Queueing for a name taken by a player that is running would hand it
        // over later, unasked; an instance name is taken instead.
        const auto reply =
            m_bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_service = name;
            break;
        }
    }
    if (m_service.isEmpty()) {
        m_bus.unregisterObject(kMprisObjectPath);
        return false;
    }
    m_sentStatus = playbackStatus();
    m_sentMetadata = metadata();
    m_sentVolume = volume();
    m_sentCanGoNext = canGoNext();
    m_sentCanSeek = canSeek();
    m_sentLoopStatus = loopStatus();
    m_sentShuffle = shuffle();
    return true;
}

Player &Mpris::player() const {
    return m_front.player();
}

PlayerState &Mpris::state() const {
    return m_front.player().state();
}

bool Mpris::blocked() const {
    return QApplication::activeModalWidget() != nullptr;
}

bool Mpris::postponed(std::function<void()> again) {
    if (!Responsive::Running())
        return false;
    // The object may be gone by then, with the player.
    Responsive::WhenIdle([self = QPointer<Mpris>(this), again = std::move(again)] {
        if (self)
            again();
    });
    return true;
}

void Mpris::raise() {
    if (postponed([this] { raise(); }))
        return;
    if (blocked())
        return;
    m_front.bringToFront();
}

void Mpris::quit() {
    // Not put off: during a command the main window's close cuts it short
    // and closes right after it.
    if (blocked())
        return;
    RunHandler([this] { m_front.exit(); });
}

void Mpris::playPause() {
    if (postponed([this] { playPause(); }))
        return;
    if (blocked())
        return;
    RunHandler([this] { player().PlayPauseClick(); });
}

void Mpris::play() {
    if (postponed([this] { play(); }))
        return;
    if (playbackStatus() != kPlaying)
        playPause();
}

void Mpris::pause() {
    if (postponed([this] { pause(); }))
        return;
    if (playbackStatus() == kPlaying)
        playPause();
}

// The player has no stop button; its pause keeps the position, so Stop
// pauses as Pause does.
void Mpris::stop() {
    pause();
}

void Mpris::next() {
    if (postponed([this] { next(); }))
        return;
    // A disabled button takes no click.
    if (blocked() || !canGoNext())
        return;
    RunHandler([this] { player().Next(); });
}

void Mpris::previous() {
    if (postponed([this] { previous(); }))
        return;
    if (blocked())
        return;
    RunHandler([this] { player().Previous(); });
}

void Mpris::openUri(const QString &uri) {
    // The caller is answered at once, whatever the link: the open, and a
    // message box that refuses it, follow from the event loop, so no caller
    // waits on the user. A call that comes while a box is open is dropped,
    // as clicks then are.
    if (blocked())
        return;
    QMetaObject::invokeMethod(
        this, [this, uri] { openNow(uri); }, Qt::QueuedConnection);
}

void Mpris::openNow(const QString &uri) {
    if (postponed([this, uri] { openNow(uri); }))
        return;
    if (blocked())
        return;
    const QString entry = EntryFromArgument(uri, QDir::currentPath());
    RunHandler([&] { PlayOpenedEntry(player(), entry); });
}

QString Mpris::playbackStatus() const {
    const PlayerState &state = this->state();
    if (!player().engine().hasMedia())
        return kStopped;
    if (state.pauseHint() == kPausedHint)
        return kPaused;
    return state.pauseLook() == kPauseLook ? kPlaying : kStopped;
}

QString Mpris::trackId() const {
    if (state().captionSubject().isEmpty())
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/velpa/Player/Track/%1").arg(m_track);
}

QVariantMap Mpris::metadata() const {
    const PlayerState &state = this->state();
    if (state.captionSubject().isEmpty()) {
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))}};
    }
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId()))},
        {QStringLiteral("xesam:title"), state.captionSubject()},
    };
    // Sound is named by its tags where it has them; a film by its file.
    const MediaEngine &engine = player().engine();
    if (engine.hasMedia() && !engine.videoSize().hasVideo()) {
        const MediaEngine::Tags tags = engine.tags();
        if (!tags.title.isEmpty())
            map.insert(QStringLiteral("xesam:title"), tags.title);
        if (!tags.artist.isEmpty())
            map.insert(QStringLiteral("xesam:artist"), QStringList{tags.artist});
        if (!tags.album.isEmpty())
            map.insert(QStringLiteral("xesam:album"), tags.album);
        if (!m_cover.url().isEmpty())
            map.insert(QStringLiteral("mpris:artUrl"), m_cover.url());
    }
    // The position bar's range is the duration in 100 ns units.
    const auto length = qlonglong(state.bar.max()) / 10;
    if (length > 0)
        map.insert(QStringLiteral("mpris:length"), length);
    return map;
}

double Mpris::volume() const {
    // The volume bar runs the other way: its value 0 is full volume.
    return 1.0 - double(state().volume());
}

void Mpris::setVolume(double volume) {
    // std::clamp passes NaN on, which the bar would take as full volume.
    if (!std::isfinite(volume))
        return;
    if (postponed([this, volume] { setVolume(volume); }))
        return;
    if (blocked())
        return;
    const float value = float(1.0 - std::clamp(volume, 0.0, 1.0));
    RunHandler([&] { state().setVolume(value); });
}

double Mpris::rate() const {
    return player().engine().speed();
}

void Mpris::setRate(double rate) {
    // NaN, the infinities and a rate below 0 are no speed.
    if (!std::isfinite(rate) || rate < 0)
        return;
    // 0 pauses, as MPRIS asks; the speed stays as it was.
    if (rate == 0) {
        pause();
        return;
    }
    if (postponed([this, rate] { setRate(rate); }))
        return;
    if (blocked())
        return;
    RunHandler([&] { player().SetSpeed(rate); });
    refresh();
}

bool Mpris::canGoNext() const {
    return state().nextEnabled();
}

qlonglong Mpris::position() const {
    const MediaEngine &engine = player().engine();
    if (!engine.hasMedia())
        return 0;
    // A stream without a length keeps its bar at 0 while its clock runs
    // from the engine's position.
    if (engine.lengthUnknown())
        return qlonglong(engine.currentTime() / 10);
    return qlonglong(state().bar.value()) / 10;
}

bool Mpris::canSeek() const {
    return player().engine().hasMedia() && state().bar.max() > 0;
}

void Mpris::moveBar(double position) {
    PositionBar &bar = state().bar;
    const float value = float(std::clamp(position, 0.0, double(bar.max())));
    RunHandler([&] { bar.setValue(value); });
}

void Mpris::seek(qlonglong offset) {
    if (postponed([this, offset] { seek(offset); }))
        return;
    if (blocked() || !canSeek())
        return;
    // Microseconds to the bar's 100 ns units. Past the end the bar stands at
    // its end, and the end check moves on as after a drag there.
    moveBar(double(state().bar.value()) + double(offset) * 10.0);
}

void Mpris::setPosition(const QString &track, qlonglong position) {
    if (postponed([this, track, position] { setPosition(track, position); }))
        return;
    if (blocked() || !canSeek() || track != trackId())
        return;
    const double target = double(position) * 10.0;
    if (position < 0 || target > double(state().bar.max()))
        return;
    moveBar(target);
}

QString Mpris::loopStatus() const {
    return state().repeat() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

void Mpris::setLoopStatus(const QString &status) {
    if (postponed([this, status] { setLoopStatus(status); }))
        return;
    if (blocked() || (status != QLatin1String("Playlist") && status != QLatin1String("None")))
        return;
    const bool on = status == QLatin1String("Playlist");
    RunHandler([&] { state().setRepeat(on); });
}

bool Mpris::shuffle() const {
    return state().shuffle();
}

void Mpris::setShuffle(bool on) {
    if (postponed([this, on] { setShuffle(on); }))
        return;
    if (blocked())
        return;
    RunHandler([&] { state().setShuffle(on); });
}

void Mpris::updateCover() {
    // Off the bus nobody asks for it.
    if (m_service.isEmpty())
        return;
    const MediaEngine &engine = player().engine();
    const QImage picture =
        engine.hasMedia() && !engine.videoSize().hasVideo() ? engine.coverArt() : QImage();
    const qint64 key = picture.isNull() ? 0 : picture.cacheKey();
    if (key == m_coverKey)
        return;
    m_coverKey = key;
    m_cover.show(picture);
}

void Mpris::refresh() {
    if (m_service.isEmpty())
        return;
    QVariantMap changed;
    if (const QString status = playbackStatus(); status != m_sentStatus) {
        m_sentStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (const QVariantMap map = metadata(); map != m_sentMetadata) {
        m_sentMetadata = map;
        changed.insert(QStringLiteral("Metadata"), map);
    }
    if (const double v = volume(); v != m_sentVolume) {
        m_sentVolume = v;
        changed.insert(QStringLiteral("Volume"), v);
    }
    if (const double r = rate(); r != m_sentRate) {
        m_sentRate = r;
        changed.insert(QStringLiteral("Rate"), r);
    }
    if (const bool next = canGoNext(); next != m_sentCanGoNext) {
        m_sentCanGoNext = next;
        changed.insert(QStringLiteral("CanGoNext"), next);
    }
    if (const bool seekable = canSeek(); seekable != m_sentCanSeek) {
        m_sentCanSeek = seekable;
        changed.insert(QStringLiteral("CanSeek"), seekable);
    }
    if (const QString loop = loopStatus(); loop != m_sentLoopStatus) {
        m_sentLoopStatus = loop;
        changed.insert(QStringLiteral("LoopStatus"), loop);
    }
    if (const bool on = shuffle(); on != m_sentShuffle) {
        m_sentShuffle = on;
        changed.insert(QStringLiteral("Shuffle"), on);
    }
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        kMprisObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << kMprisPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}
