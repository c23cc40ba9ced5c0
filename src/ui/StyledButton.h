#pragma once

#include <QToolButton>

class QBoxLayout;
class QHBoxLayout;

// A tool-bar button whose look is chosen by a style lookup name: the name
// picks the icon, and some commands keep their state in it.
class StyledButton : public QToolButton {
    Q_OBJECT
public:
    StyledButton(const QString &objectName, const QString &styleLookup, QWidget *parent,
                 QSize size = QSize(46, 46));

    const QString &styleLookup() const { return m_styleLookup; }
    void setStyleLookup(const QString &name);

    // In the main window Space belongs to the window (pause and resume), not
    // to the focused button, which passes it on. Elsewhere Space presses the
    // focused button; Enter presses it everywhere.
    void setSpaceGoesToWindow(bool on) { m_spaceGoesToWindow = on; }

    // The hint, shown as the tooltip.
    QString hint() const { return toolTip(); }
    void setHint(const QString &text) { setToolTip(text); }
    // While the hint is empty, the button's name (its accessible name) shows
    // as its tooltip instead: presentation only, the hint stays empty.
    void setNameTip(bool on) { m_nameTip = on; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_styleLookup;
    bool m_spaceGoesToWindow = false;
    bool m_nameTip = false;
};

// A tool bar 46 pixels high at the bottom of a panel's layout, and the row
// its buttons go into, edge to edge. A screen reader finds its controls in
// it, in the order they lie, spacers left out.
QHBoxLayout *AddToolBar(QWidget *panel, QBoxLayout *panelLayout, QWidget **toolBar);

// A disabled button of the given size that only keeps space in a tool bar:
// decoration, which a screen reader is not told of.
StyledButton *NewSpacerButton(const QString &objectName, QWidget *toolBar, QSize size);

// The "URL" button both tool bars carry: its own gray text, no icon.
StyledButton *NewUrlButton(QWidget *toolBar);
