#include "playback/DropIntake.h"

#include "playback/OpenWith.h"
#include "runtime/Responsive.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <system_error>
#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

namespace {
constexpr std::chrono::milliseconds kPollEvery{25};
}

DropIntake::DropIntake(QObject *parent) : QObject(parent) {
    m_poll.setInterval(kPollEvery);
    connect(&m_poll, &QTimer::timeout, this, &DropIntake::poll);
}

DropIntake::~DropIntake() {
    m_waiting.clear();
    if (m_current)
        m_current->progress.cancel = true;
    stopThread();
    for (Retired &r : m_retired)
        r.thread.join(); // cancelled already
}

void DropIntake::start(const QList<QUrl> &urls) {
    auto job = std::make_shared<Job>();
    job->urls = urls;
    enqueue(std::move(job));
}

void DropIntake::startWith(const QStringList &entries) {
    auto job = std::make_shared<Job>();
    job->entries = EntryList(entries);
    job->done = true;
    enqueue(std::move(job));
}

void DropIntake::enqueue(std::shared_ptr<Job> job) {
    job->loopLevel = QThread::currentThread()->loopLevel();
    const bool idle = !busy();
    m_waiting.push_back(std::move(job));
    if (idle) {
        m_since = std::chrono::steady_clock::now();
        m_lastFound = -1;
        next();
    }
}

bool DropIntake::cancel(std::chrono::steady_clock::time_point asked) {
    auto before = [asked](const std::shared_ptr<Job> &job) { return job->taken < asked; };
    // Drops are taken in turn: those taken before lead the queue.
    const bool current = m_current && before(m_current);
    const auto waiting = std::erase_if(m_waiting, before);
    if (!current && waiting == 0)
        return false;
    if (current) {
        // The walk and the read look at the flag often, but a decode is not
        // cut short: the thread ends on its own, and is joined once it has.
        m_current->progress.cancel = true;
        if (m_thread.joinable())
            m_retired.push_back({std::move(m_thread), m_current});
        m_current.reset();
    }
    if (m_current)
        return true;
    if (!m_waiting.empty()) {
        m_since = std::chrono::steady_clock::now();
        m_lastFound = -1;
        next();
        return true;
    }
    m_poll.stop();
    if (m_shown) {
        m_shown = false;
        emit shownChanged(false);
    }
    return true;
}

void DropIntake::stopThread() {
    if (m_thread.joinable())
        m_thread.join();
}

void DropIntake::next() {
    if (m_waiting.empty())
        return;
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();
    if (!m_current->done) {
        std::shared_ptr<Job> job = m_current;
        // The thread ends before this object does (the destructor waits for
        // it), so it may post the wake-up to it.
        auto work = [this, job] {
            job->entries = EntryList(DroppedPlaylistEntries(job->urls, &job->progress));
            job->done.store(true, std::memory_order_release);
            QMetaObject::invokeMethod(this, &DropIntake::poll, Qt::QueuedConnection);
        };
        try {
            m_thread = std::thread([work] {
#ifdef Q_OS_LINUX
                // Named, so that `ps -L` and the tests tell it from the others.
                pthread_setname_np(pthread_self(), "velpa-drop");
#endif
                work();
            });
        } catch (const std::system_error &) {
            work(); // no thread to be had: read here
        }
    }
    m_poll.start();
}

void DropIntake::reapRetired() {
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if (it->job->done.load(std::memory_order_acquire)) {
            it->thread.join();
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void DropIntake::poll() {
    reapRetired();
    // Not inside a long command (the rows of the last drop being added, say):
    // the timer comes again once it is over.
    if (Responsive::Running())
        return;
    if (!m_current) {
        m_poll.stop();
        return;
    }
    if (!m_shown && std::chrono::steady_clock::now() - m_since >= kShowAfter) {
        m_shown = true;
        emit shownChanged(true);
    }
    if (m_shown) {
        const qint64 found = m_current->progress.found.load(std::memory_order_relaxed);
        if (found != m_lastFound) {
            m_lastFound = found;
            emit progress(found);
        }
    }
    if (!m_current->done.load(std::memory_order_acquire))
        return;
    // A message box asks about the list, or reports something: the rows come
    // once it is answered, so that a "clear" asked before they came does not
    // take them too. The box's own event loop takes one more turn after the
    // box has gone, before the command that asked has the answer: the rows
    // wait until the loop the drop came in at is back. The timer looks again
    // meanwhile.
    if (QApplication::activeModalWidget() ||
        QThread::currentThread()->loopLevel() > m_current->loopLevel)
        return;
    stopThread();
    const std::shared_ptr<Job> job = std::move(m_current);
    if (m_waiting.empty()) {
        m_poll.stop();
        if (m_shown) {
            m_shown = false;
            emit shownChanged(false);
        }
    } else {
        next();
    }
    // Last: a handler of it may start another drop or cancel.
    emit finished(job->entries);
}
