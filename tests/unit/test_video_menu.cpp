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

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QShortcut>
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

// One line per entry of a (sub)menu: "text", "[x] text" when checked, "[ ]"
// when checkable, "-" for a separator, "(off)" appended when disabled.
QStringList Entries(const QMenu *menu) {
    QStringList lines;
    for (const QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            lines << QStringLiteral("-");
            continue;
        }
        QString line = a->text();
        if (a->isCheckable())
            line.prepend(a->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] "));
        if (!a->isEnabled())
            line += QStringLiteral(" (off)");
        lines << line;
    }
    return lines;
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
    EXPECT_EQ(Entries(&menu).join(u'|'),
              QStringLiteral("Звуковая &дорожка|&Субтитры|С&корость|-|"
                             "[x] &Продолжать с места остановки|&Забыть все места"));
    EXPECT_EQ(Entries(menu.audioMenu).join(u'|'), QStringLiteral("нет (off)"));
    EXPECT_EQ(Entries(menu.subtitlesMenu).join(u'|'),
              QStringLiteral("&Выключить (off)|нет (off)|-|&Загрузить из файла... (off)"));
    EXPECT_EQ(Entries(menu.speedMenu).join(u'|'),
              QStringLiteral("0,5× (off)|0,75× (off)|1× (off)|1,25× (off)|1,5× (off)|2× (off)"));
}

TEST_F(VideoMenuTest, MediaWithoutTracksKeepTheShape) {
    makeList("p");
    engine.open(entryName(0, 'p'));
    menu.refresh();
    EXPECT_EQ(Entries(&menu).size(), 6);
    EXPECT_EQ(Entries(menu.audioMenu).join(u'|'), QStringLiteral("нет (off)"));
    EXPECT_EQ(Entries(menu.subtitlesMenu).join(u'|'),
              QStringLiteral("&Выключить (off)|нет (off)|-|&Загрузить из файла..."));
    EXPECT_EQ(Entries(menu.speedMenu).join(u'|'),
              QStringLiteral("[ ] 0,5×|[ ] 0,75×|[x] 1×|[ ] 1,25×|[ ] 1,5×|[ ] 2×"));
}

TEST_F(VideoMenuTest, TracksAreListedWithTheCurrentOneChecked) {
    loadFilm();
    EXPECT_EQ(Entries(menu.audioMenu).join(u'|'),
              QStringLiteral("[x] rus: Дубляж|[ ] eng: Original && more"));
    EXPECT_EQ(Entries(menu.subtitlesMenu).join(u'|'),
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
    EXPECT_EQ(Entries(menu.audioMenu).join(u'|'),
              QStringLiteral("[ ] rus: Дубляж|[x] eng: Original && more"));
    EXPECT_EQ(Entries(menu.subtitlesMenu).first(), QStringLiteral("[ ] &Выключить"));
    EXPECT_TRUE(Entry(menu.subtitlesMenu, "Дорожка 2")->isChecked());
    EXPECT_TRUE(Entry(menu.speedMenu, "1,5×")->isChecked());
    EXPECT_FALSE(Entry(menu.speedMenu, "1×")->isChecked());

    Entry(menu.subtitlesMenu, "&Выключить")->trigger();
    EXPECT_EQ(engine.calls.last(), QStringLiteral("sid 0"));
    menu.refresh();
    EXPECT_EQ(Entries(menu.subtitlesMenu).first(), QStringLiteral("[x] &Выключить"));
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
    menu.forgetAction->trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(VideoMenuTest, EveryEntryHasANameAndAKey) {
    loadFilm();
    QList<const QMenu *> menus = {&menu, menu.audioMenu, menu.subtitlesMenu, menu.speedMenu};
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
    EXPECT_EQ(keys.size(), 5);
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
