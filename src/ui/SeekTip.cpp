/*
 * Shows a tooltip window above a TrackBar while the pointer hovers over it. The tip shows the time
 * a seek to that point would reach, the chapter there, and, for video, a thumbnail from
 * MpvThumbnailer. The filter on the bar drives pointerAt and pointerGone. pointerAt reads a fresh
 * Subject on every call, so the tip follows whatever media is current. Thumbnails are asked for by
 * whole second and kept per second for one file, and they arrive later through pictureReady. After
 * the pointer leaves, the helper and its pictures stay for kHelperLingerMs, so a quick return
 * reuses them.
 */
#include "ui/SeekTip.h"

#include "engine/MpvThumbnailer.h"
#include "playback/Texts.h"
#include "playback/VideoMenuModel.h"
#include "ui/TrackBar.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {
// When the cache reaches this many pictures it is emptied whole instead of evicting one at a time.
constexpr size_t kKeptPictures = 64;
constexpr int kGap = 6; // between the tip and the bar
} // namespace

// The tip takes no focus and lets input through, so the bar under it keeps getting the pointer.
SeekTip::SeekTip(TrackBar *bar, std::function<Subject()> subject)
    : QWidget(bar, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::WindowTransparentForInput),
      m_bar(bar), m_subject(std::move(subject)) {
    setObjectName(QStringLiteral("SeekTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("SeekTip { background: #202020; border: 1px solid #5a5a5a; }"
                                 "QLabel { color: #e0e0e0; background: transparent; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("SeekTipPicture"));
    m_picture->setStyleSheet(QStringLiteral("background: black;"));
    m_picture->hide();
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("SeekTipTime"));
    m_time->setAlignment(Qt::AlignCenter);
    m_chapter = new QLabel(this);
    m_chapter->setObjectName(QStringLiteral("SeekTipChapter"));
    m_chapter->setAlignment(Qt::AlignCenter);
    m_chapter->setTextFormat(Qt::PlainText);
    m_chapter->hide();
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_time);
    layout->addWidget(m_chapter);

    m_linger.setSingleShot(true);
    m_linger.setInterval(kHelperLingerMs);
    connect(&m_linger, &QTimer::timeout, this, &SeekTip::releaseHelper);

    // Moves without a button reach the bar only while it tracks the mouse;
    // the slider itself passes them on as before.
    m_bar->setMouseTracking(true);
    m_bar->installEventFilter(this);
}

SeekTip::~SeekTip() = default;

// While the tip is hidden, these report nothing, whatever the labels still hold.
QString SeekTip::timeText() const {
    return isVisible() ? m_time->text() : QString();
}

QString SeekTip::chapterText() const {
    return isVisible() && m_chapter->isVisible() ? m_chapter->text() : QString();
}

bool SeekTip::showsPicture() const {
    // A picture that was asked for but has not yet arrived counts as not shown.
    return isVisible() && m_picture->isVisible() && !m_picture->pixmap().isNull();
}

bool SeekTip::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_bar) {
        switch (event->type()) {
        case QEvent::Enter:
            pointerAt(static_cast<QEnterEvent *>(event)->position().toPoint());
            break;
        case QEvent::MouseMove:
            pointerAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        // Hiding or disabling the bar hides the tip just as leaving it does.
        case QEvent::EnabledChange:
            pointerGone();
            break;
        default:
            break;
        }
    }
    // Events are only watched here, never consumed.
    return QWidget::eventFilter(watched, event);
}

