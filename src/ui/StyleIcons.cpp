/*
 * Draws the tool-bar icons with QPainter paths. A style lookup name is found in a fixed table,
 * which gives a glyph and whether a rounded frame goes behind it. StyleIcon wraps that entry in an
 * icon engine. The engine's paint maps any rectangle onto a centred 100 x 100 drawing box, picks a
 * colour from the icon mode and calls the glyph's draw function. Pixmaps are rendered through
 * paint into a transparent pixmap and kept in the global pixmap cache, keyed by name, mode, size
 * and ratio.
 */
#include "ui/StyleIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QtMath>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// One value per draw function in DrawGlyph. None marks names the table knows but draws nothing
// for, so HasStyleIcon still answers true for them.
enum class Glyph {
    None,
    OpenFile,
    Play,
    Pause,
    Playlist,
    Previous,
    Next,
    Exit,
    Info,
    Add,
    DeleteRow,
    Trash,
};

// One row of the lookup table; bordered puts the translucent rounded frame from DrawFrame behind
// the glyph.
struct IconEntry {
    const char *name;
    Glyph glyph;
    bool bordered;
};

// FindEntry searches this linearly, and StyleLookupNames lists it in this order. The last two
// names map to None: the URL button and the spacer buttons carry them and get an empty icon.
constexpr std::array kIcons{
    IconEntry{"pagecurltoolbutton", Glyph::OpenFile, false},
    IconEntry{"playtoolbuttonbordered", Glyph::Play, true},
    IconEntry{"pausetoolbuttonbordered", Glyph::Pause, true},
    IconEntry{"composetoolbuttonbordered", Glyph::Playlist, true},
    IconEntry{"rewindtoolbuttonbordered", Glyph::Previous, true},
    IconEntry{"forwardtoolbuttonbordered", Glyph::Next, true},
    IconEntry{"escapetoolbuttonbordered", Glyph::Exit, true},
    IconEntry{"infotoolbuttonbordered", Glyph::Info, true},
    IconEntry{"addtoolbuttonbordered", Glyph::Add, true},
    IconEntry{"deleteitembutton", Glyph::DeleteRow, false},
    IconEntry{"trashtoolbuttonbordered", Glyph::Trash, true},
    IconEntry{"donetoolbutton", Glyph::None, false},
    IconEntry{"transparentcirclebuttonstyle", Glyph::None, false},
};

// The comparison is exact and case-sensitive. It returns a pointer into the static table, valid
// for the program's life, or nullptr for an unknown name.
const IconEntry *FindEntry(const QString &name) {
    const auto it = std::find_if(std::begin(kIcons), std::end(kIcons),
                                 [&](const IconEntry &e) { return name == QLatin1String(e.name); });
    return it == std::end(kIcons) ? nullptr : &*it;
}

// Active and Selected both draw white and Disabled draws a dark gray; Normal breaks out to the
// light gray below the switch.
QColor GlyphColor(QIcon::Mode mode) {
    switch (mode) {
    case QIcon::Disabled:
        return QColor(0x60, 0x60, 0x60);
    case QIcon::Active:
    case QIcon::Selected:
        return QColor(0xff, 0xff, 0xff);
    case QIcon::Normal:
        break;
    }
    return QColor(0xd0, 0xd0, 0xd0);
}

// All glyphs are drawn in a 100 x 100 box. The drawing stays inside roughly
// 20..80 so that it covers about 60% of a tool-bar button and sits centred.
constexpr qreal kBox = 100.0;
// Default pen width in box units. On a 46-pixel icon it comes to about 2.8 pixels (46 / 100 * 6).
constexpr qreal kStroke = 6.0;

