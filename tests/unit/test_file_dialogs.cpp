// The real file dialogs as a user meets them: their filters, a typed name,
// the folder they open in, and Qt's own texts in Russian.
#include "app/Application.h"
#include "persistence/LastFolder.h"
#include "runtime/StateFolder.h"
#include "support/FakeFileDialogs.h"
#include "support/TestSupport.h"
#include "ui/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Until `done` holds, the events running meanwhile (the bound is generous,
// not a goal).
bool Within(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// `drive` runs on the dialog once it is open, inside its own event loop.
void WhenTheDialogOpens(std::function<void(QFileDialog &)> drive) {
    QTimer::singleShot(0, [drive] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        drive(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// The names the dialog's list shows, folders included.
QStringList Shown(QFileDialog &dialog) {
    auto *view = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    names.sort();
    return names;
}

QPushButton *OpenButton(QFileDialog &dialog) {
    return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
}

void Type(QFileDialog &dialog, const QString &name) {
    dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
}

class RealDialogs : public ::testing::Test {
protected:
    QString folder;
    QWidget parent;

    void SetUp() override {
        SetFileDialogs(nullptr);
        folder = TestHome() + "/Фильмы";
        QDir().mkpath(folder + "/Sub");
        for (const char *name : {"film.MKV", "song.mp3", "notes.txt", "film.srt"})
            WriteBytes(folder + "/" + name, "x");
    }
};

TEST_F(RealDialogs, AfterTheNineFiltersEveryFileAndATypedNameOfAnyFileCanBeOpened) {
    QString chosen;
    WhenTheDialogOpens([&](QFileDialog &dialog) {
        const QStringList filters = dialog.nameFilters();
        ASSERT_EQ(filters.size(), 10);
        EXPECT_EQ(filters.mid(0, 9), MediaFileFilters().mid(0, 9));
        EXPECT_EQ(filters.value(9), "Все файлы (*)");
        EXPECT_EQ(dialog.directory().absolutePath(), TestHome()) << "the first time: home";
        // A folder typed into the name box offers its names as they come in.
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        for (const QChar c : folder + "/so") {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(name, &press);
        }
        QCompleter *completer = name->completer();
        EXPECT_TRUE(Within([&] {
            return completer->popup()->isVisible() &&
                   completer->currentCompletion().endsWith("/song.mp3");
        })) << "no completion for a typed folder";
        completer->popup()->hide();
        dialog.setDirectory(folder);

        // The first filter shows the eight formats only...
        EXPECT_TRUE(Within([&] {
            return Shown(dialog) == QStringList({"Sub", "song.mp3"});
        })) << Shown(dialog).join(", ").toStdString();
        // ...yet a typed name of another existing file enables Open.
        const struct {
            const char *typed;
            bool enabled;
        } names[] = {
            {"film.MKV", true}, {"gone.mkv", false}, {"notes.txt", true}, {"film.MKV", true}};
        for (const auto &n : names) {
            Type(dialog, n.typed);
            EXPECT_TRUE(Within([&] { return OpenButton(dialog)->isEnabled() == n.enabled; }))
                << n.typed << " leaves Open " << (n.enabled ? "greyed" : "enabled");
        }
        // The tenth filter shows every file.
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        types->setCurrentIndex(9);
        emit types->activated(9);
        emit types->textActivated(types->itemText(9));
        EXPECT_TRUE(Within([&] {
            return Shown(dialog) ==
                   QStringList({"Sub", "film.MKV", "film.srt", "notes.txt", "song.mp3"});
        })) << Shown(dialog).join(", ").toStdString();
        OpenButton(dialog)->click();
    });
    chosen = ChooseMediaFile(&parent);
    EXPECT_EQ(chosen, folder + "/film.MKV");

    // The next dialog, of another kind, opens where the file was chosen.
    WhenTheDialogOpens([&](QFileDialog &dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), folder);
        EXPECT_TRUE(Within([&] {
            return Shown(dialog) == QStringList({"Sub", "film.srt"});
        })) << Shown(dialog).join(", ").toStdString();
        Type(dialog, "film.srt");
        EXPECT_TRUE(Within([&] { return OpenButton(dialog)->isEnabled(); }));
        OpenButton(dialog)->click();
    });
    EXPECT_EQ(ChooseSubtitleFile(&parent), folder + "/film.srt");
}

// What the state folder's "last-folder" holds, and where the dialogs open.
TEST_F(RealDialogs, TheLastFolderIsReadWithSuspicion) {
    const QString file = TestHome() + "/.local/state/velpa-player/last-folder";
    const QByteArray kept = QFile::encodeName(folder);
    const struct {
        const char *what;
        QByteArray bytes;
        QString where;
    } cases[] = {
        {"a folder", kept + "\n", folder},
        {"no line end (cut short)", kept, TestHome()},
        {"two lines", kept + "\n" + kept + "\n", TestHome()},
        {"a NUL", kept + QByteArray("\0x\n", 3), TestHome()},
        {"a relative path", "Фильмы\n", TestHome()},
        {"a file, not a folder", kept + "/song.mp3\n", TestHome()},
        {"a folder that is gone", kept + "/gone\n", TestHome()},
        {"too long", QByteArray(LastFolder::kSizeLimit + 1, '/'), TestHome()},
        {"empty", "", TestHome()},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(StateFolder::WriteFile("last-folder", c.bytes));
        EXPECT_EQ(LastFolder::Where(), c.where) << c.what;
    }
    QFile::remove(file);
    EXPECT_EQ(LastFolder::Where(), TestHome()) << "no file";
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_EQ(LastFolder::Where(), TestHome()) << "a folder in its place";
}

// The folder is kept when a file was chosen, whichever dialog chose it, and
// not when the dialog was cancelled.
TEST(LastFolderKept, WhenAFileIsChosenInAnyDialog) {
    const QString a = TestHome() + "/a", b = TestHome() + "/b";
    QDir().mkpath(a);
    QDir().mkpath(b);
    ScriptedFiles files;
    SetFileDialogs(&files);
    QWidget parent;
    const struct {
        std::function<void()> choose;
        QStringList answer;
        QString kept;
    } steps[] = {
        {[&] { ChooseMediaFile(&parent); }, {}, TestHome()},
        {[&] { ChooseMediaFiles(&parent); }, {a + "/1.mp3", b + "/2.mp3"}, a},
        {[&] { ChooseSubtitleFile(&parent); }, {b + "/x.srt"}, b},
        {[&] { ChooseMediaFile(&parent); }, {}, b},
        {[&] { ChooseMediaFile(&parent); }, {a + "/new\nline.mp3"}, b},
        {[&] { ChooseMediaFile(&parent); }, {a + "/3.mkv"}, a},
    };
    for (const auto &s : steps) {
        files.files = s.answer;
        s.choose();
        EXPECT_EQ(LastFolder::Where(), s.kept) << s.answer.join(", ").toStdString();
    }
    SetFileDialogs(nullptr);
}

// Qt's own texts are Russian once its catalogue is installed; the locale,
// which the settings file's numbers follow, is left as it was.
TEST(ToolkitTexts, AreRussianAndTheLocaleStays) {
    const QString locale = QLocale().name();
    const QByteArray lang = qgetenv("LANG");
    QTranslator translator;
    ASSERT_TRUE(InstallToolkitTexts(translator)) << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QLocale().name(), locale);
    EXPECT_EQ(QLocale::system().name(), locale);
    EXPECT_EQ(qgetenv("LANG"), lang);

    QMessageBox box(QMessageBox::Question, "", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.windowTitle(), "Открыть");
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove('&'), "Открыть");
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'), "Отмена");
}

} // namespace
