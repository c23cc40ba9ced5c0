// Chapters: where Ctrl+Left and Ctrl+Right go, the names the menu and the
// tip give them, the menu's list, the marks on the position bar and the keys
// in the main window, over the fake engine.
#include "app/Application.h"
#include "engine/MpvEngineInternal.h"
#include "playback/VideoMenuModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/MouseInput.h"
#include "support/PlayerFixture.h"
#include "support/PositionBarFixture.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/SeekTip.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit1.h"
#include "ui/VideoArea.h"
#include "ui/VideoMenu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QShortcut>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr MediaTime Seconds(double seconds) {
    return MediaTime(seconds * 10'000'000.0);
}

// Four chapters of a minute's film, the third without a title.
const MediaChapters kFilmChapters = {{Seconds(0), QStringLiteral("Вступление")},
                                     {Seconds(15), QStringLiteral("Погоня")},
                                     {Seconds(30), QString()},
                                     {Seconds(45), QStringLiteral("Финал")}};

TEST(ChapterSteps, PreviousAndNextFromAPosition) {
    const MediaChapters later = {{Seconds(5), "a"}, {Seconds(10), "b"}};
    const struct {
        const char *what;
        MediaChapters chapters;
        double position;
        int direction;
        std::optional<int> to;
    } cases[] = {
        {"next from the start", kFilmChapters, 0, 1, 1},
        {"next from inside the second", kFilmChapters, 20, 1, 2},
        {"next from a hair before a start", kFilmChapters, 14.99, 1, 2},
        {"no next after the last", kFilmChapters, 50, 1, std::nullopt},
        {"previous, more than 1 s in: its own start", kFilmChapters, 16.5, -1, 1},
        {"previous, within 1 s: the one before", kFilmChapters, 15.8, -1, 0},
        {"previous from exactly a start", kFilmChapters, 30, -1, 1},
        {"previous from a hair before a start", kFilmChapters, 29.99, -1, 1},
        {"previous in the first within 1 s: its start", kFilmChapters, 0.5, -1, 0},
        {"previous in the first later on: its start", kFilmChapters, 9, -1, 0},
        {"next before the first chapter", later, 2, 1, 0},
        {"no previous before the first chapter", later, 2, -1, std::nullopt},
        {"none without chapters", {}, 3, 1, std::nullopt},
        {"none back without chapters", {}, 3, -1, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NextChapterStep(c.chapters, Seconds(c.position), c.direction), c.to) << c.what;
}

TEST(ChapterSteps, TheChapterAtATime) {
    EXPECT_EQ(ChapterAt(kFilmChapters, 0), 0);
    EXPECT_EQ(ChapterAt(kFilmChapters, Seconds(15) - 1), 0);
    EXPECT_EQ(ChapterAt(kFilmChapters, Seconds(15)), 1);
    EXPECT_EQ(ChapterAt(kFilmChapters, Seconds(59)), 3);
    EXPECT_EQ(ChapterAt({{Seconds(5), "a"}}, Seconds(4)), -1);
    EXPECT_EQ(ChapterAt({}, Seconds(4)), -1);
}

// A chapter's name comes from the file and is cleaned as a track's is.
TEST(ChapterLabels, NamedAsTheFileNamesThemAndMadeSafe) {
    const MediaChapters chapters = {
        {0, QStringLiteral("Вступление")}, {1, QString()},
        {2, QStringLiteral(" \u200B\n ")}, {3, QStringLiteral("\u202EЗлой\u202C\nзаголовок")},
        {4, QString(300, u'я')},
    };
    EXPECT_EQ(ChapterLabel(chapters, 0), QStringLiteral("Вступление"));
    EXPECT_EQ(ChapterLabel(chapters, 1), QStringLiteral("Глава 2"));
    EXPECT_EQ(ChapterLabel(chapters, 2), QStringLiteral("Глава 3")) << "nothing visible";
    EXPECT_EQ(ChapterLabel(chapters, 3), QStringLiteral("Злой заголовок"));
    EXPECT_EQ(ChapterLabel(chapters, 4), QString(59, u'я') + u'…');
    EXPECT_EQ(ChapterLabel(chapters, 5), QString());
    EXPECT_EQ(ChapterLabel(chapters, -1), QString());
}

class ChaptersTest : public PlayerFixture {
protected:
    VideoMenu menu{player, nullptr};
    QStringList notices;

    void SetUp() override {
        PlayerFixture::SetUp();
        QObject::connect(&state, &PlayerState::noticeRequested,
                         [this](const QString &text) { notices << text; });
    }
    // A minute's film, with chapters or without, playing from the start.
    void play(const MediaChapters &chapters) {
        engine.defaultMedia = {Seconds(60), {320, 240}, {}};
        makeList("p");
        engine.chapterLists[entryName(0, 'p')] = chapters;
        state.list.selectRow(0);
        player.PlaySelectedRow();
        ASSERT_TRUE(engine.hasMedia());
        engine.calls.clear();
        notices.clear();
    }
    QStringList seeks() const { return engine.calls.filter(QStringLiteral("seek ")); }
};

TEST_F(ChaptersTest, TheMenuListsThemWithThePlayingOneChecked) {
    play(kFilmChapters);
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.chaptersMenu).join(u'|'),
              QStringLiteral("[x] Вступление|[ ] Погоня|[ ] Глава 3|[ ] Финал"));
    engine.advanceTo(Seconds(31));
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.chaptersMenu).join(u'|'),
              QStringLiteral("[ ] Вступление|[ ] Погоня|[x] Глава 3|[ ] Финал"));
}

