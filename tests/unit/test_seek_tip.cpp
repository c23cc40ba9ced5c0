// The tip over the position bar: the time it tells is where a click there
// seeks, it shows only for media with a known length, and the bar behaves as
// it did without it.
#include "app/Application.h"
#include "engine/MpvThumbnailer.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/MouseInput.h"
#include "support/PositionBarFixture.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/SeekTip.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr MediaTime Seconds(qint64 seconds) {
    return seconds * 10'000'000;
}

class SeekTipTest : public PositionBarFixture {
protected:
    QPoint handleCentre() const { return ThumbCentre(bar); }

    // Where the bar seeks when the user puts the thumb at `x`: a press of
    // the style's absolute-set button there, or a drag of the thumb there.
    QString seekTextFor(int x) {
        // The thumb first stands at the far end, so that the move changes it.
        PositionBar &state = Form1->state().bar;
        state.setValue(x < bar->width() / 2 ? state.max() : 0.0f);
        engine.calls.clear();
        const QPoint to(x, bar->height() / 2);
        const auto absolute = Qt::MouseButtons(
            bar->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, bar));
        if (absolute & Qt::LeftButton) {
            mouse(QEvent::MouseButtonPress, to, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        } else {
            const QPoint from = handleCentre();
            mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            mouse(QEvent::MouseMove, QPoint(to.x(), from.y()), Qt::NoButton, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, QPoint(to.x(), from.y()), Qt::LeftButton,
                  Qt::NoButton);
        }
        const QStringList seeks = engine.calls.filter("seek ");
        if (seeks.size() != 1)
            return QStringLiteral("(%1 seeks)").arg(seeks.size());
        return ClockText(seeks.first().mid(5).toLongLong());
    }
};

// For a table of lengths and points, the tip tells the time a click or a
// drag to that point seeks to, written as the clock writes it; the ends of
// the bar are the start and the length.
TEST_F(SeekTipTest, TellsTheTimeAClickThereSeeksTo) {
    const MediaTime lengths[] = {Seconds(7), Seconds(3 * 60 + 1), 2 * 3600 * 10'000'000LL + 123,
                                 Seconds(25 * 3600)};
    for (MediaTime length : lengths) {
        openFile("Song.mp3", length);
        const int w = bar->width();
        const int xs[] = {0, 3, w / 7, w / 3, w / 2, 2 * w / 3, w - 4, w - 1};
        for (int x : xs) {
            SCOPED_TRACE(
                QStringLiteral("length %1, x %2 of %3").arg(length).arg(x).arg(w).toStdString());
            hover(QPoint(x, bar->height() / 2));
            ASSERT_TRUE(tip->isVisible());
            const QString told = tip->timeText();
            EXPECT_EQ(tip->accessibleName(), told);
            EXPECT_EQ(told, seekTextFor(x));
            leave();
        }
        hover(QPoint(0, bar->height() / 2));
        EXPECT_EQ(tip->timeText(), kClockZero) << "the far left is the start";
        hover(QPoint(w - 1, bar->height() / 2));
        // The bar holds its length as a single-precision value, as the clock
        // shows it at the end.
        const float end = Form1->state().bar.max();
        EXPECT_EQ(tip->timeText(), ClockText(MediaTime(std::nearbyint(double(end)))))
            << "the far right is the length";
        leave();
        EXPECT_FALSE(tip->isVisible());
    }
}

// No length to tell: nothing loaded, a stream without a length, an entry
// unloaded at the end of the list. The volume bar never has a tip.
TEST_F(SeekTipTest, ShowsNoTipWithoutAKnownLength) {
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    hover(middle);
    EXPECT_FALSE(tip->isVisible()) << "nothing loaded";

    files.file = "http://127.0.0.1:9/live";
    engine.media[files.file] = {0, {}, {}, true};
    engine.open(files.file);
    Form1->state().bar.setMax(0.0f);
    hover(middle);
    EXPECT_FALSE(tip->isVisible()) << "a live stream";

    openFile("Song.mp3", Seconds(60));
    hover(middle);
    EXPECT_TRUE(tip->isVisible());
    engine.clear();
    hover(middle);
    EXPECT_FALSE(tip->isVisible()) << "unloaded";

    EXPECT_EQ(Form1->VolumeBar->findChild<SeekTip *>(), nullptr);
    EXPECT_EQ(Form1->findChildren<SeekTip *>().size(), 1);
}

// A picture only for a local video; a link and sound alone tell the time.
// The picture helper lives while the pointer is over the bar and a little
// after it left.
TEST_F(SeekTipTest, APictureOnlyForALocalVideo) {
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    struct Case {
        const char *name;
        VideoSize size;
        bool link;
        bool picture;
    } cases[] = {
        {"Film.mp4", {640, 360}, false, true},
        {"Song.mp3", {}, false, false},
        {"http://127.0.0.1:9/film.mp4", {640, 360}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.link) {
            engine.media[c.name] = {Seconds(600), c.size, {}};
            engine.open(c.name);
            Form1->state().bar.setMax(float(Seconds(600)));
        } else {
            openFile(c.name, Seconds(600), c.size);
        }
        hover(middle);
        ASSERT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->helper() != nullptr, c.picture);
        const QLabel *picture = tip->findChild<QLabel *>("SeekTipPicture");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->isVisible(), c.picture);
        if (c.picture) {
            EXPECT_EQ(picture->size(), QSize(160, 90)) << "the film's shape, 160 wide";
        }
        leave();
    }

    openFile("Film.mp4", Seconds(600), {640, 360});
    hover(middle);
    ASSERT_NE(tip->helper(), nullptr);
    leave();
    EXPECT_FALSE(tip->isVisible());
    EXPECT_NE(tip->helper(), nullptr) << "kept a little, for a pointer that comes back";
    hover(middle);
    leave();
    QElapsedTimer waited;
    waited.start();
    while (tip->helper() && waited.elapsed() < 10'000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(tip->helper(), nullptr) << "gone a few seconds after the pointer left";
    EXPECT_GE(waited.elapsed(), SeekTip::kHelperLingerMs - 200);
}

// Hovering changes nothing the bar does: no seek, the same value, the same
// focus and active window, the same spoken value; clicks and drags still
// seek once, where they did.
TEST_F(SeekTipTest, HoveringLeavesTheBarAsItWas) {
    openFile("Film.mp4", Seconds(600), {640, 360});
    engine.advanceTo(Seconds(42));
    Form1->Timer1Timer();
    QWidget *focus = QApplication::focusWidget();
    QWidget *active = QApplication::activeWindow();
    const int value = bar->value();
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(access, nullptr);
    const QString spoken = access->text(QAccessible::Value);
    engine.calls.clear();

    for (int x = 0; x < bar->width(); x += 7)
        hover(QPoint(x, bar->height() / 2));
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(engine.calls.filter("seek").size(), 0);
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(QApplication::focusWidget(), focus);
    EXPECT_EQ(QApplication::activeWindow(), active);
    EXPECT_EQ(access->text(QAccessible::Value), spoken);
    EXPECT_FALSE(tip->isActiveWindow());
    EXPECT_EQ(tip->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
    leave();
    EXPECT_EQ(engine.calls.filter("seek").size(), 0);
}

} // namespace
