#pragma once

#include "playback/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>

// Answers message boxes from a script and records what was shown, as
// "kind: text" lines. Installs itself for its lifetime.
class FakeDialogs : public Dialogs {
public:
    FakeDialogs() { SetDialogs(this); }
    ~FakeDialogs() override { SetDialogs(nullptr); }

    std::deque<bool> answers; // confirm() answers in order; No when empty
    QStringList shown;
    // Runs inside confirm() before the answer, as the box's own event loop
    // would run meanwhile.
    std::function<void()> whileAsking;

    void information(const QString &text) override { shown << "information: " + text; }
    bool confirm(const QString &text) override {
        shown << "confirm: " + text;
        if (whileAsking)
            whileAsking();
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void error(const QString &text) override { shown << "error: " + text; }
    void report(const QString &text) override { shown << "report: " + text; }
};