TEST_F(ChaptersTest, AChoiceSeeksToItsStartAndNamesIt) {
    play(kFilmChapters);
    menu.refresh();
    menu.chaptersMenu->actions().at(3)->trigger();
    EXPECT_EQ(seeks(), QStringList{QStringLiteral("seek %1").arg(Seconds(45))});
    EXPECT_EQ(state.bar.value(), float(Seconds(45)));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Глава: Финал")});
    menu.refresh();
    EXPECT_TRUE(menu.chaptersMenu->actions().at(3)->isChecked());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Ctrl+Right from the start through every chapter and no further; Ctrl+Left
// back again, each step from the start the last one went to.
TEST_F(ChaptersTest, KeyStepsGoThroughTheChaptersAndStopAtTheEnds) {
    play(kFilmChapters);
    for (int i = 0; i < 4; ++i)
        player.StepChapter(1);
    EXPECT_EQ(seeks().join(u'|'), QStringLiteral("seek %1|seek %2|seek %3")
                                      .arg(Seconds(15))
                                      .arg(Seconds(30))
                                      .arg(Seconds(45)));
    EXPECT_EQ(notices.join(u'|'), QStringLiteral("Глава: Погоня|Глава: Глава 3|Глава: Финал"));

    engine.calls.clear();
    notices.clear();
    // 5 s into the last: back to its start first. The bar still stands at
    // that start (no tick moved it): the step seeks all the same.
    engine.advanceTo(Seconds(50));
    for (int i = 0; i < 3; ++i)
        player.StepChapter(-1);
    EXPECT_EQ(seeks().join(u'|'), QStringLiteral("seek %1|seek %2|seek %3")
                                      .arg(Seconds(45))
                                      .arg(Seconds(30))
                                      .arg(Seconds(15)));
    EXPECT_EQ(notices.last(), QStringLiteral("Глава: Погоня"));
}

// Without chapters the menu keeps its shape with "нет", and neither the
// keys nor a choice do anything; nor without media.
TEST_F(ChaptersTest, WithoutChaptersNothingHappens) {
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.chaptersMenu).join(u'|'), QStringLiteral("нет (off)"));
    player.StepChapter(1);
    player.SeekChapter(0);
    play({});
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.chaptersMenu).join(u'|'), QStringLiteral("нет (off)"));
    engine.advanceTo(Seconds(20));
    player.StepChapter(1);
    player.StepChapter(-1);
    player.SeekChapter(0);
    player.SeekChapter(-1);
    EXPECT_TRUE(seeks().isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(engine.currentTime(), Seconds(20));
}

// --- in the main window ----------------------------------------------------

class ChaptersInWindow : public PositionBarFixture {
protected:
    // Opens a film through the open button; the tick brings its chapters
    // to the bar.
    void openFilm(const MediaChapters &chapters) {
        openFile("film.mkv", Seconds(60), {}, chapters);
        Form1->player().Tick();
    }
    void hover(int x) { PositionBarFixture::hover(QPoint(x, bar->height() / 2)); }
    // The columns of the bar's picture that show the marks' colour.
    QList<int> paintedColumns() const {
        const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = image.devicePixelRatio();
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixel(x, y) == TrackBar::kMarkColour) {
                    const int column = int(x / ratio);
                    if (columns.isEmpty() || columns.last() != column)
                        columns << column;
                    break;
                }
            }
        }
        return columns;
    }
    static void press(const QKeySequence &keys) {
        int found = 0;
        for (QShortcut *s : Form1->findChildren<QShortcut *>()) {
            if (s->key() == keys && s->context() == Qt::WindowShortcut) {
                ++found;
                emit s->activated();
            }
        }
        EXPECT_EQ(found, 1) << keys.toString().toStdString();
    }
};

