#include "ui/TrackBar.h"

#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kSteps = 10000;

// The bar as assistive technology sees it: a slider whose value is the
// bar's spoken number and words.
class TrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackBarAccessible(TrackBar *bar)
        : QAccessibleWidget(bar, QAccessible::Slider), m_bar(bar) {}

    void *interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value && m_bar->speech().words)
            return m_bar->speech().words(m_bar->shownValue(), m_bar->max());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return spoken(m_bar->shownValue()); }
    // The bars are moved by their keys and the mouse, as the user moves them.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return std::max(spoken(0.0f), spoken(m_bar->max())); }
    QVariant minimumValue() const override { return std::min(spoken(0.0f), spoken(m_bar->max())); }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    double spoken(float value) const {
        const auto &number = m_bar->speech().number;
        return number ? number(value, m_bar->max()) : double(value);
    }
    TrackBar *m_bar;
};

QAccessibleInterface *TrackBarAccessibleFactory(const QString &, QObject *object) {
    if (auto *bar = qobject_cast<TrackBar *>(object))
        return new TrackBarAccessible(bar);
    return nullptr;
}

} // namespace

TrackBar::TrackBar(const QString &objectName, QWidget *parent) : QSlider(Qt::Horizontal, parent) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(TrackBarAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(objectName);
    QSlider::setRange(0, kSteps);
    setTracking(false);
    connect(this, &QSlider::valueChanged, this, [this](int v) {
        if (!m_syncing) {
            m_value = valueOfStep(v);
            emit userChanged(m_value);
        }
    });
}

float TrackBar::valueOfStep(int step) const {
    return step == kSteps ? m_max : float(double(step) / kSteps * double(m_max));
}

float TrackBar::valueAt(QPoint point) const {
    // The slider's own mapping: the thumb's centre goes to the point, within
    // the groove less the thumb's length.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = horizontal ? groove.x() : groove.y();
    const int end = (horizontal ? groove.right() : groove.bottom()) - length + 1;
    const QPoint centre = handle.center() - handle.topLeft();
    const int pos = horizontal ? point.x() - centre.x() : point.y() - centre.y();
    const int step = QStyle::sliderValueFromPosition(minimum(), maximum(), pos - start, end - start,
                                                     opt.upsideDown);
    return valueOfStep(step);
}

void TrackBar::display(float max, float value) {
    m_max = max;
    m_value = value;
    const int pos = max > 0 ? int(std::lround(double(value) / double(max) * kSteps)) : 0;
    if (pos == sliderPosition() && pos == QSlider::value())
        return;
    m_syncing = true;
    QSlider::setValue(pos);
    m_syncing = false;
}

void TrackBar::paintEvent(QPaintEvent *event) {
    QSlider::paintEvent(event);
    if (hasFocus())
        PaintFocusFrame(*this);
}
