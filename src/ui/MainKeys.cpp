#include "ui/MainKeys.h"

#include "engine/MediaEngine.h"
#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/VideoMenuModel.h"
#include "runtime/Responsive.h"
#include "ui/StyledButton.h"
#include "ui/Unit1.h"
#include "ui/VideoArea.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

enum class LetterKey { None, Mute, Slower, Faster, NormalSpeed };

// The key, by what it types in a Latin layout or in the Russian one (Qt
// names a Cyrillic letter by its capital's code).
LetterKey LetterKeyOf(const QKeyEvent &event) {
    if (event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return LetterKey::None;
    switch (event.key()) {
    case Qt::Key_M:
    case 0x042C: // Ь
        return LetterKey::Mute;
    case Qt::Key_BracketLeft:
    case 0x0425: // Х
        return LetterKey::Slower;
    case Qt::Key_BracketRight:
    case 0x042A: // Ъ
        return LetterKey::Faster;
    case Qt::Key_Backspace:
        return LetterKey::NormalSpeed;
    default:
        return LetterKey::None;
    }
}

} // namespace

int VolumePercent(float barValue) {
    return int(std::lround((1.0 - double(barValue)) * 100.0));
}

MainKeys::MainKeys(TForm1 &form, Player &player) : QObject(&form), m_form(form), m_player(player) {
    // Buttons are clicked, so that a disabled one stays inert; a held key
    // repeats only the bars' steps.
    const std::pair<QKeySequence, StyledButton *> clicks[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), form.bOpen},
        {QKeySequence(Qt::CTRL | Qt::Key_U), form.bURL},
        {QKeySequence(Qt::Key_PageUp), form.bPrevious},
        {QKeySequence(Qt::Key_PageDown), form.bNext},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), form.bExit},
    };
    for (const auto &[keys, button] : clicks) {
        auto *shortcut = new QShortcut(keys, &form);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        // The ways to close the program work during a long command too.
        if (button == form.bExit)
            Responsive::LetThrough(shortcut);
    }
    Responsive::LetThrough(form.bExit);
    auto step = [this](Qt::Key key, auto action) {
        connect(new QShortcut(QKeySequence(key), &m_form), &QShortcut::activated, this, action);
    };
    step(Qt::Key_Left, [this] { seekBy(-kSeekStepSeconds); });
    step(Qt::Key_Right, [this] { seekBy(kSeekStepSeconds); });
    step(Qt::Key_Up, [this] { stepVolume(kVolumeStepPercent); });
    step(Qt::Key_Down, [this] { stepVolume(-kVolumeStepPercent); });
    // The chapters, before and after.
    for (const int direction : {-1, 1}) {
        auto *shortcut = new QShortcut(
            QKeySequence(Qt::CTRL | (direction < 0 ? Qt::Key_Left : Qt::Key_Right)), &m_form);
        connect(shortcut, &QShortcut::activated, this,
                [this, direction] { RunHandler([&] { m_player.StepChapter(direction); }); });
    }
    // Back to the start at once, whatever place the entry resumed at.
    step(Qt::Key_Home, [this] { RunHandler([this] { m_player.GoToStart(); }); });
    // The menu on the video, from the keyboard.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto *shortcut = new QShortcut(keys, &form);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this,
                [this] { m_form.videoArea->openMenuByKey(); });
    }
    form.installEventFilter(this);
}

bool MainKeys::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &m_form || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const LetterKey letter = LetterKeyOf(*key);
    // A held key repeats only the speed's steps.
    if (letter == LetterKey::None ||
        (key->isAutoRepeat() && letter != LetterKey::Slower && letter != LetterKey::Faster))
        return letter != LetterKey::None;
    switch (letter) {
    case LetterKey::Mute:
        RunHandler([this] { m_player.ToggleMute(); });
        break;
    case LetterKey::Slower:
        stepSpeed(-1);
        break;
    case LetterKey::Faster:
        stepSpeed(1);
        break;
    case LetterKey::NormalSpeed:
        stepSpeed(0);
        break;
    case LetterKey::None:
        break;
    }
    return true;
}

void MainKeys::stepSpeed(int direction) {
    const MediaEngine &engine = m_player.engine();
    if (!engine.hasMedia())
        return;
    const double now = engine.speed();
    std::optional<double> next = NextSpeedStep(now, direction);
    if (direction == 0 && SpeedText(now) != SpeedText(1.0))
        next = 1.0;
    if (next)
        RunHandler([&] { m_player.SetSpeed(*next); });
}

void MainKeys::seekBy(int seconds) {
    // With nothing loaded there is nothing to seek in; moved anyway, the bar
    // could reach its end and have the end check start the next entry.
    if (!m_player.engine().hasMedia())
        return;
    PositionBar &bar = m_player.state().bar;
    // Media time counts 100 ns units.
    const double target = double(bar.value()) + double(seconds) * 1e7;
    RunHandler([&] { bar.setValue(float(std::clamp(target, 0.0, double(bar.max())))); });
}

void MainKeys::stepVolume(int percent) {
    // The step lands on a whole percent.
    PlayerState &state = m_player.state();
    const int next = std::clamp(VolumePercent(state.volume()) + percent, 0, 100);
    RunHandler([&] {
        state.setVolume(float(1.0 - double(next) / 100.0));
        // At either end the bar stays where it is; a step is still meant to
        // be heard.
        if (m_player.engine().muted())
            m_player.SetMuted(false);
    });
}