// A mark for each chapter but the one at the start, where the thumb stands
// for that chapter's start; the tip names the chapter under the pointer.
TEST_F(ChaptersInWindow, TheBarMarksThemAndTheTipNamesThem) {
    EXPECT_TRUE(paintedColumns().isEmpty()) << "nothing loaded";
    openFilm(kFilmChapters);
    const QList<int> columns = bar->markColumns();
    ASSERT_EQ(columns.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const float start = float(kFilmChapters.at(i + 1).start);
        const float at = bar->valueAt(QPoint(columns.at(i), bar->height() / 2));
        EXPECT_NEAR(at, start, bar->max() / float(bar->width())) << i;
    }
    // Each mark is drawn two pixels wide.
    QList<int> expected;
    for (const int x : columns)
        expected << x << x + 1;
    EXPECT_EQ(paintedColumns(), expected);
    // The thumb is drawn over the groove and the marks as it is without them.
    const QPoint thumb = ThumbCentre(bar);
    const QRgb withMarks = bar->grab().toImage().pixel(thumb);
    const QList<float> marks = bar->marks();
    bar->setMarks({});
    EXPECT_EQ(withMarks, bar->grab().toImage().pixel(thumb));
    bar->setMarks(marks);

    hover(columns.at(1) + 2);
    EXPECT_EQ(tip->chapterText(), QStringLiteral("Глава 3"));
    hover(columns.at(1) - 3);
    EXPECT_EQ(tip->chapterText(), QStringLiteral("Погоня"));
    hover(1);
    EXPECT_EQ(tip->chapterText(), QStringLiteral("Вступление"));

    // The next film has none: no marks, the time alone.
    openFilm({});
    EXPECT_TRUE(bar->markColumns().isEmpty());
    EXPECT_TRUE(paintedColumns().isEmpty());
    hover(columns.at(1) + 2);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->chapterText(), QString());
}

// The same chapters in a film twice as long stand at half the distance,
// though the thumb stands where it stood.
TEST_F(ChaptersInWindow, ANewLengthMovesTheMarks) {
    openFilm(kFilmChapters);
    const QList<int> before = paintedColumns();
    ASSERT_EQ(before.size(), 6);
    files.file = TestDocuments() + "/longer.mkv";
    WriteBytes(files.file, "x");
    engine.media[files.file] = {Seconds(120), {}, {}};
    engine.chapterLists[files.file] = kFilmChapters;
    Form1->bOpen->click();
    QFile::remove(files.file);
    Form1->player().Tick();
    const QList<int> after = paintedColumns();
    ASSERT_EQ(after.size(), 6);
    EXPECT_LT(after.first(), before.first());
    QList<int> expected;
    for (const int x : bar->markColumns())
        expected << x << x + 1;
    EXPECT_EQ(after, expected);
}

// A thousand chapters close together: one mark a column, drawn from what
// was worked out once.
TEST_F(ChaptersInWindow, CrowdedChaptersShareTheirColumns) {
    MediaChapters many;
    for (int i = 0; i < kMostChapters; ++i)
        many << MediaChapter{Seconds(i * 0.06), QString::number(i)};
    openFilm(many);
    const QList<int> columns = bar->markColumns();
    EXPECT_LT(columns.size(), bar->width());
    EXPECT_GT(columns.size(), 10);
    EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
    EXPECT_EQ(std::adjacent_find(columns.begin(), columns.end()), columns.end());
}

