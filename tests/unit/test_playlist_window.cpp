/*
 * GUI tests for the playlist window (Form2), the link window (Form4) and the information window
 * (Form3), with Form1 as the main window. They run over FakeEngine, FakeDialogs and ScriptedFiles.
 * The fixture writes the list file before CreateForms, so every test starts with four entries.
 * FakeDialogs answers questions from its answers list and records each prompt in shown as "kind:
 * text". The last tests check where the search box draws its text and drive a real QFileDialog.
 */
#include "app/Application.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "support/FakeDialogs.h"
#include "support/FakeEngine.h"
#include "support/FakeFileDialogs.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class PlaylistWindow : public ::testing::Test {
protected:
    FakeDialogs dialogs;
    FakeEngine engine;
    ScriptedFiles files;

    // The file dialogs are hooked and the list file is written before CreateForms, so the forms
    // load these four entries through the scripted files.
    void SetUp() override {
        SetFileDialogs(&files);
        WriteBytes(TestDocuments() + "/Velpa.Player.listbox.ini",
                   "/m/a.mp3\r\n/m/B.MP3\r\n/m/c.wav\r\nhttp://h/d.mp3\r\n");
        CreateForms(&engine);
        ASSERT_TRUE(ShowMainForm());
        Form2->show();
    }
    // The forms are destroyed before the file-dialog hook is cleared, the reverse of SetUp.
    void TearDown() override {
        DestroyForms();
        SetFileDialogs(nullptr);
    }
    // The model is reached through Form2's state, so the tests see the same rows the view shows.
    PlaylistModel &list() { return Form2->state().list; }
    QStringList visible() {
        QStringList out;
        for (int i = 0; i < list().count(); ++i)
            out << list().entry(i);
        return out;
    }
    // Sends a press at the centre of row from, a move with the left button held, and a release at
    // row to, straight to the view's viewport.
    void drag(int from, int to) {
        QWidget *vp = Form2->ListView->viewport();
        const QPoint a = Form2->ListView->visualRect(list().index(from)).center();
        const QPoint b = Form2->ListView->visualRect(list().index(to)).center();
        QMouseEvent press(QEvent::MouseButtonPress, a, vp->mapToGlobal(a), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        QMouseEvent move(QEvent::MouseMove, b, vp->mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, b, vp->mapToGlobal(b), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &release);
    }
};

TEST_F(PlaylistWindow, DeleteAsksAndSetsTheIndex) {
    struct Case {
        bool yes;
        int selected;
        QStringList after;
        const char *iiCheck;
    };
    const QStringList all = list().allEntries();
    // Each row gives the answer to the question, the selected row, the full list expected
    // afterwards, and the expected text of iiCheck.
    const Case cases[] = {
        {false, 1, all, "0"},
        {true, 1, {"/m/a.mp3", "/m/c.wav", "http://h/d.mp3"}, "2"},
        {true, -1, all, "2"}, // nothing selected: nothing deleted, the label still set
    };
    for (const auto &c : cases) {
        list().setEntries(all, TextEncoding::Plain);
        // The list and label are reset each round, so the label text checked comes from this
        // click.
        Form2->state().iiCheck.setIndex(0);
        list().selectRow(c.selected);
        dialogs.answers = {c.yes};
        dialogs.shown.clear();
        Form2->bDel->click();
        // The same confirmation appears in every case, even when no row is selected.
        EXPECT_EQ(dialogs.shown, QStringList{"confirm: Удалить ?"});
        EXPECT_EQ(list().allEntries(), c.after);
        EXPECT_EQ(Form2->iiCheck->text(), c.iiCheck);
    }
    // On an empty list the question still comes; Yes gives "-2".
    list().setEntries({}, TextEncoding::Plain);
    dialogs.answers = {true};
    Form2->bDel->click();
    EXPECT_EQ(Form2->iiCheck->text(), "-2");
}

