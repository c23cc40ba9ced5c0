#pragma once

#include <QList>
#include <QSlider>
#include <functional>

class QWheelEvent;

// Turns wheel turns into whole steps of 120 units of angle delta (one notch
// of a mouse wheel), summed over the events, so that a touchpad's many small
// deltas step as a wheel's notches do. A turn the other way starts afresh.
// Forward (away from the user, or to the right) is positive, whatever the
// desktop's natural scrolling says.
class WheelSteps {
public:
    static constexpr int kNotch = 120;
    int add(const QWheelEvent &event);
    void reset() { m_rest = 0; }

private:
    int m_rest = 0;
};

// A horizontal bar over a floating-point range 0..max (the position bar in
// media time units, the volume bar in 0..1). It only shows a value kept
// elsewhere; the slider's integer steps just draw it. A move by the user is
// reported when the thumb is let go, not while it is dragged, unless the
// bar's tracking is turned on (the volume bar).
//
// Under the mouse: while the thumb is held, a new value shown leaves the
// thumb where the hand holds it; letting it go reports where it stands. A
// press away from the thumb puts the thumb under the pointer (the point
// valueAt names) and starts a drag there, so a click goes to the clicked
// point. The wheel does not move the bar itself: it reports whole steps.
class TrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TrackBar(const QString &objectName, QWidget *parent = nullptr);

    void display(float max, float value);
    float max() const { return m_max; }
    // The value the bar shows, in its own range.
    float shownValue() const { return m_value; }
    // The value the bar would take if the thumb were put at `point` (in the
    // bar's own pixels), as a press that sets the thumb there or a drag of it
    // there leaves it; points beyond the ends give the ends.
    float valueAt(QPoint point) const;

    // Small marks along the bar at these values (the position bar's
    // chapters); none at 0 or past the maximum. They lie where the thumb's
    // centre stands for their value, under the thumb.
    void setMarks(const QList<float> &values);
    const QList<float> &marks() const { return m_marks; }
    // Where the marks are drawn: x in the bar's own pixels, left to right,
    // one for each column that has any.
    QList<int> markColumns() const;
    static constexpr QRgb kMarkColour = 0xffe8c547;

    // What a screen reader is told of the value: a number a person would say
    // (a percent, seconds) and the words for it. Without them it hears the
    // slider's raw steps.
    struct Speech {
        std::function<double(float value, float max)> number;
        std::function<QString(float value, float max)> words;
    };
    void setSpeech(Speech speech) { m_speech = std::move(speech); }
    const Speech &speech() const { return m_speech; }

signals:
    void userChanged(float value);
    // Wheel steps over the bar: positive forward (louder, later).
    void wheelStepped(int steps);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A new value whose thumb stands where it was last drawn asks for no
    // painting: the groove's filled part ends at the thumb, so nothing drawn
    // has changed.
    void sliderChange(SliderChange change) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    float valueOfStep(int step) const;
    int stepAt(QPoint point) const;
    QRect handleRect() const;
    void released();
    int columnOf(float value) const;

    WheelSteps m_wheel;
    bool m_movedWhileDown = false;
    float m_max = 1.0f;
    float m_value = 0.0f;
    bool m_syncing = false;
    QRect m_drawnHandle;
    Speech m_speech;
    QList<float> m_marks;
    // The columns worked out for this maximum and width: a tick repaints the
    // bar, and only a new maximum, size or set of marks works them out again.
    mutable QList<int> m_markColumns;
    mutable float m_columnsMax = -1.0f;
    mutable int m_columnsWidth = -1;
};
