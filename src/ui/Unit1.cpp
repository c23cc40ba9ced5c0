// The main window: its controls, their binding to the shared state and the
// handlers of its design. Its frame and full screen are in Unit1Frame.cpp;
// what it has beyond its design lives in files of its own: the command keys
// (MainKeys), the pointer's gestures (MainMouse), the menu on the video and
// the tip over the position bar (VideoArea), drops from the desktop
// (MainDrops). buildControls is the
// window's whole layout in one place, as a form designer keeps it, and the
// handlers sit beside the controls they serve.
#include "ui/Unit1.h"

#include "engine/MediaEngine.h"
#include "persistence/Lifecycle.h"
#include "playback/Dialogs.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/Texts.h"
#include "runtime/Responsive.h"
#include "ui/FileDialogs.h"
#include "ui/MainDrops.h"
#include "ui/MainKeys.h"
#include "ui/MainMouse.h"
#include "ui/StyledButton.h"
#include "ui/TrackBar.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/VideoArea.h"
#include "ui/VideoMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

TForm1 *Form1 = nullptr;

namespace {

QWidget *BlackRectangle(const QString &name, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
    return w;
}

} // namespace

TForm1::TForm1(Player &player) : QWidget(nullptr), m_player(player), m_state(player.state()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(m_state.mainCaption());
    // The minimum client size is the design size; the window manager keeps a
    // border drag from going below it, and a resize by the program is held
    // there too.
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    resize(kMinClientWidth, kMinClientHeight);
    buildControls();
    bindState();
    // They act wherever the focus is in this window, ahead of the focused
    // control.
    keys = new MainKeys(*this, m_player);
    mouse = new MainMouse(*this, m_player);
    drops = new MainDrops(*this, m_player);
}

