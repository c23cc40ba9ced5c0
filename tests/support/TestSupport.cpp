/*
 * Helpers shared by the tests: paths under the per-test HOME, whole-file reads and writes that
 * fail silently, a text form of a menu for comparisons, and WithoutFileOverrides. For its
 * lifetime, WithoutFileOverrides removes the two permission-override capabilities from the
 * effective set, so file access checks act as for an ordinary user.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

QString TestHome() {
    return QDir::homePath();
}

// Created on each call, so a fresh HOME always has its Documents folder.
QString TestDocuments() {
    const QString docs = TestHome() + QStringLiteral("/Documents");
    QDir().mkpath(docs);
    return docs;
}

// A file that cannot be opened reads as empty, just like an empty file.
QByteArray ReadBytes(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Truncates any existing content; a failed open writes nothing and reports nothing.
void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A checkable, checked, disabled action named Repeat gives "[x] Repeat (off)"; a separator gives
// "-".
QStringList MenuLines(const QMenu *menu) {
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

namespace {

// The raw system calls: glibc has no wrapper for them, and libcap would be one
// more package for two calls.
bool GetCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Capabilities 0 to 31 sit in data[0], so the bit index is the number modulo 32.
constexpr unsigned Bit(int capability) {
    return 1u << (capability % 32);
}

} // namespace

WithoutFileOverrides::WithoutFileOverrides() {
    __user_cap_data_struct data[2] = {};
    if (!GetCapabilities(data)) {
        m_failure = std::string("capget: ") + std::strerror(errno);
        return;
    }
    const unsigned overrides = Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH);
    static_assert(CAP_DAC_OVERRIDE < 32 && CAP_DAC_READ_SEARCH < 32);
    // Only the bits that were effective are kept, so the destructor restores exactly those and
    // nothing more.
    m_dropped = data[0].effective & overrides;
    if (m_dropped != 0) {
        data[0].effective &= ~overrides;
        if (!SetCapabilities(data)) {
            m_failure = std::string("capset: ") + std::strerror(errno);
            m_dropped = 0;
            return;
        }
    }
    // Make sure of it: a check that silently kept its privilege would pass
    // whatever the code under test does.
    if (!GetCapabilities(data) || (data[0].effective & overrides) != 0)
        m_failure = "the file access capabilities are still effective";
}

// A failed capget or capset here is ignored, since a destructor has no way to report it.
WithoutFileOverrides::~WithoutFileOverrides() {
    if (m_dropped == 0)
        return;
    __user_cap_data_struct data[2] = {};
    if (GetCapabilities(data)) {
        data[0].effective |= m_dropped;
        SetCapabilities(data);
    }
}
