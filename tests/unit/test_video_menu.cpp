// The menu on the video: its texts, its fixed shape, its checks, what a choice
// asks of the engine and the player, and how the main window opens it.
#include "app/Application.h"
#include "playback/VideoMenuModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/PlayerFixture.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"
#include "ui/VideoArea.h"
#include "ui/VideoMenu.h"
#include "ui/VideoNotice.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

MediaTrack Track(int id, const QString &language, const QString &title, const QString &file = {}) {
    MediaTrack t;
    t.id = id;
    t.language = language;
    t.title = title;
    t.externalFile = file;
    return t;
}

TEST(VideoMenuTexts, TrackReadsAsItsFileNamesIt) {
    const struct {
        MediaTrack track;
        QString label;
    } cases[] = {
        {Track(1, "rus", "Дубляж"), "rus: Дубляж"},
        {Track(2, "eng", ""), "eng"},
        {Track(3, "", "Комментарии"), "Комментарии"},
        {Track(4, "", "", "/home/u/Фильмы/other.srt"), "other.srt"},
        // A subtitle file is named by its file, whatever title mpv gives it.
        {Track(9, "", "srt", "/home/u/beside.srt"), "beside.srt"},
        {Track(10, "eng", "srt", "/home/u/beside.en.srt"), "eng: beside.en.srt"},
        {Track(5, "", ""), "Дорожка 5"},
        {Track(6, " ", "\n"), "Дорожка 6"},
        // A name from a file is hostile: line breaks and controls are blanks.
        {Track(7, "rus", "Две\nстроки\t\x01конец"), "rus: Две строки конец"},
        {Track(8, QString(200, u'я'), ""), QString(59, u'я') + u'…'},
        // Direction controls would show a name reversed or move what follows.
        {Track(11, "", "\u202Eтекст\u202C"), "текст"},
        {Track(12, "\u2066rus\u2069", "A\u200Fb\u061Cc\u200E"), "rus: Abc"},
        // Nothing visible left: no name, so the number.
        {Track(13, "", "\u200B\uFEFF\u2060"), "Дорожка 13"},
        {Track(14, "\u200D\u200C", " \u3164 \u0301"), "Дорожка 14"},
        // The joiners stay: an emoji of several and a Persian word need them.
        {Track(15, "", "👨\u200D👩\u200D👧 семья"), "👨\u200D👩\u200D👧 семья"},
        {Track(16, "fas", "می\u200Cخواهم"), "fas: می\u200Cخواهم"},
        // Sixty characters as a reader counts them stay whole; past that the
        // cut falls between two of them, never inside an emoji.
        {Track(17, "", QString(59, u'я') + "🇷🇺"), QString(59, u'я') + "🇷🇺"},
        {Track(18, "", QString(58, u'я') + "🇷🇺🇷🇺abc"), QString(58, u'я') + "🇷🇺…"},
        {Track(19, "", QString(57, u'я') + "👨\u200D👩\u200D👧xyz"),
         QString(57, u'я') + "👨\u200D👩\u200D👧x…"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrackLabel(c.track), c.label) << c.track.id;
}

TEST(VideoMenuTexts, SpeedsAreWrittenTheRussianWay) {
    QStringList texts;
    for (double s : VideoMenuSpeeds())
        texts << SpeedText(s);
    EXPECT_EQ(texts.join(u' '), QStringLiteral("0,5× 0,75× 1× 1,25× 1,5× 2×"));
}

QAction *Entry(const QMenu *menu, const QString &text) {
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

class VideoMenuTest : public PlayerFixture {
protected:
    VideoMenu menu{player, nullptr};

    void loadFilm() {
        makeList("p");
        engine.tracks[entryName(0, 'p')] = {
            {Track(1, "rus", "Дубляж"), Track(2, "eng", "Original & more")},
            {Track(1, "rus", ""), Track(2, "", "")},
        };
        engine.open(entryName(0, 'p'));
        menu.refresh();
    }
};

TEST_F(VideoMenuTest, WithNothingLoadedEveryEntryIsThereAndDisabled) {
    menu.refresh();
    EXPECT_EQ(MenuLines(&menu).join(u'|'),
              QStringLiteral("Звуковая &дорожка|&Субтитры|С&корость|&Главы|[ ] &Без звука|-|"
                             "[x] &Продолжать с места остановки|&Забыть все места"));
    EXPECT_EQ(MenuLines(menu.audioMenu).join(u'|'), QStringLiteral("нет (off)"));
    EXPECT_EQ(MenuLines(menu.subtitlesMenu).join(u'|'),
              QStringLiteral("&Выключить (off)|нет (off)|-|&Загрузить из файла... (off)"));
    EXPECT_EQ(MenuLines(menu.speedMenu).join(u'|'),
              QStringLiteral("0,5× (off)|0,75× (off)|1× (off)|1,25× (off)|1,5× (off)|2× (off)"));
    EXPECT_EQ(MenuLines(menu.chaptersMenu).join(u'|'), QStringLiteral("нет (off)"));
}

TEST_F(VideoMenuTest, MediaWithoutTracksKeepTheShape) {
    makeList("p");
    engine.open(entryName(0, 'p'));
    menu.refresh();
    EXPECT_EQ(MenuLines(&menu).size(), 8);
    EXPECT_EQ(MenuLines(menu.audioMenu).join(u'|'), QStringLiteral("нет (off)"));
    EXPECT_EQ(MenuLines(menu.subtitlesMenu).join(u'|'),
              QStringLiteral("&Выключить (off)|нет (off)|-|&Загрузить из файла..."));
    EXPECT_EQ(MenuLines(menu.speedMenu).join(u'|'),
              QStringLiteral("[ ] 0,5×|[ ] 0,75×|[x] 1×|[ ] 1,25×|[ ] 1,5×|[ ] 2×"));
}

TEST_F(VideoMenuTest, TracksAreListedWithTheCurrentOneChecked) {
    loadFilm();
    EXPECT_EQ(MenuLines(menu.audioMenu).join(u'|'),
              QStringLiteral("[x] rus: Дубляж|[ ] eng: Original && more"));
    EXPECT_EQ(MenuLines(menu.subtitlesMenu).join(u'|'),
              QStringLiteral("[x] &Выключить|[ ] rus|[ ] Дорожка 2|-|&Загрузить из файла..."));
    // The "&" of a name is no mnemonic: a screen reader hears it once.
    EXPECT_EQ(menu.audioMenu->actions().at(1)->iconText(), QStringLiteral("eng: Original & more"));
}

TEST_F(VideoMenuTest, AChoiceGoesToTheEngineAndShowsOnTheNextOpening) {
    loadFilm();
    engine.calls.clear();
    Entry(menu.audioMenu, "eng: Original && more")->trigger();
    Entry(menu.subtitlesMenu, "Дорожка 2")->trigger();
    Entry(menu.speedMenu, "1,5×")->trigger();
    EXPECT_EQ(engine.calls.join(u'|'), QStringLiteral("aid 2|sid 2|speed 1.5"));
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.audioMenu).join(u'|'),
              QStringLiteral("[ ] rus: Дубляж|[x] eng: Original && more"));
    EXPECT_EQ(MenuLines(menu.subtitlesMenu).first(), QStringLiteral("[ ] &Выключить"));
    EXPECT_TRUE(Entry(menu.subtitlesMenu, "Дорожка 2")->isChecked());
    EXPECT_TRUE(Entry(menu.speedMenu, "1,5×")->isChecked());
    EXPECT_FALSE(Entry(menu.speedMenu, "1×")->isChecked());

    Entry(menu.subtitlesMenu, "&Выключить")->trigger();
    EXPECT_EQ(engine.calls.last(), QStringLiteral("sid 0"));
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.subtitlesMenu).first(), QStringLiteral("[x] &Выключить"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(VideoMenuTest, ASubtitleFileComesThroughTheDialog) {
    loadFilm();
    OneFile files;
    SetFileDialogs(&files);
    const struct {
        QString answer;
        QString call; // empty: the engine is not asked
    } cases[] = {
        {"/films/elsewhere/other.srt", "sub-add /films/elsewhere/other.srt"},
        {"", ""},                      // cancelled
        {"/films/two\nlines.srt", ""}, // no name of one line
        {QString("/films/nul") + QChar(0) + ".srt", ""},
    };
    for (const auto &c : cases) {
        engine.calls.clear();
        files.file = c.answer;
        Entry(menu.subtitlesMenu, "&Загрузить из файла...")->trigger();
        QCoreApplication::processEvents(); // the dialog opens once the menu has closed
        EXPECT_EQ(engine.calls.join(u'|'), c.call) << c.answer.toStdString();
    }
    SetFileDialogs(nullptr);
    menu.refresh();
    EXPECT_TRUE(Entry(menu.subtitlesMenu, "other.srt")->isChecked());
}

// An engine whose subtitle files all fail, as a file that is no subtitles does.
class RefusingEngine : public FakeEngine {
public:
    int addSubtitleFile(const QString &path) override {
        throw AppError(QStringLiteral("Не удалось загрузить субтитры из файла %1.").arg(path));
    }
};

TEST(VideoMenuErrors, AFailedSubtitleFileIsReportedAndNothingElseChanges) {
    PlayerState state;
    RefusingEngine engine;
    FakeDialogs dialogs;
    Player player(state, engine);
    VideoMenu menu(player, nullptr);
    engine.open(QStringLiteral("/films/a.mkv"));
    OneFile files;
    files.file = QStringLiteral("/films/a.srt");
    SetFileDialogs(&files);
    menu.refresh();
    Entry(menu.subtitlesMenu, "&Загрузить из файла...")->trigger();
    QCoreApplication::processEvents();
    SetFileDialogs(nullptr);
    EXPECT_EQ(dialogs.shown.join(u'|'),
              QStringLiteral("report: Не удалось загрузить субтитры из файла /films/a.srt."));
    EXPECT_TRUE(engine.hasMedia());
}

TEST_F(VideoMenuTest, ResumeSwitchAndForgetGoToThePlayer) {
    menu.refresh();
    ASSERT_TRUE(menu.resumeAction->isCheckable());
    EXPECT_EQ(menu.resumeAction->isChecked(), player.resumeEnabled());
    menu.resumeAction->trigger();
    menu.refresh();
    EXPECT_EQ(menu.resumeAction->isChecked(), player.resumeEnabled());
    menu.resumeAction->trigger();
    menu.refresh();
    EXPECT_TRUE(player.resumeEnabled());
    EXPECT_TRUE(menu.resumeAction->isChecked());
    EXPECT_TRUE(menu.forgetAction->isEnabled());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Forgetting every place asks first, in the question box the playlist's
// delete uses; No, the default, keeps them.
TEST_F(VideoMenuTest, ForgettingThePlacesAsksFirst) {
    constexpr MediaTime kPlace = 70 * 10'000'000LL;
    engine.defaultMedia = {600 * 10'000'000LL, {320, 240}, {}};
    makeList("pp");
    auto play = [&](int row) {
        state.list.selectRow(row);
        player.PlaySelectedRow();
    };
    auto forget = [&](bool yes) {
        dialogs.shown.clear();
        dialogs.answers = {yes};
        menu.refresh();
        menu.forgetAction->trigger();
        QCoreApplication::processEvents(); // it asks once the menu has closed
        EXPECT_EQ(dialogs.shown, QStringList{"confirm: Забыть все места?"});
    };
    play(0);
    engine.advanceTo(kPlace);
    play(1); // the first film's place is kept
    forget(false);
    play(0);
    EXPECT_EQ(engine.currentTime(), kPlace) << "No keeps the places";
    play(1);
    forget(true);
    play(0);
    EXPECT_EQ(engine.currentTime(), 0) << "Yes forgets them";
}

// A speed the menu has no step for (set from the desktop's media controls)
// is checked as an entry of its own, in its place among the steps.
TEST_F(VideoMenuTest, ASpeedBetweenTheStepsIsCheckedAsAnEntryOfItsOwn) {
    loadFilm();
    const struct {
        double speed;
        const char *entries;
    } cases[] = {
        {1.37, "[ ] 0,5×|[ ] 0,75×|[ ] 1×|[ ] 1,25×|[x] 1,37×|[ ] 1,5×|[ ] 2×"},
        {0.6, "[ ] 0,5×|[x] 0,6×|[ ] 0,75×|[ ] 1×|[ ] 1,25×|[ ] 1,5×|[ ] 2×"},
        {1.0004, "[ ] 0,5×|[ ] 0,75×|[x] 1×|[ ] 1,25×|[ ] 1,5×|[ ] 2×"}, // reads as 1×
        {2.0, "[ ] 0,5×|[ ] 0,75×|[ ] 1×|[ ] 1,25×|[ ] 1,5×|[x] 2×"},
    };
    for (const auto &c : cases) {
        engine.setSpeed(c.speed);
        menu.refresh();
        EXPECT_EQ(MenuLines(menu.speedMenu).join(u'|'), QString::fromUtf8(c.entries)) << c.speed;
    }
    engine.setSpeed(1.37);
    menu.refresh();
    Entry(menu.speedMenu, "1,37×")->trigger();
    EXPECT_EQ(engine.speed(), 1.37) << "its own entry keeps it";
    Entry(menu.speedMenu, "1,5×")->trigger();
    EXPECT_EQ(engine.speed(), 1.5);
    menu.refresh();
    EXPECT_EQ(MenuLines(menu.speedMenu).size(), 6) << "a step chosen: the extra entry goes";
}

// Each choice, from the menu or from elsewhere (keys, drops, MPRIS), says
// on the line over the video what it chose; what changes nothing says
// nothing.
TEST_F(VideoMenuTest, EachChoiceSaysWhatItChose) {
    loadFilm();
    QStringList notices;
    QObject::connect(&state, &PlayerState::noticeRequested,
                     [&](const QString &text) { notices << text; });
    const struct {
        const char *what;
        std::function<void()> choose;
        QString notice; // empty: none
    } cases[] = {
        {"audio track", [&] { Entry(menu.audioMenu, "eng: Original && more")->trigger(); },
         "Звуковая дорожка: eng: Original & more"},
        {"subtitle track", [&] { Entry(menu.subtitlesMenu, "Дорожка 2")->trigger(); },
         "Субтитры: Дорожка 2"},
        {"subtitles off", [&] { Entry(menu.subtitlesMenu, "&Выключить")->trigger(); },
         "Субтитры: выключены"},
        {"speed", [&] { Entry(menu.speedMenu, "1,5×")->trigger(); }, "Скорость: 1,5×"},
        {"speed past the fastest", [&] { player.SetSpeed(9.0); }, "Скорость: 2×"},
        {"speed between the steps", [&] { player.SetSpeed(1.37); }, "Скорость: 1,37×"},
        {"speed that is no number",
         [&] { player.SetSpeed(std::numeric_limits<double>::quiet_NaN()); }, ""},
        {"a track the film lacks", [&] { player.SetAudioTrack(7); }, ""},
        {"a subtitle file", [&] { player.LoadSubtitleFile("/films/elsewhere/other.srt"); },
         "Субтитры: other.srt"},
        {"speed with nothing loaded",
         [&] {
             engine.clear();
             player.SetSpeed(1.5);
         },
         ""},
    };
    for (const auto &c : cases) {
        notices.clear();
        menu.refresh();
        c.choose();
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice}) << c.what;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// "Без звука" is the engine's switch, with or without media.
TEST_F(VideoMenuTest, MuteIsChecked) {
    for (bool loaded : {false, true}) {
        if (loaded)
            loadFilm();
        menu.refresh();
        ASSERT_TRUE(menu.muteAction->isCheckable());
        EXPECT_TRUE(menu.muteAction->isEnabled());
        EXPECT_FALSE(menu.muteAction->isChecked());
        menu.muteAction->trigger();
        EXPECT_TRUE(engine.muted());
        menu.refresh();
        EXPECT_TRUE(menu.muteAction->isChecked());
        menu.muteAction->trigger();
        EXPECT_FALSE(engine.muted());
    }
}

TEST_F(VideoMenuTest, EveryEntryHasANameAndAKey) {
    loadFilm();
    QList<const QMenu *> menus = {&menu, menu.audioMenu, menu.subtitlesMenu, menu.speedMenu,
                                  menu.chaptersMenu};
    for (const QMenu *m : menus) {
        EXPECT_FALSE(m->accessibleName().isEmpty()) << m->objectName().toStdString();
        for (const QAction *a : m->actions()) {
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->iconText().trimmed().isEmpty());
            }
        }
    }
    // The top level's mnemonics are all different.
    QStringList keys;
    for (const QAction *a : menu.actions())
        if (!a->isSeparator())
            keys << a->text().mid(a->text().indexOf(u'&') + 1, 1).toLower();
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 7);
}

