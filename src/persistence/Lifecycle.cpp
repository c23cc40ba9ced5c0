#include "persistence/Lifecycle.h"

#include "persistence/PlaylistFile.h"
#include "persistence/Settings.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"
#include "runtime/DocumentsFolder.h"
#include "runtime/FileTest.h"
#include "runtime/Responsive.h"

QString SettingsPath() {
    return DocumentsFolder::FilePath(Settings::FileName());
}
QString PlaylistPath() {
    return DocumentsFolder::FilePath(PlaylistFile::FileName());
}

namespace {

SettingsValues CurrentValues(const Session &session) {
    SettingsValues v;
    v.formTop = session.main.top();
    v.formLeft = session.main.left();
    v.listTop = session.list.top();
    v.listLeft = session.list.left();
    v.repeat = session.state.repeat();
    v.shuffle = session.state.shuffle();
    v.volume = session.state.volume();
    return v;
}

// The file is read and decoded on a thread of its own while the windows
// stay alive (a million entries take a moment); the list takes it here.
void LoadPlaylist(PlayerState &state, const QString &path) {
    PlaylistFile::DecodedList file =
        Responsive::OffThread([&path] { return PlaylistFile::LoadList(path); });
    state.list.setEntryList(std::move(file.entries), file.encoding);
}

// Saves the whole list when the search box is empty, or when it shows the
// placeholder and the file exists; never while a search is typed.
void ApplySaveRule(const PlayerState &state) {
    const QString path = PlaylistPath();
    const QString &search = state.list.searchText();
    const bool save = (FileExists(path) && search == kSearchPlaceholder) || search.isEmpty();
    if (!save)
        return;
    // Written on a thread of its own while the windows stay alive; nothing
    // changes the list meanwhile, the command being still under way.
    const EntryList &entries = state.list.entries();
    const TextEncoding encoding = state.list.encoding();
    Responsive::OffThread(
        [&path, &entries, encoding] { PlaylistFile::SaveList(path, entries, encoding); });
}

void PlaylistWindowSettingsWrite(const Session &session) {
    const PlayerState &state = session.state;
    Settings::WritePlaylistWindow(SettingsPath(), session.list.top(), session.list.left(),
                                  state.repeat(), state.shuffle(), state.iiCheck.savedIndex());
}

} // namespace

bool RestoreSequence(const Session &session) {
    PlayerState &state = session.state;
    qint32 startIndex = 0;

    // Settings step.
    const QString settings = SettingsPath();
    const bool settingsExisted = Settings::Exists(settings);
    if (settingsExisted) {
        const Settings::ReadResult read = Settings::Read(settings);
        session.main.setTop(read.values.formTop);
        session.main.setLeft(read.values.formLeft);
        session.list.setTop(read.values.listTop);
        session.list.setLeft(read.values.listLeft);
        state.setRepeat(read.values.repeat);
        state.setShuffle(read.values.shuffle);
        state.setVolume(read.values.volume);
        startIndex = read.last;
    } else {
        Settings::WriteFirstRun(settings, CurrentValues(session));
    }

    // Playlist step.
    const QString playlist = PlaylistPath();
    if (FileExists(playlist)) {
        LoadPlaylist(state, playlist);
    } else {
        PlaylistFile::WriteSample(playlist);
        LoadPlaylist(state, playlist);
        state.list.selectRow(0);
        state.iiCheck.setIndex(0);
        state.nextRL.setIndex(0);
        startIndex = 0;
        Settings::WriteLast(settings, state.iiCheck.toInt());
    }

    // Index restore: a stored index past the end names no row.
    if (state.list.count() > 0 && startIndex >= 0) {
        state.iiCheck.setIndex(startIndex);
        state.nextRL.setIndex(startIndex);
        state.list.selectRow(startIndex);
    }

    state.setMainCaption(kIdleCaption);
    return !settingsExisted;
}

void FirstRunPlaceWrite(const Session &session) {
    Settings::WriteMainPlace(SettingsPath(), session.main.top(), session.main.left());
}

void MainWindowSettingsWrite(const Session &session) {
    Settings::WriteMainWindow(SettingsPath(), CurrentValues(session),
                              session.state.nextRL.savedIndex());
}

void PlaylistWindowClose(const Session &session) {
    PlaylistWindowSettingsWrite(session);
    ApplySaveRule(session.state);
    const QString path = PlaylistPath();
    if (!FileExists(path)) {
        PlaylistFile::WriteSample(path);
        LoadPlaylist(session.state, path);
        session.state.list.selectRow(0);
        session.state.iiCheck.setIndex(0);
    }
}

void PlaylistWindowExit(const Session &session) {
    PlaylistWindowSettingsWrite(session);
    ApplySaveRule(session.state);
}
