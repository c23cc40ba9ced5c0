/*
 * Checks the named button icons and the dark theme by rendering them into images and measuring
 * pixels. The icon tests resolve each name through StyleLookupNames, HasStyleIcon and StyleIcon.
 * They then draw glyphs with QIcon::pixmap or QIcon::paint and measure the solid bounds, the
 * alpha-weighted centre, the rim alpha and the opaque gray level with the helpers in the anonymous
 * namespace. The theme tests run under ThemeTest, which saves the application's palette, font,
 * style sheet and style, applies the dark theme, and restores them afterwards so later tests in
 * the process see the stock look. The last test builds the real windows over a fake engine and
 * checks that focus changes how every keyboard-reachable control looks.
 */
#include "app/Application.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "ui/StyleIcons.h"
#include "ui/StyledButton.h"
#include "ui/Theme.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The names the window layouts ask for.
const char *const kRequiredNames[] = {
    "pagecurltoolbutton",           "playtoolbuttonbordered",
    "pausetoolbuttonbordered",      "composetoolbuttonbordered",
    "rewindtoolbuttonbordered",     "forwardtoolbuttonbordered",
    "escapetoolbuttonbordered",     "infotoolbuttonbordered",
    "addtoolbuttonbordered",        "deleteitembutton",
    "trashtoolbuttonbordered",      "donetoolbutton",
    "transparentcirclebuttonstyle",
};

// Names whose icon exists but paints nothing; the glyph checks must skip them because their images
// have no solid pixels to measure.
bool IsBlank(const QString &name) {
    return name == QLatin1String("donetoolbutton") ||
           name == QLatin1String("transparentcirclebuttonstyle");
}

// Every lookup name except the blank ones, so each glyph test loops only over icons that actually
// draw something.
QStringList GlyphNames() {
    QStringList names = StyleLookupNames();
    names.removeIf(IsBlank);
    return names;
}

// Logical side in pixels of a tool bar button; every glyph measurement below is made at this size.
constexpr int kToolButton = 46;

// Goes through the icon's pixmap path at the given device ratio; converting to ARGB32 lets qAlpha,
// qGray and image equality work whatever format the pixmap comes back in.
QImage Render(const QIcon &icon, int side, qreal ratio, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(side, side), ratio, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Paints straight into a canvas of the given device size, bypassing pixmaps.
QImage PaintDirect(const QIcon &icon, int side, QImage::Format format = QImage::Format_ARGB32) {
    QImage img(side, side, format);
    // A new QImage holds uninitialised data, so it is cleared first; any pixel the icon leaves
    // untouched stays at alpha 0.
    img.fill(Qt::transparent);
    QPainter p(&img);
    icon.paint(&p, QRect(0, 0, side, side));
    return img;
}

// QRect's right and bottom are inclusive, hence the <= bounds; an area with no visible pixel gives
// 0, and callers keep the area inside the image.
int MaxAlpha(const QImage &img, const QRect &area) {
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, qAlpha(img.pixel(x, y)));
    return best;
}

// Bounding box of the pixels at least this opaque.
QRect SolidBounds(const QImage &img, int minAlpha) {
    // A default QRect is null, and uniting it with a 1x1 rect yields that rect, so the box grows
    // from the first qualifying pixel; with none it stays empty.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= minAlpha)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Alpha-weighted centre: where the eye puts the middle of the glyph.
QPointF MassCentre(const QImage &img) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Each pixel counts at its centre (x + 0.5) weighted by its alpha; a fully transparent
            // image returns (-1, -1), which fails any centring check.
            const int a = qAlpha(img.pixel(x, y));
            sum += a;
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(-1, -1);
}

// Gray level of the fully opaque part of the glyph.
int SolidGray(const QImage &img) {
    // Starts at -1 for "no fully opaque pixel", which fails every threshold in the mode test;
    // taking the brightest gray keeps dark antialiased edges from lowering the result.
    int best = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255)
                best = std::max(best, qGray(img.pixel(x, y)));
    return best;
}

} // namespace

