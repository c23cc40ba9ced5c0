#pragma once

#include <QApplication>
#include <QList>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

// Mouse input as the window system gives it to a widget, sent straight to it.

inline void SendMouse(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press and release of the left button.
inline void Click(QWidget *target, QPoint at) {
    SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A double click of the left button: press, release, double click, release.
inline void DoubleClick(QWidget *target, QPoint at) {
    Click(target, at);
    SendMouse(target, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// A turn of the wheel by `delta` (120 a notch; y up and down, x sideways).
inline void Wheel(QWidget *target, QPoint at, QPoint delta, bool inverted = false) {
    QWheelEvent event(QPointF(at), target->mapToGlobal(QPointF(at)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, inverted);
    QApplication::sendEvent(target, &event);
}

// Where a slider's thumb stands now.
inline QPoint ThumbCentre(const QSlider *bar) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.upsideDown = bar->invertedAppearance();
    return bar->style()
        ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, bar)
        .center();
}

// A drag of a slider's thumb as the mouse gives it: a press on the thumb,
// moves with the button held through the x positions of `path`, then
// during() and the release at the last of them.
template <class During> void DragThumb(QSlider *bar, const QList<int> &path, During during) {
    const QPoint from = ThumbCentre(bar);
    SendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    int x = from.x();
    for (int to : path) {
        for (int step = 1; step <= 4; ++step)
            SendMouse(bar, QEvent::MouseMove, QPoint(x + (to - x) * step / 4, from.y()),
                      Qt::NoButton, Qt::LeftButton);
        x = to;
    }
    during();
    SendMouse(bar, QEvent::MouseButtonRelease, QPoint(x, from.y()), Qt::LeftButton, Qt::NoButton);
}