void TForm1::buildControls() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2); // the bare band around Panel1
    outer->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    outer->addWidget(Panel1);
    // The bare band around the panel is black, so that in full screen the
    // picture has no light rim.
    QPalette band = palette();
    band.setColor(QPalette::Window, Qt::black);
    setPalette(band);
    setAutoFillBackground(true);
    Panel1->setPalette(QApplication::palette());
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);

    Rectangle1 = BlackRectangle(QStringLiteral("Rectangle1"), Panel1);
    panel->addWidget(Rectangle1, 1);
    auto *r1 = new QVBoxLayout(Rectangle1);
    r1->setContentsMargins(0, 0, 0, 0);
    r1->setSpacing(0);

    Rectangle2 = BlackRectangle(QStringLiteral("Rectangle2"), Rectangle1);
    r1->addWidget(Rectangle2, 1);
    auto *r2 = new QVBoxLayout(Rectangle2);
    r2->setContentsMargins(0, 0, 0, 0);
    MediaPlayerControl1 = BlackRectangle(QStringLiteral("MediaPlayerControl1"), Rectangle2);
    r2->addWidget(MediaPlayerControl1);

    Rectangle3 = BlackRectangle(QStringLiteral("Rectangle3"), Rectangle1);
    Rectangle3->setFixedHeight(20);
    r1->addWidget(Rectangle3);
    auto *r3 = new QHBoxLayout(Rectangle3);
    r3->setContentsMargins(0, 0, 0, 0);
    r3->setSpacing(0);
    TrackBar1 = new TrackBar(QStringLiteral("TrackBar"), Rectangle3);
    auto *trackHolder = new QHBoxLayout;
    trackHolder->setContentsMargins(2, 2, 2, 2);
    trackHolder->addWidget(TrackBar1);
    r3->addLayout(trackHolder, 1);
    cTime = new QLabel(kClockZero, Rectangle3);
    cTime->setObjectName(QStringLiteral("cTime"));
    cTime->setFixedSize(50, 20);
    cTime->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont clockFont = cTime->font();
    clockFont.setPixelSize(11); // "00:00:00" fits the label's 50 pixels
    cTime->setFont(clockFont);
    r3->addWidget(cTime);

    auto *bar = AddToolBar(Panel1, panel, &ToolBar1);

    bOpen =
        new StyledButton(QStringLiteral("bOpen"), QStringLiteral("pagecurltoolbutton"), ToolBar1);
    bURL = NewUrlButton(ToolBar1);
    bPause = new StyledButton(QStringLiteral("bPause"), QStringLiteral("playtoolbuttonbordered"),
                              ToolBar1);
    bList = new StyledButton(QStringLiteral("bList"), QStringLiteral("composetoolbuttonbordered"),
                             ToolBar1);
    bList->setFocusPolicy(Qt::NoFocus);
    bPrevious = new StyledButton(QStringLiteral("bPrevious"),
                                 QStringLiteral("rewindtoolbuttonbordered"), ToolBar1);
    bNext = new StyledButton(QStringLiteral("bNext"), QStringLiteral("forwardtoolbuttonbordered"),
                             ToolBar1);
    bExit = new StyledButton(QStringLiteral("bExit"), QStringLiteral("escapetoolbuttonbordered"),
                             ToolBar1);
    bInfo = new StyledButton(QStringLiteral("bInfo"), QStringLiteral("infotoolbuttonbordered"),
                             ToolBar1);
    for (StyledButton *b : {bOpen, bURL, bPause, bList, bPrevious, bNext, bExit, bInfo})
        b->setSpaceGoesToWindow(true);
    VolumeBar = new TrackBar(QStringLiteral("VolumeBar"), ToolBar1);
    VolumeBar->setFixedWidth(195);
    // Turned by half a turn: value 0 lies at the right end, so moving the
    // thumb to the right makes the sound louder.
    VolumeBar->setInvertedAppearance(true);
    VolumeBar->setInvertedControls(true);
    // Unlike the position bar, the volume follows the thumb while it is dragged.
    VolumeBar->setTracking(true);

    // Left group, each followed by its right margin.
    const std::pair<QWidget *, int> left[] = {{bOpen, 5}, {bURL, 0},      {bPause, 5},
                                              {bList, 5}, {bPrevious, 5}, {bNext, 5}};
    for (const auto &[w, margin] : left) {
        bar->addWidget(w);
        if (margin)
            bar->addSpacing(margin);
    }
    bar->addStretch(1);
    // Right group, laid out from the left: VolumeBar, bInfo, bExit.
    bar->addWidget(VolumeBar);
    bar->addWidget(bInfo);
    bar->addSpacing(5);
    bar->addWidget(bExit);
    bar->addSpacing(5);

    // Names a screen reader speaks, after what each control does. The play
    // button's follows its look (bindState).
    const std::pair<QWidget *, const char *> names[] = {
        {TrackBar1, "Позиция"},
        {bOpen, "Открыть файл"},
        {bURL, "Открыть ссылку"},
        {bPause, "Воспроизведение"},
        {bList, "Список воспроизведения"},
        {bPrevious, "Предыдущий"},
        {bNext, "Следующий"},
        {VolumeBar, "Громкость"},
        {bInfo, "Информация"},
        {bExit, "Выход"},
    };
    for (const auto &[w, name] : names)
        w->setAccessibleName(QString::fromUtf8(name));
    TrackBar1->setSpeech({
        [](float value, float) { return double(value) / 1e7; }, // seconds
        [](float value, float max) {
            return ClockText(MediaTime(value)) + QStringLiteral(" из ") + ClockText(MediaTime(max));
        },
    });
    VolumeBar->setSpeech({
        [](float value, float) { return double(VolumePercent(value)); },
        [](float value, float) { return QStringLiteral("%1 %").arg(VolumePercent(value)); },
    });

    // Tab goes through the controls as they lie: the position bar, then the
    // tool bar from the left. bList takes no focus; F12 is its key.
    QWidget *order[] = {TrackBar1, bOpen, bURL, bPause, bPrevious, bNext, VolumeBar, bInfo, bExit};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (QWidget *w : order)
        w->installEventFilter(this);

    nextRL = new QLabel(m_state.nextRL.text(), ToolBar1);
    nextRL->setObjectName(QStringLiteral("nextRL"));
    nextRL->hide();
    fScreen = new QCheckBox(QStringLiteral("fScreen"), ToolBar1);
    fScreen->setObjectName(QStringLiteral("fScreen"));
    fScreen->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(3000);
    hide = new QTimer(this);
    hide->setObjectName(QStringLiteral("hide"));
    hide->setInterval(5000);

    videoArea = new VideoArea(*this, m_player);
}