void SeekTip::pointerAt(QPoint barPoint) {
    // A point outside the bar, as in a move that arrives after the pointer has left it, hides the
    // tip.
    if (!m_bar->isEnabled() || !m_bar->rect().contains(barPoint)) {
        pointerGone();
        return;
    }
    const Subject subject = m_subject();
    // With no known time, or a bar whose maximum is 0, there is no time to show.
    if (!subject.timeKnown || !(m_bar->max() > 0)) {
        pointerGone();
        return;
    }
    // A return to the bar cancels the pending release, so the helper and its pictures are kept.
    m_linger.stop();
    // The time a seek to this point would go to, as the clock writes it.
    const MediaTime at = MediaTime(std::nearbyint(double(m_bar->valueAt(barPoint))));
    const QString text = ClockText(at);
    m_time->setText(text);
    setWindowTitle(text);
    setAccessibleName(text);
    const QString chapter =
        ChapterLabel(subject.chapters, ChapterAt(subject.chapters, MediaTime(at)));
    m_chapter->setText(chapter);
    m_chapter->setVisible(!chapter.isEmpty());
    setAccessibleDescription(chapter);

    // A picture needs a file and a video size with both sides above zero.
    const bool picture = !subject.pictureFile.isEmpty() && subject.videoSize.width() > 0 &&
                         subject.videoSize.height() > 0;
    if (!picture) {
        m_picture->hide();
        m_picture->clear();
        // Without a picture the helper and its cache go at once, not after the linger.
        releaseHelper();
    } else {
        // A new file drops the old pictures and sets the size from the aspect ratio: a 1920×1080
        // video gets a height of 9/16 of kPictureWidth, clamped to between 8 and twice the width.
        if (subject.pictureFile != m_file) {
            m_file = subject.pictureFile;
            m_pictures.clear();
            m_picture->clear();
            const int h =
                std::clamp(int(std::lround(double(kPictureWidth) * subject.videoSize.height() /
                                           subject.videoSize.width())),
                           8, kPictureWidth * 2);
            m_pictureSize = QSize(kPictureWidth, h);
            m_picture->setFixedSize(m_pictureSize);
        }
        m_picture->show();
        if (!m_helper) {
            m_helper = std::make_unique<MpvThumbnailer>();
            connect(m_helper.get(), &MpvThumbnailer::ready, this, &SeekTip::pictureReady);
        }
        // Pictures are asked for by the clock's whole seconds.
        const double seconds = double(at / 10000000);
        // Moves within the same second ask for nothing new. m_seconds is -1 after the pointer has
        // gone, so a return always asks again.
        if (seconds != m_seconds) {
            m_seconds = seconds;
            const auto kept = m_pictures.find(qint64(seconds));
            if (kept != m_pictures.end()) {
                showPicture(kept->second);
            } else {
                // As many pixels as the screen shows in its place.
                m_helper->request(m_file, seconds, m_pictureSize * m_bar->devicePixelRatioF());
            }
        }
    }
    // The size is settled before place() reads width() and height().
    adjustSize();
    place(barPoint);
    if (!isVisible())
        show();
}

void SeekTip::releaseHelper() {
    m_linger.stop();
    m_helper.reset();
    m_pictures.clear();
    m_file.clear();
    m_seconds = -1;
}

void SeekTip::pointerGone() {
    if (isVisible())
        hide();
    m_seconds = -1;
    // The linger is started only when it is not already running, so a repeated Leave or Hide does
    // not put the release off.
    if (m_helper && !m_linger.isActive())
        m_linger.start();
}

QRect SeekTip::bounds() const {
    // The window's client area; in full screen that is the screen. A window
    // reaching past the screen's edge keeps the tip on the screen.
    const QWidget *window = m_bar->window();
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (QScreen *screen = m_bar->screen()) {
        const QRect shown = area.intersected(window->isFullScreen() ? screen->geometry()
                                                                    : screen->availableGeometry());
        // The part on the screen is used only when the tip fits across it; otherwise the whole
        // window bounds the tip.
        if (shown.width() >= width())
            area = shown;
    }
    return area;
}

void SeekTip::place(QPoint barPoint) {
    const QPoint global = m_bar->mapToGlobal(QPoint(barPoint.x(), 0));
    // Centred on the pointer where there is room, else against the nearer edge.
    QPoint topLeft(global.x() - width() / 2, global.y() - height() - kGap);
    const QRect area = bounds();
    // The upper bound is kept at least at the left edge, so that with an area narrower than the
    // tip the clamp still has a valid range.
    topLeft.setX(
        std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
    if (topLeft.y() < area.top()) // no room above: below the bar
        topLeft.setY(m_bar->mapToGlobal(QPoint(0, m_bar->height())).y() + kGap);
    // A Wayland popup stays where it was shown (Qt 6.4 sends no new place
    // for one that is shown): it is shown again at the new place.
    static const bool showToMove = QGuiApplication::platformName().startsWith(u"wayland");
    if (showToMove && isVisible() && topLeft != pos()) {
        hide();
        move(topLeft);
        show();
        return;
    }
    move(topLeft);
}

void SeekTip::pictureReady(const QString &file, double seconds, const QImage &picture) {
    // A reply for a file no longer shown, or an empty image, is dropped.
    if (file != m_file || picture.isNull())
        return;
    if (m_pictures.size() >= kKeptPictures)
        m_pictures.clear();
    m_pictures[qint64(seconds)] = picture;
    // A reply is shown only if its second is still the one pointed at; any other reply only fills
    // the cache.
    if (seconds == m_seconds && isVisible())
        showPicture(picture);
}

void SeekTip::showPicture(const QImage &picture) {
    QPixmap pixmap = QPixmap::fromImage(picture);
    // The ratio makes the image fill the label's logical size: a 320-pixel-wide image for a label
    // 160 wide gets a ratio of 2.
    pixmap.setDevicePixelRatio(double(picture.width()) / m_pictureSize.width());
    m_picture->setPixmap(pixmap);
}
