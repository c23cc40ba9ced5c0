#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>
#include <string>

// Every test runs with a fresh, private HOME (set up by the test main before
// each test), so nothing reaches the real documents folder.
QString TestHome();
QString TestDocuments(); // $HOME/Documents, created

QByteArray ReadBytes(const QString &path);
void WriteBytes(const QString &path, const QByteArray &bytes);

class QMenu;
// One line per entry of a (sub)menu: "text", "[x] text" when checked, "[ ]"
// when checkable, "-" for a separator, "(off)" appended when disabled.
QStringList MenuLines(const QMenu *menu);

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

// For its lifetime, the calling thread no longer has the superuser's licence
// to read, write and search every file and folder (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH leave the effective set), so that tests of unreadable
// and read-only files mean the same as root as they do for a user. The
// capabilities stay permitted and are raised again at the end. A user has
// neither, and then nothing changes. Only this thread is affected: code that
// runs in other threads or in child processes keeps what it had.
class WithoutFileOverrides {
public:
    WithoutFileOverrides();
    ~WithoutFileOverrides();
    WithoutFileOverrides(const WithoutFileOverrides &) = delete;
    WithoutFileOverrides &operator=(const WithoutFileOverrides &) = delete;

    // Empty when the thread now lacks both capabilities; else what went wrong.
    const std::string &failure() const { return m_failure; }

private:
    std::string m_failure;
    unsigned m_dropped = 0; // bits that were effective and now are not
};
