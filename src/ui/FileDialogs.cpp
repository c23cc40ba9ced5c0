#include "ui/FileDialogs.h"

#include "persistence/LastFolder.h"
#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playlist/MediaFormats.h"
#include "playlist/Playable.h"
#include "runtime/Responsive.h"

#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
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

// What the dialog's views show of its file system model: folders, and the
// files whose names match one of the chosen filter's masks, in any case. The
// model itself is left without name filters: the dialog asks it for the file
// a typed name names, to enable its Open button, and a model that filters
// the file out would answer that there is none.
class MaskFilter final : public QSortFilterProxyModel {
public:
    explicit MaskFilter(QObject *parent) : QSortFilterProxyModel(parent) {
        // Whether a row shows depends on its name and kind alone, which the
        // model's later updates (sizes, dates, icons) leave as they are:
        // those need no second look at thousands of rows.
        setDynamicSortFilter(false);
    }

    void setMasks(const QStringList &masks) {
        m_masks.clear();
        for (const QString &mask : masks) {
            if (mask == QLatin1String("*")) {
                m_masks.clear();
                break; // every file
            }
            m_masks << QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                          QRegularExpression::CaseInsensitiveOption);
        }
        invalidateFilter();
    }

    // The model's own order (folders first, then names) stays.
    void sort(int column, Qt::SortOrder order) override {
        if (sourceModel())
            sourceModel()->sort(column, order);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
        if (m_masks.isEmpty())
            return true;
        const auto *files = static_cast<const QFileSystemModel *>(sourceModel());
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index))
            return true;
        const QString name = files->fileName(index);
        return std::any_of(m_masks.cbegin(), m_masks.cend(), [&name](const QRegularExpression &m) {
            return m.match(name).hasMatch();
        });
    }

private:
    QList<QRegularExpression> m_masks;
};

// Qt's dialogs split a filter's masks at blanks only; ours are separated by
// ";" as the shown texts say. The dialog is built here so that it shows these
// texts and still filters by every mask of the chosen one. It opens in the
// folder where the user last chose a file.
void SetUpMediaDialog(QFileDialog &dialog, const QStringList &filters = MediaFileFilters()) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *files = dialog.findChild<QFileSystemModel *>();
    auto *shown = new MaskFilter(&dialog);
    dialog.setProxyModel(shown);
    // The name box completes from the file system model itself, as without
    // a proxy: only that model tells the completer when a folder has been
    // read, so that a typed folder's names come up at once.
    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        if (QCompleter *completer = name->completer(); completer && files)
            completer->setModel(files);
    dialog.setNameFilters(filters);
    auto apply = [files, shown](const QString &filter) {
        if (files)
            files->setNameFilters({});
        shown->setMasks(MasksOf(filter));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
    apply(filters.constFirst());
    dialog.setDirectory(LastFolder::Where());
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
        kAllFilesFilter,
    };
}

QStringList SubtitleFileFilters() {
    QStringList masks;
    for (const QString &extension : SubtitleExtensions())
        masks << QStringLiteral("*.") + extension;
    return {QStringLiteral("Субтитры (%1)").arg(masks.join(QLatin1Char(';'))), kAllFilesFilter};
}

void SetFileDialogs(FileDialogs *dialogs) {
    g_fileDialogs = dialogs;
}

// A name with a line break or a NUL is left out: the playlist file could not
// hold it. The user is told, as of a missing file; of many such names the
// first is named, so that a folder of them does not bring a box for each.
// The folder of the (first) file chosen is where the next dialog opens.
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
    if (!files.isEmpty())
        LastFolder::Remember(files.constFirst());
    return files;
}
QString ChooseMediaFile(QWidget *parent) {
    const QString file = Current().chooseFile(parent);
    ReportLeftOut({file});
    if (file.isEmpty() || !FitsOneLine(file))
        return {};
    LastFolder::Remember(file);
    return file;
}
QString ChooseSubtitleFile(QWidget *parent) {
    const QString file = Current().chooseSubtitleFile(parent);
    ReportLeftOut({file});
    if (file.isEmpty() || !FitsOneLine(file))
        return {};
    LastFolder::Remember(file);
    return file;
}
