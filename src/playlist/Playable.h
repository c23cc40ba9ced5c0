#pragma once

#include "playlist/EntryList.h"
#include "runtime/FileTest.h"

#include <QString>

// An entry is a link when its first five characters are exactly "http:".
bool IsLink(const QString &entry);
// Whether an entry can be a line of the playlist file: no line break (CR or
// LF) and no NUL in it. A name with one would come back from the file as
// other rows, or cut, so the ways in leave such names out.
bool FitsOneLine(QStringView entry);

// The file test comes first, then the link test; nothing is cached, so a file
// created or deleted between two commands is seen at the next one.
inline bool IsPlayable(const QString &entry) {
    return FileExists(entry) || IsLink(entry);
}

// The same tests on an entry in place, as the searches over the list make
// them: one file-system query and no copy of the entry.
bool IsLink(const EntryList::View &entry);
bool FileExists(const EntryList::View &entry);
inline bool IsPlayable(const EntryList::View &entry) {
    return FileExists(entry) || IsLink(entry);
}
