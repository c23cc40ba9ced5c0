#include "engine/MediaEngine.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"
#include "runtime/Errors.h"

#include <QRandomGenerator>
#include <span>

QString MissingFileText(const QString &entry) {
    return QStringLiteral("Файл ") + entry + QStringLiteral(" не найден.");
}

Player::Player(PlayerState &state, MediaEngine &engine, QObject *parent)
    : QObject(parent), m_state(state), m_engine(engine) {
    // The run-time library's generator, seeded once per run.
    randomRange = [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
    // The bars' change handlers.
    connect(&m_state.bar, &PositionBar::changed, this, &Player::TrackBarChange);
    connect(&m_state, &PlayerState::volumeChanged, this, &Player::VolumeBarChange);
}

float Player::playerVolume() const {
    return float(1.0 - double(m_state.volume()));
}

void Player::VolumeBarChange() {
    m_engine.setVolume(playerVolume());
    // A change of the volume while muted is meant to be heard.
    if (m_engine.muted())
        SetMuted(false);
}

namespace {

// The caption's duration, or nothing for media without a length (a live
// stream): its 0 is not a duration.
QString LengthText(const MediaEngine &engine, MediaTime duration) {
    return engine.lengthUnknown() ? QString() : DurationText(duration);
}

// The steps a start is made of.
enum class Step {
    SetIndexLabels,   // iiCheck (and nextRL) as the site sets them
    StopAndClear,     // the engine stops and lets go of what it had
    Load,             // the entry opens; its duration and video size are read
    SelectRow,        // the playlist's selection goes to the entry
    ResetPositionBar, // the bar to 0, its range to the new duration
    SetVolume,        // the volume bar's volume to the engine
    SetListCaption,   // the playlist window's caption
    TakeDuration,     // the duration's text, for the main caption
    TakeName,         // the entry's display name, for the main caption
    FitHeight,        // the main window's height to half the video's
    PauseLook,        // the play button shows pause
    Play,             // the engine plays
    SetMainCaption,   // the main window's caption, in the site's form
    ClearPauseHint,   // the play button's hint goes
};

using Steps = std::span<const Step>;

// A site's order of steps: those up to the loaded media, then those for
// media with video and those for media without.
struct SiteOrder {
    Steps head;
    Steps withVideo;
    Steps withoutVideo;
};

using enum Step;

// Next and Previous.
constexpr Step kNextFileHead[] = {SetIndexLabels,   StopAndClear, Load,           SelectRow,
                                  ResetPositionBar, SetVolume,    SetListCaption, TakeName};
constexpr Step kNextLinkHead[] = {SetIndexLabels,   StopAndClear, Load,          SelectRow,
                                  ResetPositionBar, SetVolume,    SetListCaption};
constexpr Step kNextWithVideo[] = {FitHeight,    PauseLook,      Play,
                                   TakeDuration, SetMainCaption, ClearPauseHint};
constexpr Step kNextWithoutVideo[] = {PauseLook, Play, TakeDuration, SetMainCaption,
                                      ClearPauseHint};

// A double click on a playlist row.
constexpr Step kDoubleClickFileHead[] = {StopAndClear, SetIndexLabels, SelectRow,
                                         Load,         SetListCaption, ResetPositionBar,
                                         SetVolume,    TakeDuration,   TakeName};
constexpr Step kDoubleClickLinkHead[] = {StopAndClear, SetIndexLabels,   SelectRow,
                                         Load,         ResetPositionBar, SetVolume,
                                         TakeDuration, SetListCaption};
constexpr Step kDoubleClickWithVideo[] = {FitHeight, PauseLook, Play, SetMainCaption,
                                          ClearPauseHint};
constexpr Step kDoubleClickWithoutVideo[] = {PauseLook, Play, SetMainCaption, ClearPauseHint};

// The play button starting the current entry: its caption has no duration.
// A file's steps up to the loaded media are those of Next.
constexpr const auto &kPlayPauseFileHead = kNextFileHead;
constexpr Step kPlayPauseLinkHead[] = {StopAndClear,     Load,      SelectRow,
                                       ResetPositionBar, SetVolume, SetListCaption};
constexpr Step kPlayPauseWithVideo[] = {FitHeight, PauseLook, SetMainCaption, Play, ClearPauseHint};
constexpr Step kPlayPauseFileWithoutVideo[] = {SetMainCaption, PauseLook, Play, ClearPauseHint};
constexpr Step kPlayPauseLinkWithoutVideo[] = {PauseLook, SetMainCaption, Play, ClearPauseHint};

// The link window in open mode: no row, no labels, no hint.
constexpr Step kLinkWindowHead[] = {StopAndClear, Load, ResetPositionBar, SetVolume,
                                    SetMainCaption};
constexpr Step kLinkWindowWithVideo[] = {FitHeight, PauseLook, Play};
constexpr Step kLinkWindowWithoutVideo[] = {PauseLook, Play};

SiteOrder OrderOf(StartSite site, bool link) {
    switch (site) {
    case StartSite::NextPreviousSearch:
    case StartSite::NextPreviousRandom:
        return {kNextFileHead, kNextWithVideo, kNextWithoutVideo};
    case StartSite::NextPreviousLink:
        return {kNextLinkHead, kNextWithVideo, kNextWithoutVideo};
    case StartSite::DoubleClick:
        return {link ? Steps(kDoubleClickLinkHead) : Steps(kDoubleClickFileHead),
                kDoubleClickWithVideo, kDoubleClickWithoutVideo};
    case StartSite::PlayPause:
        if (link)
            return {kPlayPauseLinkHead, kPlayPauseWithVideo, kPlayPauseLinkWithoutVideo};
        return {kPlayPauseFileHead, kPlayPauseWithVideo, kPlayPauseFileWithoutVideo};
    case StartSite::LinkWindow:
        break;
    }
    return {kLinkWindowHead, kLinkWindowWithVideo, kLinkWindowWithoutVideo};
}

} // namespace

void Player::StartEntry(int i, const QString &entry, EntryKind kind, StartSite site) {
    PlaylistModel &list = m_state.list;
    const bool link = kind == EntryKind::Link;
    MediaTime duration = 0;
    VideoSize size;
    QString durationText;
    QString name;
    bool anew = false; // the loaded media started again

    auto step = [&](Step s) {
        switch (s) {
        case SetIndexLabels:
            switch (site) {
            case StartSite::NextPreviousSearch:
                m_state.iiCheck.setText(m_state.nextRL.text());
                break;
            case StartSite::DoubleClick:
                if (link) {
                    m_state.nextRL.setIndex(i);
                    m_state.iiCheck.setIndex(i);
                } else {
                    m_state.iiCheck.setIndex(i);
                    m_state.nextRL.setIndex(i);
                }
                break;
            default:
                m_state.iiCheck.setIndex(i);
                break;
            }
            break;
        case StopAndClear:
            anew = leaveEntry(entry);
            m_engine.stop();
            m_engine.clear();
            break;
        case Load:
            m_engine.open(entry);
            duration = m_engine.duration();
            size = m_engine.videoSize();
            break;
        case SelectRow:
            list.selectRow(i);
            break;
        case ResetPositionBar:
            // Every new entry starts from 0: a shorter duration must not clamp
            // the old position to the new end and make the entry count as ended.
            m_state.bar.tag = 1;
            m_state.bar.setValue(0.0f);
            m_state.bar.tag = 0;
            m_state.bar.setMax(float(duration));
            break;
        case SetVolume:
            m_engine.setVolume(playerVolume());
            break;
        case SetListCaption:
            m_state.setListCaption(PlaylistCaption(i, list.count()));
            break;
        case TakeDuration:
            durationText = LengthText(m_engine, duration);
            break;
        case TakeName:
            name = DisplayName(entry);
            break;
        case FitHeight:
            if (site == StartSite::LinkWindow || !m_state.fullScreen())
                m_state.requestMainHeight(size.h() / 2);
            break;
        case PauseLook:
            m_state.setPauseLook(kPauseLook);
            break;
        case Play:
            m_engine.play();
            break;
        case SetMainCaption: {
            CaptionForm form = CaptionForm::SpacedWithDuration;
            if (site == StartSite::PlayPause)
                form = CaptionForm::SpacedWithoutDuration;
            else if (site == StartSite::LinkWindow)
                form = CaptionForm::LinkWindow;
            else if (site == StartSite::DoubleClick && link)
                form = CaptionForm::TightWithDuration;
            const QString &subject = link ? entry : name;
            m_state.setMainCaption(MainCaption(form, subject, size, durationText), subject);
            break;
        }
        case ClearPauseHint:
            m_state.setPauseHint(QString());
            break;
        }
    };
    auto steps = [&](Steps order) {
        for (const Step s : order) {
            step(s);
            // No media without an error ends the start right after loading.
            if (s == Load && !m_engine.hasMedia())
                return false;
        }
        return true;
    };
    const SiteOrder order = OrderOf(site, link);
    if (!steps(order.head))
        return;
    steps(size.hasVideo() ? order.withVideo : order.withoutVideo);
    resumeEntry(anew);
}

void Player::OpenFile(const QString &path) {
    const bool anew = leaveEntry(path);
    m_engine.open(path);
    if (!m_engine.hasMedia())
        return;
    const MediaTime duration = m_engine.duration();
    m_state.bar.tag = 1;
    m_state.bar.setValue(0.0f);
    m_state.bar.tag = 0;
    m_state.bar.setMax(float(duration));
    m_engine.setVolume(playerVolume());
    const QString name = DisplayName(path);
    const VideoSize size = m_engine.videoSize();
    if (size.hasVideo() && !m_state.fullScreen())
        m_state.requestMainHeight(size.h() / 2);
    m_state.setPauseLook(kPauseLook);
    m_engine.play();
    // The size is read again after Play, as the caption shows it.
    m_state.setMainCaption(MainCaption(CaptionForm::SpacedWithDuration, name, m_engine.videoSize(),
                                       LengthText(m_engine, duration)),
                           name);
    m_state.setPauseHint(QString());
    // Once more, whatever the full-screen state.
    if (size.hasVideo())
        m_state.requestMainHeight(size.h() / 2);
    m_state.setPauseLook(kPauseLook);
    m_engine.play();
    resumeEntry(anew);
}

void Player::OpenLink(const QString &link) {
    StartEntry(-1, link, EntryKind::Link, StartSite::LinkWindow);
}