// Each layout name must be listed, must resolve, and must carry its own name back through
// QIcon::name; SCOPED_TRACE reports which name failed.
TEST(StyleIcon, EveryLayoutNameIsKnownAndNamesItsIcon) {
    const QStringList names = StyleLookupNames();
    for (const char *name : kRequiredNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.contains(QLatin1String(name)));
        EXPECT_TRUE(HasStyleIcon(QLatin1String(name)));
        EXPECT_EQ(StyleIcon(QLatin1String(name)).name(), QLatin1String(name));
    }
}

TEST(StyleIcon, UnknownNamesGiveANullIcon) {
    // Lookup is exact: the empty name, a name without its bordered suffix, an upper-case spelling
    // and an unknown name all fail.
    for (const char *name : {"", "playtoolbutton", "PLAYTOOLBUTTONBORDERED", "nosuchbutton"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HasStyleIcon(QLatin1String(name)));
        EXPECT_TRUE(StyleIcon(QLatin1String(name)).isNull());
    }
}

TEST(StyleIcon, GlyphsAreVisibleCentredAndFillAboutSixtyPercent) {
    for (const QString &name : GlyphNames()) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = StyleIcon(name);
        ASSERT_FALSE(icon.isNull());
        const QImage img = Render(icon, kToolButton, 1.0);
        ASSERT_EQ(img.size(), QSize(kToolButton, kToolButton));

        // The bordered frame is faint, so the solid pixels are the glyph alone.
        const QRect glyph = SolidBounds(img, 160);
        ASSERT_FALSE(glyph.isEmpty());
        // The larger side of the solid box must lie between 23 and 34.5 pixels, half to three
        // quarters of the 46-pixel button.
        const int extent = std::max(glyph.width(), glyph.height());
        EXPECT_GE(extent, kToolButton * 0.5);
        EXPECT_LE(extent, kToolButton * 0.75);

        // The centroid counts every pixel's alpha, faint frame included, and must sit within 2
        // pixels of 23 on both axes.
        const QPointF centre = MassCentre(img);
        EXPECT_NEAR(centre.x(), kToolButton / 2.0, 2.0);
        EXPECT_NEAR(centre.y(), kToolButton / 2.0, 2.0);
    }
}

TEST(StyleIcon, BorderedNamesHaveAFaintFrameAndTheOthersNone) {
    for (const QString &name : GlyphNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage img = Render(StyleIcon(name), kToolButton, 1.0);
        // The outermost band of the button, well clear of the glyph.
        const int band = 6;
        // Highest alpha over the four 6-pixel strips along the edges; the strips overlap at the
        // corners, which only visits those pixels twice.
        const int rim = std::max({MaxAlpha(img, QRect(0, 0, kToolButton, band)),
                                  MaxAlpha(img, QRect(0, kToolButton - band, kToolButton, band)),
                                  MaxAlpha(img, QRect(0, 0, band, kToolButton)),
                                  MaxAlpha(img, QRect(kToolButton - band, 0, band, kToolButton))});
        // A bordered frame must show yet stay below alpha 128, well under the 160 that SolidBounds
        // uses to separate the glyph; other icons leave the rim fully transparent.
        if (name.endsWith(QLatin1String("bordered"))) {
            EXPECT_GT(rim, 0);
            EXPECT_LT(rim, 128);
        } else {
            EXPECT_EQ(rim, 0);
        }
    }
}

