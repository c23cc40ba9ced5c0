#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <gtest/gtest.h>

// A text that fits the room, wrapped as the box wraps it, is shown as it
// is: no line break put in, no part of it cut, a long name broken anywhere.
// Only a text too tall for the room is cut, in its middle, to what fits.
TEST(MessageBoxes, ATextIsWrappedWholeAndOnlyWhatDoesNotFitIsCut) {
    const QFont font = QApplication::font("QMessageBox");
    const QFontMetrics metrics(font);
    const QSize room(600, 10 * metrics.lineSpacing());

    // The path that lost 240 of its 359 characters to "…" before.
    QString path = QStringLiteral("/home/user/");
    while (path.size() < 340)
        path += QStringLiteral("очень_длинное_имя_папки_без_пробелов/");
    path += "film.mp4";
    const QString missing = "Файл " + path + " не найден.";
    EXPECT_EQ(FitMessageBoxText(missing, font, room), missing);
    EXPECT_GT(WrappedLineCount(missing, font, room.width()), 1) << "the long name is not broken";
    const QString fits = "Файл /music/a.mp3 не найден.\nВторая строка";
    EXPECT_EQ(FitMessageBoxText(fits, font, room), fits);

    const QString link = "http://example.com/" + QString(100'000, u'x') + "/end.mp4";
    const QString surrogates = QString(60'000, u'a') + QString::fromUtf8("😀").repeated(2000);
    const QString manyLines = QStringList(QList<QString>(500, QStringLiteral("line"))).join('\n');
    const struct {
        const char *what;
        QString text;
    } tooTall[] = {
        {"one long link", "Файл " + link + " не найден."},
        {"a long line ending in emoji", surrogates},
        {"many lines", manyLines},
        {"long lines", (link + '\n').repeated(50)},
    };
    for (const auto &c : tooTall) {
        const QString shown = FitMessageBoxText(c.text, font, room);
        EXPECT_LE(WrappedLineCount(shown, font, room.width()), 10) << c.what;
        EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << c.what;
        EXPECT_LE(shown.count('\n'), c.text.count('\n')) << c.what << ": a line break put in";
        // No half of a surrogate pair is left over from a cut.
        EXPECT_EQ(QString::fromUtf8(shown.toUtf8()), shown) << c.what;
    }
    const QString box = FitMessageBoxText("Файл " + link + " не найден.", font, room);
    EXPECT_TRUE(box.startsWith("Файл http://example.com/")) << box.toStdString();
    EXPECT_TRUE(box.endsWith("/end.mp4 не найден.")) << box.toStdString();
    EXPECT_GT(WrappedLineCount(box, font, room.width()), 5) << "the room is not used";
}
