#include "ui/MessageBoxes.h"

#include "playback/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

// A line longer than this is cut to its two ends before it is measured:
// laying out a hundred thousand characters only to drop them takes long.
constexpr qsizetype kMeasuredEnds = 1024;
const QString kEllipsis = QStringLiteral("…");

// The first `count` characters, not splitting a surrogate pair.
QString Head(const QString &line, qsizetype count) {
    if (count > 0 && count < line.size() && line.at(count - 1).isHighSurrogate())
        --count;
    return line.left(count);
}
QString Tail(const QString &line, qsizetype count) {
    qsizetype from = line.size() - count;
    if (from > 0 && from < line.size() && line.at(from).isLowSurrogate())
        ++from;
    return line.mid(from);
}

} // namespace

QString FitMessageBoxText(const QString &text, const QFont &font, QSize room) {
    const QFontMetrics metrics(font);
    const int width = std::max(room.width(), metrics.horizontalAdvance(kEllipsis) * 4);
    const int maxLines = std::max(1, room.height() / std::max(1, metrics.lineSpacing()));
    QStringList lines = text.split(u'\n');
    const bool cut = lines.size() > maxLines;
    if (cut)
        lines.resize(maxLines - 1);
    for (QString &line : lines) {
        if (line.size() > 2 * kMeasuredEnds)
            line = Head(line, kMeasuredEnds) + kEllipsis + Tail(line, kMeasuredEnds);
        line = metrics.elidedText(line, Qt::ElideMiddle, width);
    }
    if (cut)
        lines << kEllipsis;
    return lines.join(u'\n');
}

namespace {

QWidget *Owner() {
    return QApplication::activeWindow();
}

// On a platform that shows nothing (offscreen, minimal) a box would wait
// forever for an answer nobody can give: a failed start-up would never end.
// There the text goes to standard error and the box takes its default answer.
bool NobodySeesBoxes() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void ToStandardError(const QString &text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

const QString kBoxTitle = QStringLiteral("Велпа.Плеер");

// Every box goes through here. The text is shown as plain text (an entry
// like "<img src=…>" is a name, not markup) and fitted into two thirds of
// the screen's width and half its height, leaving room for the box's icon,
// margins and buttons.
QMessageBox::StandardButton Show(QMessageBox::Icon icon, const QString &text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton) {
    QWidget *owner = Owner();
    const QScreen *screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    QMessageBox box(icon, kBoxTitle, QString(), buttons, owner);
    box.setTextFormat(Qt::PlainText);
    box.setText(FitMessageBoxText(text, box.font(),
                                  QSize(available.width() * 2 / 3, available.height() / 2)));
    box.setDefaultButton(defaultButton);
    box.exec();
    return box.standardButton(box.clickedButton());
}

class MessageBoxes final : public Dialogs {
public:
    void information(const QString &text) override {
        if (NobodySeesBoxes())
            return ToStandardError(text);
        Show(QMessageBox::Information, text, QMessageBox::Yes, QMessageBox::Yes);
    }
    bool confirm(const QString &text) override {
        if (NobodySeesBoxes()) {
            ToStandardError(text);
            return false; // No is the default
        }
        return Show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
    }
    void error(const QString &text) override {
        if (NobodySeesBoxes())
            return ToStandardError(text);
        Show(QMessageBox::Critical, text, QMessageBox::Yes, QMessageBox::Yes);
    }
    // Errors also go to standard error, for a player started from a terminal.
    void report(const QString &text) override {
        ToStandardError(text);
        if (!NobodySeesBoxes())
            Show(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
    }
};

} // namespace

Dialogs &DefaultDialogs() {
    static MessageBoxes boxes;
    return boxes;
}
