#include "ui/FileDialogs.h"

#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playlist/Playable.h"
#include "runtime/Responsive.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <algorithm>
#include <memory>

namespace {

// The masks inside a filter's brackets, separated by ";".
QStringList MasksOf(const QString &filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {QStringLiteral("*")};
    return filter.mid(open + 1, close - open - 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Qt's dialogs split a filter's masks at blanks only; ours are separated by
// ";" as the shown texts say. The dialog is built here so that it shows these
// texts and still filters by every mask of the chosen one.
void SetUpMediaDialog(QFileDialog &dialog, const QStringList &filters = MediaFileFilters()) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    auto apply = [&dialog](const QString &filter) {
        if (auto *model = dialog.findChild<QFileSystemModel *>())
            model->setNameFilters(MasksOf(filter));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
    apply(filters.constFirst());
}

class RealFileDialogs final : public FileDialogs {
public:
    QStringList chooseFiles(QWidget *parent) override {
        auto dialog = std::make_unique<QFileDialog>(parent);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        SetUpMediaDialog(*dialog);
        // The files as the dialog's acceptance found them: asking it again
        // would go over every selected file once more (ten thousand of them
        // take a good tenth of a second).
        QStringList chosen;
        QObject::connect(dialog.get(), &QFileDialog::filesSelected, dialog.get(),
                         [&chosen](const QStringList &files) { chosen = files; });
        const bool accepted = dialog->exec() == QDialog::Accepted;
        // Accepting a big folder's files takes a while, and so does freeing
        // what the dialog knew of that folder: the windows answer the window
        // manager in between and before the files are added.
        Responsive::Command command;
        Responsive::KeepAlive();
        dialog.reset();
        Responsive::KeepAlive();
        return accepted ? chosen : QStringList();
    }
    QString chooseFile(QWidget *parent) override {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFile);
        SetUpMediaDialog(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
    QString chooseSubtitleFile(QWidget *parent) override {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setWindowTitle(QStringLiteral("Загрузить субтитры"));
        SetUpMediaDialog(dialog, SubtitleFileFilters());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }
};

FileDialogs *g_fileDialogs = nullptr;

FileDialogs &Current() {
    static RealFileDialogs real;
    return g_fileDialogs ? *g_fileDialogs : real;
}

} // namespace

QStringList MediaFileFilters() {
    return {
        QStringLiteral("All Files (*.avi;*.wmv;*.mp4;*.m4v;*.mov;*.wma;*.mp3;*.wav)"),
        QStringLiteral("AVI Files (*.avi)"),
        QStringLiteral("Windows Media Video Files (*.wmv)"),
        QStringLiteral("Mpeg4 Files (*.mp4)"),
        QStringLiteral("Mpeg4 Files (*.m4v)"),
        QStringLiteral("QuickTime Files (*.mov)"),
        QStringLiteral("Windows Media Audio Files (*.wma)"),
        QStringLiteral("Mpeg Layer 3 Files (*.mp3)"),
        QStringLiteral("Mpeg Layer 3 Files (*.wav)"),
    };
}

QStringList SubtitleFileFilters() {
    return {
        QStringLiteral("Субтитры (*.srt;*.ass;*.ssa;*.vtt;*.sub)"),
    };
}

void SetFileDialogs(FileDialogs *dialogs) {
    g_fileDialogs = dialogs;
}

// A name with a line break or a NUL is left out: the playlist file could not
// hold it. The user is told, as of a missing file; of many such names the
// first is named, so that a folder of them does not bring a box for each.
namespace {
void ReportLeftOut(const QStringList &chosen) {
    const auto first = std::find_if(chosen.cbegin(), chosen.cend(),
                                    [](const QString &f) { return !FitsOneLine(f); });
    if (first != chosen.cend())
        AppDialogs().information(MissingFileText(*first));
}
} // namespace

QStringList ChooseMediaFiles(QWidget *parent) {
    QStringList files = Current().chooseFiles(parent);
    ReportLeftOut(files);
    files.removeIf([](const QString &f) { return !FitsOneLine(f); });
    return files;
}
QString ChooseMediaFile(QWidget *parent) {
    const QString file = Current().chooseFile(parent);
    ReportLeftOut({file});
    return FitsOneLine(file) ? file : QString();
}
QString ChooseSubtitleFile(QWidget *parent) {
    const QString file = Current().chooseSubtitleFile(parent);
    return FitsOneLine(file) ? file : QString();
}
