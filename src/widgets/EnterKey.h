#pragma once

#include <QObject>

// Enter and the keypad's Enter press the focused push button, in every
// window of the program, as Space does: a clinician working by keyboard
// moves to "ذخيره" with Tab and confirms with Enter. With the focus anywhere
// else (a box, an answer, a list) Enter is left to the window, which gives
// it to its default button or to the box itself.
class EnterKey : public QObject
{
    Q_OBJECT
public:
    // Installs the rule on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
