#pragma once

#include <QObject>

class TForm2;

// What the playlist window gives the hand beyond its design: in the list,
// Enter plays the selected row as a double click on it does, and Delete asks
// and deletes as the delete button does; the search box keeps its keys. The
// icon buttons tell their names as tooltips.
class ListKeys : public QObject {
    Q_OBJECT
public:
    explicit ListKeys(TForm2 &form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TForm2 &m_form;
    // Filtered until it goes, which may be while the window is destroyed.
    QObject *m_list;
};