// Round caps and joins keep line ends and corners soft at small sizes.
QPen StrokePen(const QColor &color, qreal width = kStroke) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Filled shapes also get a thin outline with round joins, which softens the
// sharp tips of triangles the way current media players draw them.
void FillSoft(QPainter &p, const QPainterPath &path, const QColor &color) {
    p.setPen(StrokePen(color, 3.0));
    p.setBrush(color);
    p.drawPath(path);
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// The frame sits 4 units inside the box with a 20-unit corner radius. Edge and fill reuse the
// glyph colour at low alpha (70 and 14 of 255), so the frame dims along with a disabled glyph.
void DrawFrame(QPainter &p, const QColor &color) {
    QColor edge = color;
    edge.setAlpha(70);
    QColor fill = color;
    fill.setAlpha(14);
    p.setPen(QPen(edge, 2.2));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
}

void DrawOpenFile(QPainter &p, const QColor &c) {
    // A sheet with its top right corner folded over.
    const qreal left = 28, right = 72, top = 19, bottom = 81, fold = 16;
    // The outline cuts the corner from (56, 19) to (72, 35); right - fold = 56 and top + fold =
    // 35.
    QPainterPath sheet(QPointF(left, top));
    sheet.lineTo(right - fold, top);
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, bottom);
    sheet.lineTo(left, bottom);
    sheet.closeSubpath();
    p.setPen(StrokePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(sheet);

    // The ear fills the triangle left by the cut, which reads as the folded-over part.
    QPainterPath ear(QPointF(right - fold, top));
    ear.lineTo(right - fold, top + fold);
    ear.lineTo(right, top + fold);
    ear.closeSubpath();
    FillSoft(p, ear, c);

    // A thinner pen for the two text lines, so they read lighter than the sheet's outline.
    p.setPen(StrokePen(c, 4.5));
    p.drawLine(QPointF(38, 52), QPointF(62, 52));
    p.drawLine(QPointF(38, 66), QPointF(54, 66));
}

void DrawPlay(QPainter &p, const QColor &c) {
    // The centroid sits at x = 50; that is what the eye reads as centred.
    FillSoft(p, Triangle({37, 24}, {37, 76}, {76, 50}), c);
}

// Two 13-wide bars, 31..44 and 56..69, leave 31 units on either side, so the pair is symmetric
// about x = 50.
void DrawPause(QPainter &p, const QColor &c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(31, 24, 13, 52), 3, 3);
    p.drawRoundedRect(QRectF(56, 24, 13, 52), 3, 3);
}