// With No the four rows stay. With Yes the list empties and the label keeps the "2" it was given.
// A click on the empty list shows no question at all.
TEST_F(PlaylistWindow, ClearAsksOnlyWhenThereIsSomethingToClear) {
    Form2->state().iiCheck.setIndex(2);
    dialogs.answers = {false};
    Form2->bErase->click();
    EXPECT_EQ(list().count(), 4);
    dialogs.answers = {true};
    Form2->bErase->click();
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(Form2->iiCheck->text(), "2");
    dialogs.shown.clear();
    Form2->bErase->click();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(PlaylistWindow, AddFilesAppendsInTheDialogsOrder) {
    list().selectRow(1);
    // The files are appended after the four existing entries in the dialog's order, not sorted,
    // and the selection stays at row 1.
    files.files = {"/x/5.mp3", "/x/1.mp3", "/x/3.mp3"};
    Form2->bApp->click();
    EXPECT_EQ(list().allEntries().mid(4), files.files);
    EXPECT_EQ(list().itemIndex(), 1);
    // An empty result counts as cancelled, so the count stays at seven.
    files.files.clear(); // cancelled
    Form2->bApp->click();
    EXPECT_EQ(list().count(), 7);
}

TEST_F(PlaylistWindow, SearchBoxFilters) {
    // The first click clears the placeholder. Later clicks leave any other text alone. " mp3 " is
    // trimmed before it filters.
    EXPECT_EQ(Form2->SearchBox1->text(), "Поиск ...");
    Form2->SearchBox1Click();
    EXPECT_EQ(Form2->SearchBox1->text(), "");
    Form2->SearchBox1Click(); // a second click leaves the empty box alone
    Form2->SearchBox1->setText(" mp3 ");
    EXPECT_EQ(visible(), QStringList({"/m/a.mp3", "/m/B.MP3", "http://h/d.mp3"}));
    Form2->SearchBox1Click();
    EXPECT_EQ(Form2->SearchBox1->text(), " mp3 ");

    // Escape puts the placeholder back, shows all four rows and clears the selection. The window
    // stays visible because it is not full screen.
    Form2->FormKeyDown(Qt::Key_Escape);
    EXPECT_EQ(Form2->SearchBox1->text(), "Поиск ...");
    EXPECT_EQ(list().count(), 4);
    EXPECT_EQ(list().itemIndex(), -1);
    EXPECT_TRUE(Form2->isVisible()) << "Esc closes the window only in full screen";
}

TEST_F(PlaylistWindow, DragMovesRowsAlsoUnderASearch) {
    // With no filter, a goes to c's place and the selection moves with it to row 2.
    drag(0, 2);
    EXPECT_EQ(list().allEntries(),
              QStringList({"/m/B.MP3", "/m/c.wav", "/m/a.mp3", "http://h/d.mp3"}));
    EXPECT_EQ(list().itemIndex(), 2);

    // With the filter on, visible row 2 (d) takes B's full-list index 0.
    Form2->SearchBox1->setText("mp3"); // rows B, a, d
    drag(2, 0);                        // d takes B's place in the full list
    EXPECT_EQ(list().allEntries(),
              QStringList({"http://h/d.mp3", "/m/B.MP3", "/m/c.wav", "/m/a.mp3"}));
    EXPECT_EQ(list().entry(list().itemIndex()), "http://h/d.mp3");
}

TEST_F(PlaylistWindow, KeysAndTheLinkButton) {
    // F12 on the playlist window hides it, and F12 on the main window shows it again.
    Form2->FormKeyDown(Qt::Key_F12);
    EXPECT_FALSE(Form2->isVisible());
    Form1->FormKeyDown(Qt::Key_F12);
    EXPECT_TRUE(Form2->isVisible());

    Form2->bURL->click();
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form4->windowTitle(), "Добавить ссылку");
    EXPECT_EQ(Form4->Button1->styleLookup(), "addtoolbuttonbordered");
    Form4->Edit1->setText("typed");
    // The main window's link button switches the open link window to open mode without clearing
    // what was typed.
    Form1->bURL->click(); // switches the open window to open mode, text kept
    EXPECT_EQ(Form4->windowTitle(), "Открыть ссылку");
    EXPECT_EQ(Form4->Button1->styleLookup(), "playtoolbuttonbordered");
    EXPECT_EQ(Form4->Edit1->text(), "typed");
    Form4->FormKeyDown(Qt::Key_Escape);
    EXPECT_FALSE(Form4->isVisible());
}