// --- in the main window ----------------------------------------------------

class VideoMenuInWindow : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    void SetUp() override {
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
    }
    void TearDown() override {
        Form1->videoArea->menu()->close();
        DestroyForms();
    }
    static bool contextClick(QWidget *target, QPoint at) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &e);
        return Form1->videoArea->menu()->isVisible();
    }
};

TEST_F(VideoMenuInWindow, OpensFromTheVideoAreaAndTheKeys) {
    EXPECT_TRUE(contextClick(Form1->MediaPlayerControl1, QPoint(10, 10)));
    Form1->videoArea->menu()->close();
    // Not over the position strip nor the tool bar.
    EXPECT_FALSE(contextClick(Form1->Rectangle3, QPoint(5, 5)));
    EXPECT_FALSE(contextClick(Form1->ToolBar1, QPoint(5, 5)));

    // The keys are the main window's own, wherever its focus is.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        int found = 0;
        for (QShortcut *s : Form1->findChildren<QShortcut *>()) {
            if (s->key() == keys && s->context() == Qt::WindowShortcut) {
                ++found;
                emit s->activated();
            }
        }
        EXPECT_EQ(found, 1) << keys.toString().toStdString();
        EXPECT_TRUE(Form1->videoArea->menu()->isVisible()) << keys.toString().toStdString();
        Form1->videoArea->menu()->close();
    }
    // The keyboard's own request (the Menu key where the platform turns it
    // into one) opens it too.
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            Form1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(Form1->cTime, &byKey);
    EXPECT_TRUE(Form1->videoArea->menu()->isVisible());
}

