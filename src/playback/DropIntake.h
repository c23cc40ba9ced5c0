#pragma once

#include "playlist/EntryList.h"
#include "playlist/Library.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

// The reading of what a drop brings (folders walked, other players' playlists
// read) on a thread of its own, so the windows answer meanwhile. Drops are
// taken in turn: each one's entries come back in one piece, in the order the
// drop gave them, and the drops in the order they came. A cancel drops the
// one under way and those waiting: nothing of them is added. No entries come
// back while a message box is open (a question about the list, say): they
// come once it is answered.
class DropIntake : public QObject {
    Q_OBJECT
public:
    // Work that takes longer than this shows that it runs.
    static constexpr std::chrono::milliseconds kShowAfter{500};

    explicit DropIntake(QObject *parent = nullptr);
    ~DropIntake() override; // cancels, and waits for the thread

    // A drop's URL list, read on the thread.
    void start(const QList<QUrl> &urls);
    // Entries already known (links dropped as text): they wait their turn.
    void startWith(const QStringList &entries);
    // Cancels the drops taken before `asked`: what the user asked for before
    // a drop began to be read (a key held back during a long command, say)
    // was not meant for it. True when a drop was cancelled.
    bool cancel(
        std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::time_point::max());
    bool busy() const { return m_current != nullptr || !m_waiting.empty(); }

signals:
    // Once the work has taken kShowAfter: true, then the count found so far
    // as it grows; false when it is over (done or cancelled).
    void shownChanged(bool shown);
    void progress(qint64 found);
    // One drop's entries, possibly none; not sent for a cancelled drop. They
    // come packed as the playlist keeps them (packed on the thread, so that
    // taking a million of them is a copy).
    void finished(const EntryList &entries);

private:
    struct Job {
        QList<QUrl> urls;
        EntryList entries;
        IntakeProgress progress;
        std::atomic<bool> done{false};
        std::chrono::steady_clock::time_point taken = std::chrono::steady_clock::now();
        // The depth of event loops the drop came in at (the application's
        // own); a dialog's loop runs one deeper.
        int loopLevel = 0;
    };
    void enqueue(std::shared_ptr<Job> job);
    void next();
    void poll();
    void stopThread();
    void reapRetired();

    std::deque<std::shared_ptr<Job>> m_waiting;
    std::shared_ptr<Job> m_current;
    std::thread m_thread;
    // Threads of cancelled drops, still ending.
    struct Retired {
        std::thread thread;
        std::shared_ptr<Job> job;
    };
    std::vector<Retired> m_retired;
    QTimer m_poll;
    std::chrono::steady_clock::time_point m_since;
    bool m_shown = false;
    qint64 m_lastFound = -1;
};
