#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <gtest/gtest.h>

// A text too big for a box is fitted to the room given: each line at most
// as wide, its start and end kept, and no more lines than fit; what fits
// stays as it is.
TEST(MessageBoxes, AHugeTextIsFittedIntoTheRoomAndKeepsItsEnds) {
    const QFont font = QApplication::font("QMessageBox");
    const QFontMetrics metrics(font);
    const QSize room(600, 10 * metrics.lineSpacing());
    const QString link = "http://example.com/" + QString(100'000, u'x') + "/end.mp4";
    const QString surrogates = QString(60'000, u'a') + QString::fromUtf8("😀").repeated(2000);
    const QString manyLines = QStringList(QList<QString>(500, QStringLiteral("line"))).join('\n');
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"one long link", "Файл " + link + " не найден."},
        {"a long line ending in emoji", surrogates},
        {"many lines", manyLines},
        {"long lines", (link + '\n').repeated(50)},
    };
    for (const auto &c : cases) {
        const QString shown = FitMessageBoxText(c.text, font, room);
        const QStringList lines = shown.split('\n');
        EXPECT_LE(lines.size(), 10) << c.what;
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << c.what;
        EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << c.what;
        // No half of a surrogate pair is left over from a cut.
        EXPECT_EQ(QString::fromUtf8(shown.toUtf8()), shown) << c.what;
    }
    const QString box = FitMessageBoxText("Файл " + link + " не найден.", font, room);
    EXPECT_TRUE(box.startsWith("Файл http://example.com/")) << box.toStdString();
    EXPECT_TRUE(box.endsWith("/end.mp4 не найден.")) << box.toStdString();

    const QString fits = "Файл /music/a.mp3 не найден.\nВторая строка";
    EXPECT_EQ(FitMessageBoxText(fits, font, room), fits);
}
