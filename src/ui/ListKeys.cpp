/*
 * Filters the form's list view, turning an unmodified Enter or Return into the form's double-click
 * handler and Delete into a click on bDel; other keys and events pass on to the list. It also
 * turns on name tips for four buttons. Parented to the form, it goes with it.
 */
#include "ui/ListKeys.h"

#include "playback/Dialogs.h"
#include "playback/PlayerState.h"
#include "ui/StyledButton.h"
#include "ui/Unit2.h"

#include <QKeyEvent>

ListKeys::ListKeys(TForm2 &form) : QObject(&form), m_form(form), m_list(form.ListView) {
    m_list->installEventFilter(this);
    for (StyledButton *b : {form.bApp, form.bDel, form.bErase, form.bExit})
        b->setNameTip(true);
}

bool ListKeys::eventFilter(QObject *watched, QEvent *event) {
    // Returning false leaves the event to the list as usual.
    if (event->type() != QEvent::KeyPress || watched != m_list)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Any of these modifiers leaves the key to the list; the keypad modifier is not among them, so
    // keypad Enter is taken.
    if (key->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a selected row: with none, a double click would leave the
        // player without a current entry, which no key should do.
        if (!key->isAutoRepeat() && m_form.state().list.itemIndex() >= 0)
            RunHandler([this] { m_form.ListBox1DblClick(); });
        // Consumed even when repeated or with no row selected, so the list never sees it.
        return true;
    case Qt::Key_Delete:
        if (!key->isAutoRepeat())
            m_form.bDel->click();
        return true;
    default:
        return false;
    }
}
