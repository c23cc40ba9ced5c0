#pragma once

#include <QStringList>

class QWidget;

// The filter list both open dialogs offer, in order: the media files, then
// every file (kAllFilesFilter).
QStringList MediaFileFilters();
inline const QString kAllFilesFilter = QStringLiteral("Все файлы (*)");

// The seam through which tests answer the file dialogs.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Several files; an empty list when the user cancels.
    virtual QStringList chooseFiles(QWidget *parent) = 0;
    // One file; empty when the user cancels.
    virtual QString chooseFile(QWidget *parent) = 0;
    // One subtitle file (SubtitleFileFilters); empty when the user cancels.
    // Scripted dialogs answer it as chooseFile.
    virtual QString chooseSubtitleFile(QWidget *parent) { return chooseFile(parent); }
};

// The filter list of the subtitle dialog: the subtitle files, then every file.
QStringList SubtitleFileFilters();

// Installs the dialogs in use (not owned); nullptr restores the real ones.
void SetFileDialogs(FileDialogs *dialogs);

// The dialogs' answers, names with a line break or a NUL left out (a single
// one as a cancel): the playlist file could not hold them. The first one left
// out is reported as a missing file is (the subtitle dialog's too). The real
// dialogs open in the folder where a file was last chosen (LastFolder), and a
// chosen file's folder is kept for the next one.
QStringList ChooseMediaFiles(QWidget *parent);
QString ChooseMediaFile(QWidget *parent);
QString ChooseSubtitleFile(QWidget *parent);