void DrawPlaylist(QPainter &p, const QColor &c) {
    p.setPen(StrokePen(c));
    // Four lines of falling length; the bottom two are shortened to leave room for the pencil.
    p.drawLine(QPointF(22, 28), QPointF(78, 28));
    p.drawLine(QPointF(22, 44), QPointF(78, 44));
    p.drawLine(QPointF(22, 60), QPointF(46, 60));
    p.drawLine(QPointF(22, 76), QPointF(38, 76));

    // A pencil lying from the bottom middle up to the right.
    p.save();
    // The pencil's tip is drawn at the origin. The translate puts the tip at (51, 79), and the -45
    // degree turn points the body up and to the right. save and restore keep this transform away
    // from later drawing.
    p.translate(51, 79);
    p.rotate(-45);
    QPainterPath pencil(QPointF(0, 0));
    pencil.lineTo(10, -6);
    pencil.lineTo(36, -6);
    pencil.lineTo(36, 6);
    pencil.lineTo(10, 6);
    pencil.closeSubpath();
    p.setPen(StrokePen(c, 4.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pencil);
    // The cross line at x = 10 separates the sharpened tip from the body.
    p.drawLine(QPointF(10, -6), QPointF(10, 6));
    p.restore();
}

void DrawPrevious(QPainter &p, const QColor &c) {
    // A bar and two triangles: go back a track, held down to rewind.
    p.setPen(StrokePen(c, 7.5));
    p.drawLine(QPointF(24, 30), QPointF(24, 70));
    // The first triangle's back edge at x = 54 is where the second triangle's tip starts, so the
    // two touch.
    FillSoft(p, Triangle({32, 50}, {54, 30}, {54, 70}), c);
    FillSoft(p, Triangle({54, 50}, {76, 30}, {76, 70}), c);
}

// Mirrors DrawPrevious across the box's vertical centre. The translate and the x scale of -1 map x
// to 100 - x, so the bar at 24 lands at 76 and the triangles point right.
void DrawNext(QPainter &p, const QColor &c) {
    p.save();
    p.translate(kBox, 0);
    p.scale(-1, 1);
    DrawPrevious(p, c);
    p.restore();
}

void DrawExit(QPainter &p, const QColor &c) {
    // The power symbol: an open ring with a stroke through the gap.
    p.setPen(StrokePen(c, 6.5));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(24, 27, 52, 52);
    // Angles are in sixteenths of a degree. The arc runs counter-clockwise from 125 through 290
    // degrees to 55, leaving a 70-degree gap centred on the top, where the vertical stroke passes
    // through.
    p.drawArc(ring, 125 * 16, 290 * 16);
    p.drawLine(QPointF(50, 20), QPointF(50, 50));
}

// A ring of radius 29 round the centre, a filled dot for the head of the i and a thick stem below
// it.
void DrawInfo(QPainter &p, const QColor &c) {
    p.setPen(StrokePen(c, 5.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(50, 50), 29, 29);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(50, 35.5), 4.5, 4.5);
    p.setPen(StrokePen(c, 7.5));
    p.drawLine(QPointF(50, 47), QPointF(50, 66));
}

void DrawAdd(QPainter &p, const QColor &c) {
    p.setPen(StrokePen(c, 7.5));
    p.drawLine(QPointF(50, 23), QPointF(50, 77));
    p.drawLine(QPointF(23, 50), QPointF(77, 50));
}

void DrawDeleteRow(QPainter &p, const QColor &c) {
    // The bar is cut out of the disc rather than painted over it, so whatever
    // lies under the button (a selected row, say) shows through.
    QPainterPath disc;
    disc.addEllipse(QPointF(50, 50), 32, 32);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(32, 45, 36, 10), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The subtraction leaves a real hole rather than a painted bar. The pen is off so no outline
    // traces the hole's edge.
    p.drawPath(disc.subtracted(bar));
}

void DrawTrash(QPainter &p, const QColor &c) {
    p.setPen(StrokePen(c, 5.5));
    p.setBrush(Qt::NoBrush);
    // Lid with its handle.
    p.drawLine(QPointF(22, 30), QPointF(78, 30));
    QPainterPath handle(QPointF(41, 30));
    handle.lineTo(41, 22);
    handle.lineTo(59, 22);
    handle.lineTo(59, 30);
    p.drawPath(handle);
    // Can, narrowing slightly toward the bottom.
    QPainterPath can(QPointF(29, 37));
    can.lineTo(32, 79);
    can.lineTo(68, 79);
    can.lineTo(71, 37);
    p.drawPath(can);
    p.setPen(StrokePen(c, 4.5));
    // The ribs lean inward by 0.8 units over their length to follow the can's taper.
    p.drawLine(QPointF(43, 45), QPointF(43.8, 70));
    p.drawLine(QPointF(57, 45), QPointF(56.2, 70));
}

// Dispatches on the glyph; None draws nothing, and paint also checks for None before it sets up
// the painter.
void DrawGlyph(QPainter &p, Glyph glyph, const QColor &c) {
    switch (glyph) {
    case Glyph::None:
        return;
    case Glyph::OpenFile:
        return DrawOpenFile(p, c);
    case Glyph::Play:
        return DrawPlay(p, c);
    case Glyph::Pause:
        return DrawPause(p, c);
    case Glyph::Playlist:
        return DrawPlaylist(p, c);
    case Glyph::Previous:
        return DrawPrevious(p, c);
    case Glyph::Next:
        return DrawNext(p, c);
    case Glyph::Exit:
        return DrawExit(p, c);
    case Glyph::Info:
        return DrawInfo(p, c);
    case Glyph::Add:
        return DrawAdd(p, c);
    case Glyph::DeleteRow:
        return DrawDeleteRow(p, c);
    case Glyph::Trash:
        return DrawTrash(p, c);
    }
}

// Holds its own copy of the table entry. Every image is drawn on demand, so one engine serves any
// size, mode and pixel ratio.
class GlyphIconEngine : public QIconEngine {
public:
    explicit GlyphIconEngine(const IconEntry &entry) : m_entry(entry) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        // An early return for None or an empty rectangle leaves the painter's state untouched.
        if (m_entry.glyph == Glyph::None || rect.isEmpty())
            return;
        // Square drawing area, centred in whatever rectangle the caller gives.
        const qreal side = qMin(rect.width(), rect.height());
        // Example: a 60 x 46 rectangle at (0, 0) gives side 46 and origin (7, 0), centring the
        // glyph horizontally.
        const QPointF origin(rect.x() + (rect.width() - side) / 2.0,
                             rect.y() + (rect.height() - side) / 2.0);
        const QColor color = GlyphColor(mode);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(origin);
        // After this scale the glyph code works in box units, one unit being side / 100 pixels.
        // The save and restore around this block give the caller back its transform and hints.
        painter->scale(side / kBox, side / kBox);
        if (m_entry.bordered)
            DrawFrame(*painter, color);
        DrawGlyph(*painter, m_entry.glyph, color);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, mode, state, 1.0);
    }

    // The glyph is drawn at full device resolution instead of scaled up.
    // Before Qt 6.8 QIcon hands over the size already multiplied by the
    // device pixel ratio; from 6.8 on it asks for the logical size.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // A zero or negative scale is taken as 1.
        const qreal ratio = scale > 0 ? scale : 1.0;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Example: a 24 x 24 request at scale 2 renders a 48 x 48 pixmap tagged with ratio 2,
        // which shows at 24 logical pixels.
        return render(size * ratio, mode, state, ratio);
