#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

// The key filter of every digits-only box: Backspace, Enter and the digits
// pass — "0" to "9" and the Persian and Arabic-Indic digits a Persian
// keyboard types, which the box stores as "0" to "9"; any other typed
// character beeps, is discarded and shows the timed notice
// "شما بايد عدد وارد كنيد". Keys that type nothing (arrows, Tab, Esc,
// shortcuts) are left alone. Pasted or dropped text is held to the same
// rule: digits (blanks around them dropped) are taken, anything else is
// refused with the same beep and notice.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the box; the filter is owned by the box.
    static DigitKeyFilter *install(QWidget *box);

    static QString refusalText();
    // True for a key the filter lets through.
    static bool accepts(int key, const QString &text, Qt::KeyboardModifiers modifiers);

    // Refuses what does not belong in the box: beep and the timed notice.
    void refuse(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

// Limits a box to a number of characters as a reader counts them: unlike
// QLineEdit::setMaxLength, a pasted emoji or any character outside the basic
// plane is kept whole or left out, never cut in half.
void limitLength(QLineEdit *box, int characters);

// The same rule without a limit of its own: the box never keeps half of a
// character that a too-long paste split. Every text box of a window gets it.
void keepCharactersWhole(QLineEdit *box);