TEST_F(VideoMenuInWindow, TheTickLeavesTheKeyboardWithTheOpenMenu) {
    Form1->bOpen->setFocus(Qt::OtherFocusReason);
    Form1->videoArea->openMenuByKey();
    ASSERT_EQ(QApplication::activePopupWidget(), Form1->videoArea->menu());
    // The tick gives the play button the keys, but not while a menu is
    // open: a screen reader would announce the button over every entry.
    Form1->state().requestPauseFocus();
    EXPECT_EQ(Form1->focusWidget(), Form1->bOpen);
    Form1->videoArea->menu()->close();
    Form1->state().requestPauseFocus();
    EXPECT_EQ(Form1->focusWidget(), Form1->bPause);
}

// The line over the video: a child of the video area for a few seconds, an
// alert to assistive technology; no window, no focus, the caption as it was.
TEST_F(VideoMenuInWindow, TheLineOverTheVideoShowsForAWhileAndTakesNothing) {
    VideoNotice *notice = Form1->videoArea->notice();
    ASSERT_FALSE(notice->isVisible());
    Form1->activateWindow();
    Form1->bPause->setFocus(Qt::OtherFocusReason);
    const QString caption = Form1->windowTitle();
    const auto windows = QApplication::topLevelWidgets().size();

    Form1->state().announce(QStringLiteral("Скорость: 1,5×"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->isWindow());
    EXPECT_EQ(notice->parentWidget(), Form1->Rectangle2);
    EXPECT_TRUE(Form1->Rectangle2->rect().contains(notice->geometry()));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_EQ(Form1->windowTitle(), caption);
    EXPECT_EQ(Form1->focusWidget(), Form1->bPause);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::AlertMessage);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Скорость: 1,5×"));

    // A second line takes the first one's place and its whole time.
    auto *timer = notice->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    Form1->state().announce(QStringLiteral("Субтитры: выключены"));
    EXPECT_EQ(notice->text(), QStringLiteral("Субтитры: выключены"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(VideoMenuInWindow, InFullScreenTheBarsStayWhileTheMenuIsOpen) {
    Form1->FormKeyDown(Qt::Key_F11);
    ASSERT_TRUE(Form1->hide->isActive());
    Form1->videoArea->openMenuByKey();
    ASSERT_TRUE(Form1->videoArea->menu()->isVisible());
    QMetaObject::invokeMethod(Form1->hide, "timeout");
    EXPECT_TRUE(Form1->ToolBar1->isVisible());
    EXPECT_TRUE(Form1->Rectangle3->isVisible());
    Form1->videoArea->menu()->close();
    QMetaObject::invokeMethod(Form1->hide, "timeout");
    EXPECT_FALSE(Form1->ToolBar1->isVisible());
    Form1->FormKeyDown(Qt::Key_F11);
}

} // namespace