// What a tool bar button really puts on the screen, at the screen's pixel
// ratio: the glyph drawn from the vectors at full device resolution, never a
// smaller picture enlarged (nor, as Qt 6.8 asks engines for logical sizes, a
// picture shown at a fraction of its size). ctest runs this once more with
// QT_SCALE_FACTOR=2, a double-density screen.
TEST(StyleIcon, ToolBarButtonsDrawTheirGlyphAtTheScreensFullResolution) {
    for (const QString &name : GlyphNames()) {
        SCOPED_TRACE(name.toStdString());
        StyledButton button(QStringLiteral("b"), name, nullptr);
        const qreal ratio = button.devicePixelRatioF();
        // The capture is sized in device pixels, and setting its ratio lets render() paint in the
        // button's logical coordinates, as on screen.
        QImage drawn(button.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        button.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

        // The style gives the icon the button's content rectangle, a little
        // under the button's 46 px: look for the glyph at each such size.
        int found = 0;
        // Tries sides from 46 down to 40 and stops at the first match; each candidate is painted
        // directly at side*ratio device pixels and slid over every offset of the capture, so only
        // an exact premultiplied match counts.
        for (int side = kToolButton; side >= kToolButton - 6 && !found; --side) {
            const QImage direct = PaintDirect(StyleIcon(name), int(side * ratio),
                                              QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; !found && y + direct.height() <= drawn.height(); ++y)
                for (int x = 0; !found && x + direct.width() <= drawn.width(); ++x)
                    if (drawn.copy(x, y, direct.width(), direct.height()) == direct)
                        found = side;
        }
        EXPECT_GT(found, 0) << "the glyph is not drawn pixel for pixel at " << ratio << "x";
    }
}

TEST(StyleIcon, DoubleDensityPixmapsHaveTwiceThePixels) {
    for (const QString &name : GlyphNames()) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = StyleIcon(name);
        // At ratio 2 the pixmap must be tagged 2.0, keep a logical size of 46, and match pixel for
        // pixel a direct 92-pixel paint, showing it was drawn at 92 rather than enlarged.
        const QPixmap pm = icon.pixmap(QSize(kToolButton, kToolButton), 2.0);
        EXPECT_EQ(pm.devicePixelRatio(), 2.0);
        EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(kToolButton, kToolButton));
        EXPECT_EQ(pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  PaintDirect(icon, 2 * kToolButton, QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(StyleIcon, DisabledIsDimmerAndActiveBrighter) {
    for (const QString &name : GlyphNames()) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = StyleIcon(name);
        // Normal must be at least 176 gray, disabled at least 64 darker (normal 200 allows at most
        // 136), and active strictly brighter than normal.
        const int normal = SolidGray(Render(icon, kToolButton, 1.0, QIcon::Normal));
        const int disabled = SolidGray(Render(icon, kToolButton, 1.0, QIcon::Disabled));
        const int active = SolidGray(Render(icon, kToolButton, 1.0, QIcon::Active));
        EXPECT_GE(normal, 0xb0);
        EXPECT_LE(disabled, normal - 0x40);
        EXPECT_GT(active, normal);
    }
}

TEST(StyleIcon, BlankNamesPaintNothingAndLeaveButtonTextAlone) {
    for (const char *name : {"donetoolbutton", "transparentcirclebuttonstyle"}) {
        SCOPED_TRACE(name);
        const QIcon icon = StyleIcon(QLatin1String(name));
        ASSERT_TRUE(HasStyleIcon(QLatin1String(name)));
        // Both a single and a double-density canvas must stay fully transparent.
        for (const int side : {kToolButton, 2 * kToolButton})
            EXPECT_EQ(MaxAlpha(PaintDirect(icon, side), QRect(0, 0, side, side)), 0);

        // A text button given this icon lays out exactly as one without it.
        QPushButton plain(QStringLiteral("URL"));
        QPushButton withIcon(QStringLiteral("URL"));
        withIcon.setIcon(icon);
        // Equal size hints show the icon adds no space to the button's layout.
        EXPECT_EQ(withIcon.sizeHint(), plain.sizeHint());
    }
}

namespace {

// The theme changes application-wide state; put it back so the other tests in
// this process see the stock look.
class ThemeTest : public ::testing::Test {
protected:
    // Saves the four pieces of application state that the dark theme replaces, then applies it, so
    // each test starts themed.
    void SetUp() override {
        m_palette = QApplication::palette();
        m_font = QApplication::font();
        m_styleSheet = qApp->styleSheet();
        m_styleName = QApplication::style()->name();
        ApplyDarkTheme(*qApp);
    }
    void TearDown() override {
        qApp->setStyleSheet(m_styleSheet);
        // The style is restored by name, so QApplication builds a fresh style object rather than
        // keeping the themed one.
        QApplication::setStyle(m_styleName);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

private:
    QPalette m_palette;
    QFont m_font;
    QString m_styleSheet;
    QString m_styleName;
};

// WCAG contrast ratio of two colours.
double Contrast(const QColor &a, const QColor &b) {
    // Relative luminance: each channel is linearised with the 0.03928 breakpoint and weighted; the
    // ratio (lighter + 0.05) / (darker + 0.05) runs from 1 for equal colours to 21 for black on
    // white.
    auto lum = [](const QColor &c) {
        auto ch = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage Grab(QWidget &w, const QColor &background) {
    QImage img(w.size(), QImage::Format_ARGB32);
    // The background is filled first, so parts the widget leaves transparent show as that colour
    // and an idle flat button compares equal to plain window colour.
    img.fill(background);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace

TEST_F(ThemeTest, PaletteIsDarkAndReadable) {
    const QPalette pal = QApplication::palette();
    // The window must be darker than lightness 48, and the text base darker still.
    EXPECT_LT(pal.color(QPalette::Window).lightness(), 0x30);
    EXPECT_LT(pal.color(QPalette::Base).lightness(), pal.color(QPalette::Window).lightness());
    // Alternating rows must be told apart, but only just.
    const int rowStep =
        pal.color(QPalette::AlternateBase).lightness() - pal.color(QPalette::Base).lightness();
    EXPECT_GE(rowStep, 6);
    EXPECT_LE(rowStep, 20);

    // Each text colour needs a contrast of 7 or more on its background, and its disabled form must
    // be darker than the active one.
    for (const auto &[fg, bg] : {std::pair{QPalette::Text, QPalette::Base},
                                 std::pair{QPalette::WindowText, QPalette::Window},
                                 std::pair{QPalette::ButtonText, QPalette::Button},
                                 std::pair{QPalette::Text, QPalette::AlternateBase}}) {
        SCOPED_TRACE(int(fg));
        EXPECT_GE(Contrast(pal.color(fg), pal.color(bg)), 7.0);
        EXPECT_LT(pal.color(QPalette::Disabled, fg).lightness(), pal.color(fg).lightness());
    }

    const QColor highlight = pal.color(QPalette::Highlight);
    // The highlight's hue must stay between 195 and 230, and its text needs a contrast of at least
    // 4.5 on it.
    EXPECT_GE(highlight.hue(), 195);
    EXPECT_LE(highlight.hue(), 230);
    EXPECT_GE(Contrast(pal.color(QPalette::HighlightedText), highlight), 4.5);

    const double points = QApplication::font().pointSizeF();
    // pointSizeF is -1 for a font sized in pixels, so the 9 to 10 point range is checked only when
    // the size is given in points.
    if (points > 0) {
        EXPECT_GE(points, 9.0);
        EXPECT_LE(points, 10.0);
    }
}

TEST_F(ThemeTest, ToolBarButtonsAreFlatWithAShadeWhileDialogButtonsKeepTheirFrame) {
    const QColor window = QApplication::palette().color(QPalette::Window);
    // A 46-pixel square of plain window colour: an idle flat button must match it exactly.
    QImage bare(kToolButton, kToolButton, QImage::Format_ARGB32);
    bare.fill(window);

    QWidget toolBar;
    // Both buttons sit under a widget named ToolBar1, so they get the tool bar look this test
    // checks.
    toolBar.setObjectName(QStringLiteral("ToolBar1"));
    auto *tool = new QToolButton(&toolBar);
    tool->setAutoRaise(true);
    auto *push = new QPushButton(&toolBar);
    struct Case {
        QAbstractButton *button;
        bool hover; // hovered rather than pressed
    };
    // The auto-raise tool button is tried hovered and pressed, the push button pressed; each must
    // first be invisible against the window when idle.
    for (const Case &c : {Case{tool, false}, Case{tool, true}, Case{push, false}}) {
        SCOPED_TRACE(c.button->metaObject()->className());
        SCOPED_TRACE(c.hover ? "hovered" : "pressed");
        c.button->resize(kToolButton, kToolButton);
        c.button->setDown(false);
        c.button->setAttribute(Qt::WA_UnderMouse, false);
        EXPECT_EQ(Grab(*c.button, window), bare);

        // Pressed sets the button down; hovered sets WA_UnderMouse without a real mouse. The
        // centre must lighten by less than 64, while the corner pixel stays window-coloured.
        c.button->setDown(!c.hover);
        c.button->setAttribute(Qt::WA_UnderMouse, c.hover);
        const QImage shaded = Grab(*c.button, window);
        const QColor centre = shaded.pixelColor(kToolButton / 2, kToolButton / 2);
        EXPECT_GT(centre.lightness(), window.lightness());
        EXPECT_LT(centre.lightness(), window.lightness() + 0x40);
        EXPECT_EQ(shaded.pixelColor(0, 0), window); // rounded, not a square slab
    }

    QPushButton dialog(QStringLiteral("OK"));
    dialog.resize(80, 30);
    const QImage dialogImg = Grab(dialog, window);
    // A button outside the tool bar keeps its frame, seen at the middle of its top edge.
    EXPECT_NE(dialogImg.pixelColor(dialogImg.width() / 2, 0), window);
}

TEST_F(ThemeTest, UrlButtonTextIsGray) {
    QToolButton url;
    // The name bURL singles this button out for gray text; the comparison button has no name.
    url.setObjectName(QStringLiteral("bURL"));
    url.setText(QStringLiteral("URL"));
    url.setToolButtonStyle(Qt::ToolButtonTextOnly);
    url.ensurePolished();
    QToolButton other;
    other.setText(QStringLiteral("Other"));
    other.ensurePolished();

    // The colour must be a neutral gray with equal channels, darker than ordinary button text, yet
    // still reach a contrast of 4.5 on the window.
    const QColor gray = url.palette().color(QPalette::ButtonText);
    EXPECT_EQ(gray.red(), gray.green());
    EXPECT_EQ(gray.green(), gray.blue());
    EXPECT_LT(gray.lightness(), other.palette().color(QPalette::ButtonText).lightness());
    EXPECT_GE(Contrast(gray, QApplication::palette().color(QPalette::Window)), 4.5);
}

TEST_F(ThemeTest, PositionBarShowsThePlayedPartInTheHighlight) {
    const QPalette pal = QApplication::palette();
    QSlider bar(Qt::Horizontal);
    // The name TrackBar gives the position bar look; at 50 of 0..100, x 40 lies in the played half
    // and x 160 in the rest.
    bar.setObjectName(QStringLiteral("TrackBar"));
    bar.setRange(0, 100);
    bar.setValue(50);
    bar.resize(200, 16); // the height it has in the strip under the video
    const QImage img = Grab(bar, Qt::black);
    const int mid = img.height() / 2;
    EXPECT_EQ(img.pixelColor(40, mid), pal.color(QPalette::Highlight));
    const QColor rest = img.pixelColor(160, mid);
    // The unplayed part must differ from the highlight and from the black backdrop, so the groove
    // itself is painted.
    EXPECT_NE(rest, pal.color(QPalette::Highlight));
    EXPECT_NE(rest, QColor(Qt::black));
}

namespace {

// What a control looks like on the screen, with or without the focus.
QImage Look(QWidget *w) {
    // grab() renders the widget as it is displayed, focus decoration included.
    return w->grab().toImage();
}

// Pumps events in slices of up to 20 ms until the condition holds or 5 seconds pass, then checks
// once more so a condition met on the last pass still counts.
bool WaitUntil(const std::function<bool()> &done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

// The focus frame: each control the keyboard reaches looks different while
// it has the focus, in every window.
TEST_F(ThemeTest, EveryControlTheKeyboardReachesShowsWhenItHasTheFocus) {
    FakeDialogs dialogs;
    FakeEngine engine;
    // The fake dialogs and engine let CreateForms build the four real windows without media.
    CreateForms(&engine);
    // The local guard calls DestroyForms on every exit, including an ASSERT returning early.
    struct Destroy {
        ~Destroy() { DestroyForms(); }
    } destroy;
    for (QWidget *form : {static_cast<QWidget *>(Form1), static_cast<QWidget *>(Form2),
                          static_cast<QWidget *>(Form3), static_cast<QWidget *>(Form4)}) {
        form->show();
        // Focus only takes effect in the active window, so each form must become active before its
        // controls are tried.
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == form; }))
            << form->objectName().toStdString();
        int looked = 0;
        for (QWidget *w : form->findChildren<QWidget *>()) {
            // Only enabled controls that Tab reaches and that are visible within the form are
            // checked.
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(form))
                continue;
            w->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
            const QImage focused = Look(w);
            w->clearFocus();
            // Focus must really be gone, or the second look would also show the focused state.
            ASSERT_FALSE(w->hasFocus());
            EXPECT_NE(focused, Look(w))
                << form->objectName().toStdString() << " " << w->objectName().toStdString();
            ++looked;
        }
        // A form with no control reached means the search found nothing to check.
        EXPECT_GT(looked, 0) << form->objectName().toStdString();
        form->hide();
    }
}