void TForm1::bindState() {
    connect(&m_state, &PlayerState::mainCaptionChanged, this, &QWidget::setWindowTitle);
    connect(&m_state.nextRL, &IndexLabel::textChanged, nextRL, &QLabel::setText);
    connect(&m_state, &PlayerState::fullScreenChanged, fScreen, &QCheckBox::setChecked);
    connect(&m_state, &PlayerState::clockChanged, cTime, &QLabel::setText);
    connect(&m_state, &PlayerState::nextEnabledChanged, bNext, &QWidget::setEnabled);
    connect(&m_state, &PlayerState::pauseButtonChanged, this, [this] {
        bPause->setStyleLookup(m_state.pauseLook());
        bPause->setHint(m_state.pauseHint());
        bPause->setAccessibleName(m_state.pauseLook() == kPauseLook
                                      ? QStringLiteral("Пауза")
                                      : QStringLiteral("Воспроизведение"));
    });
    connect(&m_state, &PlayerState::mainHeightRequested, this, &TForm1::setFrameHeight);
    connect(&m_state, &PlayerState::pauseFocusRequested, this, &TForm1::keepKeyboardFocus);

    // The bars show the state; a move by the user goes back into it, which
    // runs the bar's change handler.
    auto showPosition = [this] { TrackBar1->display(m_state.bar.max(), m_state.bar.value()); };
    connect(&m_state.bar, &PositionBar::changed, this, showPosition);
    connect(&m_state.bar, &PositionBar::rangeChanged, this, showPosition);
    showPosition();
    connect(TrackBar1, &TrackBar::userChanged, this,
            [this](float v) { RunHandler([&] { m_state.bar.setValue(v); }); });
    connect(&m_state, &PlayerState::chaptersChanged, this, [this] {
        QList<float> marks;
        for (const MediaChapter &c : m_state.chapters())
            marks << float(c.start);
        TrackBar1->setMarks(marks);
    });
    auto showVolume = [this] { VolumeBar->display(1.0f, m_state.volume()); };
    connect(&m_state, &PlayerState::volumeChanged, this, showVolume);
    showVolume();
    connect(VolumeBar, &TrackBar::userChanged, this,
            [this](float v) { RunHandler([&] { m_state.setVolume(v); }); });

    // Timer1 and Timer2 run from the start; Timer2 follows its flag.
    // A message box runs its own event loop. Under it the tick goes on
    // moving the bar and the clock (its focus step waits, see
    // keepKeyboardFocus); the end check waits until the box is answered, so
    // that no command starts while another one is still asking.
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] {
        if (!QApplication::activeModalWidget())
            RunHandler([this] { Timer2Timer(); });
    });
    connect(&m_state, &PlayerState::endCheckEnabledChanged, this, [this](bool on) {
        if (on)
            Timer2->start();
        else
            Timer2->stop();
    });
    Timer1->start();
    Timer2->start();
    // The bars stay while the menu on the video is open.
    connect(hide, &QTimer::timeout, this, [this] {
        if (!videoArea->menu()->isVisible())
            RunHandler([this] { hideTimer(); });
    });
    setMouseTracking(true);
    ToolBar1->installEventFilter(this);

    auto bind = [this](StyledButton *b, void (TForm1::*handler)()) {
        connect(b, &QToolButton::clicked, this,
                [this, handler] { RunHandler([&] { (this->*handler)(); }); });
    };
    bind(bOpen, &TForm1::bOpenClick);
    bind(bURL, &TForm1::bURLClick);
    bind(bPause, &TForm1::bPauseClick);
    bind(bList, &TForm1::bListClick);
    bind(bPrevious, &TForm1::bPreviousClick);
    bind(bNext, &TForm1::bNextClick);
    bind(bInfo, &TForm1::bInfoClick);
    bind(bExit, &TForm1::bExitClick);
}

void TForm1::keepKeyboardFocus() {
    // The tick gives the focus back to the play button, so that a click on a
    // bar leaves the keys where they were; a control reached with Tab keeps
    // it, or the keyboard could never get past the play button.
    // An open menu keeps the keyboard: taking the focus back to the play
    // button would have a screen reader announce it over every entry. A
    // message box keeps it until it is answered.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    QWidget *focus = focusWidget();
    if (focus && focus == m_tabbedTo && focus->isVisible() && focus->isEnabled())
        return;
    bPause->setFocus();
}

void TForm1::setVideoView(QWidget *view) {
    view->setObjectName(QStringLiteral("MediaPlayerControl1"));
    // The layout hands back the item that held the old widget; it is ours.
    delete Rectangle2->layout()->replaceWidget(MediaPlayerControl1, view);
    delete MediaPlayerControl1;
    MediaPlayerControl1 = view;
}

void TForm1::setFrameHeight(int height) {
    // In full screen and in a maximized window the window manager holds the
    // size: a resize there makes it drop that state behind the program's
    // back, and F11, Esc and the double click would then no longer find the
    // window as they left it, nor bring back its place. The window stays as
    // it is.
    if (m_fullScreenSwitch || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The height asked for is the window's, frame included; the minimum
    // client size still holds. A video taller than twice the screen would
    // push the bars off it: the window is held within the work area, as high
    // as it and at its top.
    const int frame = frameGeometry().height() - this->height();
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (height > area.height()) {
            height = area.height();
            if (WindowSystemTellsPositions() && frameGeometry().top() != area.top())
                moveFrame(frameGeometry().left(), area.top());
        }
    }
    const int client = std::max(height - frame, int(kMinClientHeight));
    // The fixed frame after Esc holds against the user, not the program.
    if (m_borderStyle == BorderStyle::Single)
        setFixedSize(width(), client);
    else
        resize(width(), client);
}

