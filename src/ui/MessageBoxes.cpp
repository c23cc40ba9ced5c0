#include "ui/MessageBoxes.h"

#include "playback/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A text longer than twice this is cut to its two ends before it is laid
// out: laying out a hundred thousand characters only to drop them takes long.
constexpr qsizetype kMeasuredEnds = 4096;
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
QString WithoutMiddle(const QString &text, qsizetype kept) {
    return Head(text, kept) + kEllipsis + Tail(text, kept);
}

// A text laid out as a box shows it, line by line, one layout for each of
// its own lines.
class WrappedText {
public:
    WrappedText(const QString &text, const QFont &font, qreal width) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        for (const QString &paragraph : text.split(u'\n')) {
            auto layout = std::make_unique<QTextLayout>(paragraph, font);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid();
                 line = layout->createLine()) {
                line.setLeadingIncluded(true);
                line.setLineWidth(width);
                line.setPosition(QPointF(0, m_height));
                m_height += line.height();
                m_widest = std::max(m_widest, line.naturalTextWidth());
                ++m_lines;
            }
            layout->endLayout();
            m_paragraphs.push_back(std::move(layout));
        }
    }
    int lines() const { return m_lines; }
    int height() const { return int(std::ceil(m_height)); }
    int widest() const { return int(std::ceil(m_widest)); }
    void draw(QPainter &painter) const {
        for (const auto &paragraph : m_paragraphs)
            paragraph->draw(&painter, QPointF(0, 0));
    }

private:
    std::vector<std::unique_ptr<QTextLayout>> m_paragraphs;
    int m_lines = 0;
    qreal m_height = 0;
    qreal m_widest = 0;
};

} // namespace

int WrappedLineCount(const QString &text, const QFont &font, int width) {
    return WrappedText(text, font, width).lines();
}

QString FitMessageBoxText(const QString &text, const QFont &font, QSize room) {
    const QFontMetrics metrics(font);
    const int width = std::max(room.width(), metrics.horizontalAdvance(kEllipsis) * 4);
    const int maxLines = std::max(1, room.height() / std::max(1, metrics.lineSpacing()));
    auto fits = [&](const QString &shown) {
        return WrappedLineCount(shown, font, width) <= maxLines;
    };
    if (text.size() <= 2 * kMeasuredEnds && fits(text))
        return text;
    // The most of both ends that fits, the middle given up.
    qsizetype fitting = 0;
    qsizetype tooMany = std::min(text.size() / 2, kMeasuredEnds) + 1;
    while (tooMany - fitting > 1) {
        const qsizetype kept = (fitting + tooMany) / 2;
        (fits(WithoutMiddle(text, kept)) ? fitting : tooMany) = kept;
    }
    return WithoutMiddle(text, fitting);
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

// The box's text, wrapped as WrappedLineCount says, within a width: a long
// name breaks anywhere instead of widening the box past the screen. It stays
// a label, so a screen reader reads it as the box's text.
class WrappedLabel : public QLabel {
public:
    WrappedLabel(const QString &text, int maxWidth, QWidget *parent)
        : QLabel(text, parent), m_maxWidth(maxWidth) {
        setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return WrappedText(text(), font(), width).height();
    }
    QSize sizeHint() const override {
        const int natural = WrappedText(text(), font(), QWIDGETSIZE_MAX).widest();
        const int width = std::min(natural + 1, m_maxWidth);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        WrappedText(text(), font(), width()).draw(painter);
    }

private:
    int m_maxWidth;
};

// A message box whose text wraps within the room it is given. QMessageBox
// lays out its own label, which breaks lines only between words; that label
// gives way to a WrappedLabel in the same place.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString &text, StandardButtons buttons, QWidget *owner, QSize room)
        : QMessageBox(icon, kBoxTitle, QString(), buttons, owner) {
        setTextFormat(Qt::PlainText);
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        const QString shown = FitMessageBoxText(text, label ? label->font() : font(), room);
        // What the box says, for a screen reader and a copy of its text.
        setText(shown);
        if (label && layout()) {
            auto *wrapped = new WrappedLabel(shown, room.width(), this);
            wrapped->setObjectName(QStringLiteral("WrappedText"));
            wrapped->setFont(label->font());
            wrapped->setAlignment(label->alignment());
            wrapped->setContentsMargins(label->contentsMargins());
            delete layout()->replaceWidget(label, wrapped);
            label->hide();
        }
    }

protected:
    void showEvent(QShowEvent *event) override {
        // QMessageBox sizes itself here, holding its width within a limit
        // of its own; the text is already held within the room.
        QMessageBox::showEvent(event);
        const int width = layout()->totalMinimumSize().width();
        if (this->width() < width)
            setFixedSize(width, layout()->totalHeightForWidth(width));
    }
};

// Every box goes through here. The text is shown as plain text (an entry
// like "<img src=…>" is a name, not markup), wrapped within two thirds of the
// screen's width; only a text taller than two thirds of its height is cut,
// leaving room for the box's title, icon, margins and buttons.
QMessageBox::StandardButton Show(QMessageBox::Icon icon, const QString &text,
                                 QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton) {
    QWidget *owner = Owner();
    const QScreen *screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    Box box(icon, text, buttons, owner, available * 2 / 3);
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
