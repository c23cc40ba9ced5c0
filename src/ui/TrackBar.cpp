#include "ui/TrackBar.h"

#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {
constexpr int kSteps = 10000;
// A turn larger than this many notches in one event is taken as this many.
constexpr int kMostNotches = 100;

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

int WheelSteps::add(const QWheelEvent &event) {
    const QPoint angle = event.angleDelta();
    // A wheel turned sideways: to the right is forward (Qt counts left).
    int delta = std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : -angle.x();
    delta = std::clamp(delta, -kMostNotches * kNotch, kMostNotches * kNotch);
    // The way the hand turned the wheel, not the way the desktop scrolls.
    if (event.inverted())
        delta = -delta;
    if (delta == 0)
        return 0;
    if (m_rest != 0 && (m_rest > 0) != (delta > 0))
        m_rest = 0;
    m_rest += delta;
    const int steps = m_rest / kNotch;
    m_rest -= steps * kNotch;
    return steps;
}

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
    connect(this, &QSlider::sliderPressed, this, [this] { m_movedWhileDown = false; });
    connect(this, &QSlider::sliderMoved, this, [this] { m_movedWhileDown = true; });
    connect(this, &QSlider::sliderReleased, this, &TrackBar::released);
}

float TrackBar::valueOfStep(int step) const {
    return step == kSteps ? m_max : float(double(step) / kSteps * double(m_max));
}

int TrackBar::stepAt(QPoint point) const {
    // The slider's own mapping: the thumb's centre goes to the point, within
    // the groove less the thumb's length.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = handleRect();
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = horizontal ? groove.x() : groove.y();
    const int end = (horizontal ? groove.right() : groove.bottom()) - length + 1;
    const QPoint centre = handle.center() - handle.topLeft();
    const int pos = horizontal ? point.x() - centre.x() : point.y() - centre.y();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pos - start, end - start,
                                           opt.upsideDown);
}

QRect TrackBar::handleRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

float TrackBar::valueAt(QPoint point) const {
    return valueOfStep(stepAt(point));
}

void TrackBar::mousePressEvent(QMouseEvent *event) {
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton ||
        handleRect().contains(point)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Away from the thumb: the thumb goes under the pointer, and the press
    // takes hold of it there. (A bar that tracks reports the move now.)
    setSliderPosition(stepAt(point));
    const QRect handle = handleRect();
    if (handle.contains(point)) {
        QSlider::mousePressEvent(event);
        return;
    }
    // Beyond the groove's ends the thumb stands at the end: held by its
    // centre.
    const QPointF offset = QPointF(handle.center()) - event->position();
    QMouseEvent atThumb(event->type(), QPointF(handle.center()), event->scenePosition() + offset,
                        event->globalPosition() + offset, event->button(), event->buttons(),
                        event->modifiers(), event->pointingDevice());
    QSlider::mousePressEvent(&atThumb);
    event->setAccepted(atThumb.isAccepted());
}

void TrackBar::released() {
    // QAbstractSlider reports a thumb let go away from the value right
    // after this signal.
    if (sliderPosition() != value())
        return;
    // Moved and brought back onto the value it had when taken: the value
    // shown meanwhile has moved on, and the thumb still stands where it was
    // let go.
    if (std::exchange(m_movedWhileDown, false) && !hasTracking()) {
        m_value = valueOfStep(sliderPosition());
        emit userChanged(m_value);
        return;
    }
    // Only held: the bar shows its value again.
    display(m_max, m_value);
}

void TrackBar::wheelEvent(QWheelEvent *event) {
    event->accept();
    if (const int steps = m_wheel.add(*event))
        emit wheelStepped(steps);
}

void TrackBar::display(float max, float value) {
    // The marks stand elsewhere on a new range, wherever the thumb stands.
    if (max != m_max && !m_marks.isEmpty())
        update();
    m_max = max;
    m_value = value;
    // The thumb under the hand stays there until it is let go.
    if (isSliderDown())
        return;
    const int pos = max > 0 ? int(std::lround(double(value) / double(max) * kSteps)) : 0;
    if (pos == sliderPosition() && pos == QSlider::value())
        return;
    m_syncing = true;
    QSlider::setValue(pos);
    m_syncing = false;
}

void TrackBar::sliderChange(SliderChange change) {
    if (change == SliderValueChange && !m_drawnHandle.isNull() && handleRect() == m_drawnHandle)
        return;
    QSlider::sliderChange(change);
}

void TrackBar::setMarks(const QList<float> &values) {
    if (values == m_marks)
        return;
    m_marks = values;
    m_columnsWidth = -1;
    update();
}

int TrackBar::columnOf(float value) const {
    // As stepAt maps a point to a value: the thumb's centre at the value.
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = handleRect();
    const int span = groove.width() - handle.width();
    const int step = int(std::lround(double(value) / double(m_max) * kSteps));
    return groove.x() + QStyle::sliderPositionFromValue(0, kSteps, step, span, opt.upsideDown) +
           (handle.center().x() - handle.left());
}

QList<int> TrackBar::markColumns() const {
    if (m_columnsMax == m_max && m_columnsWidth == width())
        return m_markColumns;
    m_columnsMax = m_max;
    m_columnsWidth = width();
    m_markColumns.clear();
    if (!(m_max > 0))
        return m_markColumns;
    for (const float value : m_marks) {
        if (value > 0 && value <= m_max)
            m_markColumns << columnOf(value);
    }
    std::sort(m_markColumns.begin(), m_markColumns.end());
    m_markColumns.erase(std::unique(m_markColumns.begin(), m_markColumns.end()),
                        m_markColumns.end());
    return m_markColumns;
}

void TrackBar::paintEvent(QPaintEvent *event) {
    m_drawnHandle = handleRect();
    if (m_marks.isEmpty()) {
        QSlider::paintEvent(event);
    } else { // the painter ends before the focus frame's begins
        // The groove, the marks on it, then the thumb over them.
        QPainter painter(this);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_SliderGroove;
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const int top = std::max(0, groove.center().y() - 4);
        const int bottom = std::min(height() - 1, groove.center().y() + 5);
        for (const int x : markColumns())
            painter.fillRect(QRect(x, top, 2, bottom - top), QColor::fromRgb(kMarkColour));
        opt.subControls = QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
    }
    if (hasFocus())
        PaintFocusFrame(*this);
}