TEST_F(ChaptersInWindow, CtrlArrowsStepThroughTheChapters) {
    openFilm(kFilmChapters);
    engine.calls.clear();
    press(QKeySequence(Qt::CTRL | Qt::Key_Right));
    press(QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(engine.currentTime(), Seconds(30));
    press(QKeySequence(Qt::CTRL | Qt::Key_Left));
    EXPECT_EQ(engine.currentTime(), Seconds(15));
    EXPECT_EQ(engine.calls.filter("seek ").size(), 3);
    // The plain arrows still seek by 5 s.
    press(QKeySequence(Qt::Key_Right));
    EXPECT_EQ(engine.currentTime(), Seconds(20));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// --- mpv's chapter list, as the engine reads it ----------------------------

// mpv's "chapter-list" built by hand: one map of "time" and "title" a
// chapter, as mpv hands it over, with whatever a hostile file can put there.
class ChapterNodes {
public:
    void add(std::optional<double> time, std::optional<std::string> title,
             bool timeAsText = false) {
        m_items.push_back({time, std::move(title), timeAsText});
    }
    void addNonMap() { m_items.push_back({std::nullopt, std::nullopt, false, true}); }
    const mpv_node &list() {
        m_maps.assign(m_items.size(), {});
        m_keys.assign(m_items.size(), {});
        m_values.assign(m_items.size(), {});
        m_nodes.assign(m_items.size(), {});
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item &item = m_items[i];
            mpv_node &node = m_nodes[i];
            if (item.nonMap) {
                node.format = MPV_FORMAT_STRING;
                node.u.string = const_cast<char *>("chapter");
                continue;
            }
            int n = 0;
            if (item.time) {
                m_keys[i][n] = const_cast<char *>("time");
                mpv_node &v = m_values[i][n++];
                if (item.timeAsText) {
                    v.format = MPV_FORMAT_STRING;
                    v.u.string = const_cast<char *>("12");
                } else {
                    v.format = MPV_FORMAT_DOUBLE;
                    v.u.double_ = *item.time;
                }
            }
            if (item.title) {
                m_keys[i][n] = const_cast<char *>("title");
                mpv_node &v = m_values[i][n++];
                v.format = MPV_FORMAT_STRING;
                v.u.string = const_cast<char *>(item.title->c_str());
            }
            m_maps[i] = {n, m_values[i].data(), m_keys[i].data()};
            node.format = MPV_FORMAT_NODE_MAP;
            node.u.list = &m_maps[i];
        }
        m_array = {int(m_nodes.size()), m_nodes.data(), nullptr};
        m_list.format = MPV_FORMAT_NODE_ARRAY;
        m_list.u.list = &m_array;
        return m_list;
    }

private:
    struct Item {
        std::optional<double> time;
        std::optional<std::string> title;
        bool timeAsText = false;
        bool nonMap = false;
    };
    std::vector<Item> m_items;
    std::vector<mpv_node_list> m_maps;
    std::vector<std::array<char *, 2>> m_keys;
    std::vector<std::array<mpv_node, 2>> m_values;
    std::vector<mpv_node> m_nodes;
    mpv_node_list m_array{};
    mpv_node m_list{};
};

QString Described(const MediaChapters &chapters) {
    QStringList parts;
    for (const MediaChapter &c : chapters)
        parts << QStringLiteral("%1 %2").arg(double(c.start) / 1e7).arg(c.title);
    return parts.join(u'|');
}

TEST(ChapterList, WhatAFileCanPutThereIsHeldToTheMedia) {
    ChapterNodes nodes;
    nodes.add(30.0, "Третья");
    nodes.add(-0.5, "До начала");  // starts with the media
    nodes.add(15.0, std::nullopt); // no title
    nodes.add(std::numeric_limits<double>::quiet_NaN(), "не число");
    nodes.add(std::numeric_limits<double>::infinity(), "бесконечность");
    nodes.add(std::nullopt, "без времени");
    nodes.add(20.0, "время текстом", true);
    nodes.addNonMap();
    nodes.add(60.0, "на конце");
    nodes.add(75.0, "за концом");
    nodes.add(45.0, "(unnamed)"); // mpv's word for a chapter without a name
    nodes.add(45.0, "вместе с той");
    EXPECT_EQ(Described(MpvEngineInternal::ReadChapterList(nodes.list(), 60.0)),
              QStringLiteral("0 До начала|15 |30 Третья|45 |45 вместе с той"));
    EXPECT_TRUE(MpvEngineInternal::ReadChapterList(nodes.list(), 0).isEmpty()) << "no length";
    mpv_node notAList{};
    notAList.format = MPV_FORMAT_FLAG;
    EXPECT_TRUE(MpvEngineInternal::ReadChapterList(notAList, 60.0).isEmpty());
}

TEST(ChapterList, CountAndTitlesAreBounded) {
    ChapterNodes nodes;
    const std::string longTitle(100'000, 'a');
    for (int i = 0; i < kMostChapters + 500; ++i)
        nodes.add(double(kMostChapters + 500 - i), i == 0 ? longTitle : std::to_string(i));
    const MediaChapters chapters = MpvEngineInternal::ReadChapterList(nodes.list(), 1e6);
    ASSERT_EQ(chapters.size(), kMostChapters) << "the first ones listed";
    EXPECT_EQ(chapters.last().title.size(), kLongestChapterTitle);
    EXPECT_EQ(chapters.first().title, QString::number(kMostChapters - 1));
    EXPECT_TRUE(std::is_sorted(
        chapters.begin(), chapters.end(),
        [](const MediaChapter &a, const MediaChapter &b) { return a.start < b.start; }));
}

} // namespace