void TForm1::bOpenClick() {
    const QString path = ChooseMediaFile(this);
    if (path.isEmpty())
        return;
    m_player.OpenFile(path);
}

void TForm1::bPauseClick() {
    m_player.PlayPauseClick();
}
void TForm1::bNextClick() {
    m_player.Next();
}
void TForm1::bPreviousClick() {
    m_player.Previous();
}
void TForm1::Timer1Timer() {
    m_player.Tick();
}
void TForm1::Timer2Timer() {
    m_player.EndCheck();
}

void TForm1::FormShow() {
    m_settingsCreated = RestoreSequence({m_state, *this, *Form2});
}

void TForm1::showEvent(QShowEvent *event) {
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Told when the window manager has framed and mapped the window.
        windowHandle()->installEventFilter(this);
        // Where the platform knows the frame already, the centre is exact now.
        if (m_centring)
            centreFrame();
        try {
            FormShow();
        } catch (...) {
            m_restoreError = std::current_exception();
        }
        // A kept place where the title bar would lie on no screen (a monitor
        // unplugged since) gives way to the first run's centre.
        if (!m_centring && !TitleBarOnAScreen(*this, pos(), FrameMargins(*this)))
            centreOnWorkArea();
    }
    QWidget::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Never inside a command: the command is cut short where it can be, and
    // the close is carried out as soon as it is over.
    if (Responsive::Running()) {
        event->ignore();
        Responsive::CloseWhenIdle([this] { close(); });
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    if (!RunHandler([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    event->accept();
    emit quitting(started);
    // Closing the main window ends the program, whatever else is open. The
    // other windows go with it without their close handlers: quit() would
    // ask each of them to close first, run the playlist window's saving, and
    // be called off when that fails.
    QCoreApplication::exit(0);
}

bool TForm1::FormClose() {
    // Where the playing entry stands, before the engine goes with the window.
    m_player.LeaveAtExit();
    MainWindowSettingsWrite({m_state, *this, *Form2});
    return true;
}

void TForm1::bExitClick() {
    close();
}

void TForm1::bringToFront() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::bInfoClick() {
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
}

void TForm1::bListClick() {
    if (Form2->isVisible())
        Form2->close();
    else
        Form2->setVisible(true);
}

void TForm1::bURLClick() {
    Form4->Button1->setStyleLookup(QStringLiteral("playtoolbuttonbordered"));
    Form4->Label1->setText(QStringLiteral("Ссылка"));
    Form4->setWindowTitle(QStringLiteral("Открыть ссылку"));
    Form4->showWindow();
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    FormKeyDown(event->key());
    QWidget::keyPressEvent(event);
}

void TForm1::FormKeyDown(int key) {
    if (key == Qt::Key_F11) {
        if (windowStateNormal())
            enterFullScreen();
        else
            leaveFullScreenByF11();
    }
    if (key == Qt::Key_Escape)
        leaveFullScreenByEsc();
    if (key == Qt::Key_F12)
        RunHandler([this] { bListClick(); });
    // Space pauses and resumes, once per press, wherever the focus is in this
    // window: the buttons pass it on instead of clicking, and the volume bar
    // has no handler of its own for it.
    if (key == Qt::Key_Space)
        RunHandler([this] { m_player.TogglePause(); });
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        if (std::exchange(m_centring, false) && frameGeometry().size() != size()) {
            centreFrame();
            // The first run's settings took the place before the frame was
            // known; written once the expose is over.
            if (m_settingsCreated)
                QTimer::singleShot(0, this, [this] {
                    RunHandler([this] { FirstRunPlaceWrite({m_state, *this, *Form2}); });
                });
        }
    }
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
            m_tabbedTo = static_cast<QWidget *>(watched);
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break; // the same control, back from another window or a menu
        default:
            m_tabbedTo = nullptr;
        }
    }
    // A double click on an empty part of the tool bar; its buttons and the
    // volume bar take their own.
    if (watched == ToolBar1 && event->type() == QEvent::MouseButtonDblClick)
        RunHandler([this] { ToolBar1DblClick(); });
    return QWidget::eventFilter(watched, event);
}
