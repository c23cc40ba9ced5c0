#include "ui/VideoNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 6;

// To assistive technology the line is an alert whose name is its text.
class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(VideoNotice *notice)
        : QAccessibleWidget(notice, QAccessible::AlertMessage), m_notice(notice) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return m_notice->text();
        return QAccessibleWidget::text(t);
    }

private:
    VideoNotice *m_notice;
};

QAccessibleInterface *NoticeAccessibleFactory(const QString &, QObject *object) {
    if (auto *notice = qobject_cast<VideoNotice *>(object))
        return new NoticeAccessible(notice);
    return nullptr;
}

} // namespace

VideoNotice::VideoNotice(QWidget *videoArea) : QWidget(videoArea) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(NoticeAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("VideoNotice"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // On X11 mpv draws into a native window: only a native window can lie
    // over it.
    // Neither its ancestors nor its siblings become native windows: a
    // native panel would take the pointer's moves from the main window.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
    }
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    hide();
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(kShownMs);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
}

QSize VideoNotice::sizeHint() const {
    // A pixel more than the text's advance, which is rounded: eliding
    // measures to the fraction.
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1 + 2 * kPadX,
            int(std::ceil(metrics.height())) + 2 * kPadY};
}

void VideoNotice::place() {
    ensurePolished();
    QSize size = sizeHint();
    if (QWidget *area = parentWidget())
        size.setWidth(std::min(size.width(), std::max(area->width() - 2 * kMargin, 1)));
    setGeometry(QRect(QPoint(kMargin, kMargin), size));
}

void VideoNotice::showText(const QString &text) {
    const bool showing = isVisible();
    m_text = text;
    place();
    // Above the video view, which may have come (or come back) since.
    raise();
    update();
    if (showing) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    } else {
        show(); // a screen reader hears the alert as it shows
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(this, text);
    QAccessible::updateAccessibility(&announcement);
#endif
    m_hide->start();
}

void VideoNotice::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(QColor(0x3a, 0x6e, 0xa5));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    const QRect inside = rect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
    p.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(m_text, Qt::ElideRight, inside.width()));
}
