/*
 * Tests whether an entry is a link or an existing regular file, either from a QString or in place
 * from a packed EntryList view. The in-place file test builds the UTF-8 name on the stack. It
 * falls back to the QString overload for entries longer than 1024 units.
 */
#include "playlist/Playable.h"

#include "runtime/TextEncoding.h"

#include <cstring>

bool IsLink(const QString &entry) {
    // Case-sensitive, so "HTTP:x" is not a link.
    return entry.startsWith(QLatin1String("http:"));
}

bool FitsOneLine(QStringView entry) {
    for (const QChar c : entry) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return false;
    }
    return true;
}

bool IsLink(const EntryList::View &entry) {
    const QLatin1StringView link("http:");
    return entry.wide ? entry.utf16().startsWith(link) : entry.latin1().startsWith(link);
}

// The file name's bytes are FileNameBytes', made on the stack: an ASCII
// entry is its own UTF-8, anything else goes through the same encoder.
bool FileExists(const EntryList::View &entry) {
    if (entry.size == 0)
        return false;
    constexpr qsizetype kMaxUnits = 1024;
    // The stack buffer holds 1024 units at up to three UTF-8 bytes each, plus the terminator, so
    // longer names go through a QString copy.
    if (entry.size > kMaxUnits)
        return FileExists(entry.wide ? entry.utf16().toString() : QString(entry.latin1()));
    char name[3 * kMaxUnits + 1];
    if (!entry.wide) {
        const auto *bytes = static_cast<const unsigned char *>(entry.data);
        unsigned char high = 0;
        bool nul = false;
        for (qsizetype i = 0; i < entry.size; ++i) {
            high |= bytes[i];
            nul |= bytes[i] == 0;
        }
        if (nul)
            return false; // the system would test the name cut at the NUL
        // Every byte is below 0x80, which makes it ASCII and already UTF-8, so it is copied as is.
        if (high < 0x80) {
            std::memcpy(name, bytes, size_t(entry.size));
            name[entry.size] = '\0';
            return IsRegularFile(name);
        }
    }
    char16_t units[kMaxUnits];
    QStringView text = entry.utf16();
    if (entry.wide && text.contains(QChar(0)))
        return false;
    if (!entry.wide) {
        const auto *bytes = static_cast<const unsigned char *>(entry.data);
        for (qsizetype i = 0; i < entry.size; ++i)
            units[i] = bytes[i];
        text = QStringView(units, entry.size);
    }
    *WriteUtf8KeepingBytes(name, text) = '\0';
    return IsRegularFile(name);
}
