#pragma once

#include <QObject>

class QWidget;

// The key filter of every digits-only box: Backspace, Enter and the digits
// "0" to "9" pass; any other typed character beeps, is discarded and shows
// the timed notice "شما بايد عدد وارد كنيد". Keys that type nothing (arrows,
// Tab, Esc, shortcuts) are left alone, and pasted text is not filtered.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on the box; the filter is owned by the box.
    static DigitKeyFilter *install(QWidget *box);

    static QString refusalText();
    // True for a key the filter lets through.
    static bool accepts(int key, const QString &text, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