struct LinkCase {
    const char *text;
    bool addMode;
    // Fields: the text typed, whether the window was opened from the playlist, the dialog text
    // expected, and whether the link was added or played.
    const char *message; // "" for none
    bool added;
    bool played;
};

TEST_F(PlaylistWindow, LinkWindowPrefixes) {
    // Only text starting with exactly "http:" is used. In add mode it is appended and in open mode
    // it is played. "https:" gets an error in both modes. Uppercase, a leading space or any other
    // scheme is dropped with no message.
    const LinkCase cases[] = {
        {"http://h/new.mp4", true, "", true, false},
        {"http://h/new.mp4", false, "", false, true},
        {"http:", true, "", true, false},
        {"https://h/x.mp4", true, "error: HTTPS не поддерживается, только HTTP.", false, false},
        {"https://h/x.mp4", false, "error: HTTPS не поддерживается, только HTTP.", false, false},
        {"HTTP://h/x.mp4", true, "", false, false},
        {" http://h/x.mp4", false, "", false, false},
        {"ftp://h/x", false, "", false, false},
        {"http", true, "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The engine's and dialogs' records are cleared each case, so fileName and shown reflect
        // only this click.
        engine.clear();
        dialogs.shown.clear();
        const QStringList before = list().allEntries();
        list().selectRow(1);
        (c.addMode ? Form2->bURL : Form1->bURL)->click();
        Form4->Edit1->setText(c.text);
        Form4->Button1->click();
        // The window closes and the selection stays at row 1 in every case.
        EXPECT_FALSE(Form4->isVisible());
        EXPECT_EQ(dialogs.shown.join("|"), c.message);
        EXPECT_EQ(list().allEntries(), c.added ? before + QStringList{c.text} : before);
        EXPECT_EQ(list().itemIndex(), 1);
        EXPECT_EQ(engine.fileName(), c.played ? QString(c.text) : QString());
    }
    // The main window's title names the last link played.
    EXPECT_EQ(Form1->windowTitle(), "Велпа.Плеер: http://h/new.mp4 (0x0px)");
}

// A paste keeps line breaks in the field; such a link is neither added (it
// would come back as two rows) nor opened, and the window stays to mend it.
TEST_F(PlaylistWindow, APastedLinkWithALineBreakIsRefused) {
    // Three pasted forms: two links joined by LF, a link with a trailing CRLF, and one with a NUL
    // inside.
    const QString pasted[] = {"http://h/a.mp4\nhttp://h/b.mp4", "http://h/a.mp4\r\n",
                              QString("http://h/a") + QChar(0) + "b.mp4"};
    for (const bool addMode : {true, false}) {
        for (const QString &text : pasted) {
            SCOPED_TRACE(text.toStdString());
            dialogs.shown.clear();
            const QStringList before = list().allEntries();
            (addMode ? Form2->bURL : Form1->bURL)->click();
            Form4->Edit1->clear();
            // insert keeps the line break in the field where setText would not, and the ASSERT
            // confirms the field holds the text unchanged.
            Form4->Edit1->insert(text); // what a paste does
            ASSERT_EQ(Form4->Edit1->text(), text);
            Form4->Button1->click();
            // The window stays open, the report shows kLinkNotOneLineText, and neither the list
            // nor the engine changes.
            EXPECT_TRUE(Form4->isVisible());
            EXPECT_EQ(dialogs.shown, QStringList{"report: " + kLinkNotOneLineText});
            EXPECT_EQ(list().allEntries(), before);
            EXPECT_EQ(engine.fileName(), QString());
            // The window is closed so the next round opens it fresh.
            Form4->close();
        }
    }
}

TEST_F(PlaylistWindow, LinkThatFailsToOpenLeavesTheWindowOpen) {
    // The fake engine fails to open this URL with the given error. The error is reported, and the
    // link window stays open.
    engine.media["http://h/404.mp4"].error = "Cannot play \"http://h/404.mp4\". HTTP error 404";
    Form1->bURL->click();
    Form4->Edit1->setText("http://h/404.mp4");
    Form4->Button1->click();
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(dialogs.shown,
              QStringList{"report: Cannot play \"http://h/404.mp4\". HTTP error 404"});
}

TEST_F(PlaylistWindow, InformationWindowRefillsItsLinesAtEveryShowing) {
    // Shown twice. Each time Memo1 must hold exactly three lines, so the second showing refills
    // the text rather than adding to it.
    for (int i = 0; i < 2; ++i) {
        Form1->bInfo->click();
        const QStringList lines = Form3->Memo1->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "");
        EXPECT_TRUE(lines[1].startsWith("  Работает под: ")) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains("-bit Edition"));
        EXPECT_EQ(lines[2], "");
        EXPECT_TRUE(Form3->veksoURL->font().underline());
        Form3->bExit->click();
        EXPECT_FALSE(Form3->isVisible());
    }
    EXPECT_EQ(Form3->Label1->text(), "\"Велпа.Плеер для Windows\" версия продукта 1.0.8.4");
}

} // namespace