#else
        return render(size, mode, state, ratio);
#endif
    }

    QIconEngine *clone() const override { return new GlyphIconEngine(m_entry); }
    QString key() const override { return QStringLiteral("VelpaGlyphIconEngine"); }
    QString iconName() override { return QLatin1String(m_entry.name); }
    // Reporting None glyphs as null makes QIcon::isNull true for the empty icons.
    bool isNull() override { return m_entry.glyph == Glyph::None; }

private:
    // The state is left out of the cache key because paint ignores it. Each name, mode, size and
    // ratio combination is drawn once for as long as the global cache keeps it.
    QPixmap render(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal ratio) {
        if (size.isEmpty())
            return {};
        const QString cacheKey = QStringLiteral("velpa-glyph:%1:%2:%3x%4@%5")
                                     .arg(QLatin1String(m_entry.name))
                                     .arg(int(mode))
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(ratio);
        QPixmap pm;
        if (QPixmapCache::find(cacheKey, &pm))
            return pm;
        // The pixmap is sized in device pixels. The ratio is attached only after painting, so
        // paint fills the full pixel rectangle.
        pm = QPixmap(size);
        pm.fill(Qt::transparent);
        {
            // The braces end the painter before the pixmap is tagged with its ratio and inserted
            // into the cache.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size), mode, state);
        }
        pm.setDevicePixelRatio(ratio);
        QPixmapCache::insert(cacheKey, pm);
        return pm;
    }

    IconEntry m_entry;
};

} // namespace

// An unknown name gives a null QIcon. Every known name, including those that draw nothing, gets an
// icon built on a new engine, which the QIcon takes over.
QIcon StyleIcon(const QString &styleLookup) {
    const IconEntry *entry = FindEntry(styleLookup);
    if (!entry)
        return {};
    return QIcon(new GlyphIconEngine(*entry));
}

// True for every table name, including the ones whose glyph is None.
bool HasStyleIcon(const QString &styleLookup) {
    return FindEntry(styleLookup) != nullptr;
}

QStringList StyleLookupNames() {
    QStringList names;
    for (const IconEntry &e : kIcons)
        names << QLatin1String(e.name);
    return names;
}
