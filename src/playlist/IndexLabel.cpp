/*
 * Keeps the label's text, emitting textChanged only when it changes, and reads it as an integer
 * through StrToInt.
 */
#include "playlist/IndexLabel.h"

#include "runtime/ValueText.h"

IndexLabel::IndexLabel(const QString &designText, QObject *parent)
    : QObject(parent), m_design(designText), m_text(designText) {}

void IndexLabel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

qint32 IndexLabel::toInt() const {
    return StrToInt(m_text);
}