namespace {

// The first pixel row inside a box's frame that has pixels unlike the box's
// empty right end: where the drawn text begins.
int FirstInkRow(QWidget &widget) {
    const QImage image = widget.grab().toImage();
    // Columns from 8 up to half the width lie inside the frame and under the text.
    const int left = 8, right = image.width() / 2; // inside the frame, over the text
    // The gray level 10 pixels from the right end at mid height is taken as the empty background.
    const int empty = qGray(image.pixel(image.width() - 10, image.height() / 2));
    // Rows 3 through height-4 are scanned. The first row with any pixel more than 50 gray levels
    // from the background is returned, or -1 if none differs.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = left; x < right; ++x)
            if (std::abs(qGray(image.pixel(x, y)) - empty) > 50)
                return y;
    return -1;
}

// A plain QLineEdit with the same font, palette, size and text draws its text centred. The search
// box's text must start at least two pixel rows higher.
TEST_F(PlaylistWindow, TheSearchTextSitsAtTheTopOfItsBox) {
    // The same box with the line edit's usual, centred text, for comparison.
    QLineEdit centred;
    centred.setFont(Form2->SearchBox1->font());
    centred.setPalette(Form2->SearchBox1->palette());
    centred.setFixedSize(Form2->SearchBox1->size());
    centred.setText(Form2->SearchBox1->text());
    const int top = FirstInkRow(*Form2->SearchBox1);
    const int middle = FirstInkRow(centred);
    ASSERT_GE(top, 0) << "no text drawn";
    ASSERT_GE(middle, 0);
    EXPECT_LE(top + 2, middle) << "the text is not at the top";
}

// The real open dialog, answered as a user would: the files typed into its
// name box and taken, or the dialog cancelled. It is gone when it returns.
TEST(RealFileDialog, GivesTheFilesTakenOrNothingWhenCancelled) {
    // With no hook set, ChooseMediaFiles opens the real QFileDialog.
    SetFileDialogs(nullptr);
    const QString folder = TestDocuments() + "/dialog";
    QDir().mkpath(folder);
    for (const char *name : {"b.mp3", "a.wav", "c.avi"})
        WriteBytes(folder + "/" + name, "");
    QWidget parent;
    struct Case {
        bool take;
        QStringList expected;
    };
    // The files taken come back in the order they were typed in the name box, c.avi before b.mp3.
    // Cancelling gives an empty list.
    const Case cases[] = {
        {true, {folder + "/c.avi", folder + "/b.mp3"}},
        {false, {}},
    };
    for (const Case &c : cases) {
        // A zero timer fires once the dialog's modal loop is running, so the dialog is the active
        // modal widget.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // A failed ASSERT here only returns from the lambda.
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(folder);
            if (!c.take) {
                dialog->reject();
                return;
            }
            // Quoted names in the name box select several files at once.
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText("\"c.avi\" \"b.mp3\"");
            // The cast reaches accept through QDialog. The call is virtual, so the file dialog's
            // own accept runs, as its open button would.
            static_cast<QDialog *>(dialog)->accept(); // as its open button
        });
        EXPECT_EQ(ChooseMediaFiles(&parent), c.expected) << (c.take ? "taken" : "cancelled");
        // No QFileDialog is left under the parent after ChooseMediaFiles returns.
        EXPECT_EQ(parent.findChild<QFileDialog *>(), nullptr);
    }
}

} // namespace
