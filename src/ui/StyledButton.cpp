/*
 * Builds the tool-bar buttons and the bar that holds them. StyledButton is an icon-only,
 * auto-raised tool button whose icon comes from StyleIcon for its lookup name. It adds Enter as a
 * press, can pass Space on to its window, can show its accessible name as a tooltip and draws a
 * focus frame. AddToolBar creates the bar and returns its edge-to-edge row, installing once an
 * accessibility factory for such bars. That factory's interface leaves out buttons marked by
 * NewSpacerButton.
 */
#include "ui/StyledButton.h"

#include "ui/StyleIcons.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

namespace {

// Dynamic property name: NewSpacerButton sets it, and the bar's accessible interface reads it.
const char *const kSpacer = "spacer";

// A distinct type, so that the accessibility factory can tell bars made by AddToolBar from every
// other widget.
class ToolBarWidget : public QWidget {
public:
    using QWidget::QWidget;
};

// The tool bar as a screen reader sees it: its child widgets, as Qt lists
// them, but for the spacers, which are not announced.
class ToolBarAccessible : public QAccessibleWidget {
public:
    explicit ToolBarAccessible(QWidget *bar) : QAccessibleWidget(bar, QAccessible::ToolBar) {}

    int childCount() const override { return int(controls().size()); }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> list = controls();
        if (index < 0 || index >= list.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(controls().indexOf(static_cast<QWidget *>(child->object())));
    }

private:
    // Rebuilt on each call from the bar's direct children, in the order children() gives them.
    // Top-level windows and spacer-marked widgets are skipped, so child and indexOfChild use the
    // same indices.
    QList<QWidget *> controls() const {
        QList<QWidget *> list;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && !w->property(kSpacer).toBool())
                list << w;
        }
        return list;
    }
};

// Any other object gets nullptr, so Qt falls back to its other factories and default interfaces.
QAccessibleInterface *ToolBarAccessibleFactory(const QString &, QObject *object) {
    if (auto *bar = dynamic_cast<ToolBarWidget *>(object))
        return new ToolBarAccessible(bar);
    return nullptr;
}

} // namespace

StyledButton::StyledButton(const QString &objectName, const QString &styleLookup, QWidget *parent,
                           QSize size)
    : QToolButton(parent) {
    setObjectName(objectName);
    setFixedSize(size);
    // The icon is as large as the button, so the glyph's own margins inside its 100-unit box make
    // the padding.
    setIconSize(size);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleLookup(styleLookup);
}

void StyledButton::setStyleLookup(const QString &name) {
    m_styleLookup = name;
    setIcon(StyleIcon(name));
}

bool StyledButton::event(QEvent *event) {
    // Shown only when the name tip is on, no hint is set and an accessible name exists. Returning
    // true keeps the base class from handling the tooltip event as well.
    if (event->type() == QEvent::ToolTip && m_nameTip && toolTip().isEmpty() &&
        !accessibleName().isEmpty()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), accessibleName(), this);
        return true;
    }
    return QToolButton::event(event);
}

void StyledButton::keyPressEvent(QKeyEvent *event) {
    // An ignored Space goes up the parent chain to the window. The matching release is ignored
    // too, so the button never sees half a press.
    if (m_spaceGoesToWindow && event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    // Auto-repeat is skipped so holding Enter clicks once. animateClick shows the pressed look
    // briefly before the click is emitted.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        // Enter presses the button as Space does.
        animateClick();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void StyledButton::keyReleaseEvent(QKeyEvent *event) {
    if (m_spaceGoesToWindow && event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QToolButton::keyReleaseEvent(event);
}

void StyledButton::paintEvent(QPaintEvent *event) {
    // The base paint comes first so the focus frame lies over the icon and the hover shade.
    QToolButton::paintEvent(event);
    if (hasFocus())
        PaintFocusFrame(*this);
}

QHBoxLayout *AddToolBar(QWidget *panel, QBoxLayout *panelLayout, QWidget **toolBar) {
    // The static initialiser runs once per process, so the factory is installed before the first
    // bar is described and never a second time.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ToolBarAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *bar = new ToolBarWidget(panel);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    // The same height as the default 46 x 46 button.
    bar->setFixedHeight(46);
    panelLayout->addWidget(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    *toolBar = bar;
    return row;
}

StyledButton *NewUrlButton(QWidget *toolBar) {
    auto *b = new StyledButton(QStringLiteral("bURL"), QStringLiteral("donetoolbutton"), toolBar);
    b->setText(QStringLiteral("URL"));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

StyledButton *NewSpacerButton(const QString &objectName, QWidget *toolBar, QSize size) {
    auto *b =
        new StyledButton(objectName, QStringLiteral("transparentcirclebuttonstyle"), toolBar, size);
    b->setEnabled(false);
    // The property keeps this button out of the bar's accessible children; being disabled also
    // keeps it out of the tab order and clicks.
    b->setProperty(kSpacer, true);
    return b;
}
