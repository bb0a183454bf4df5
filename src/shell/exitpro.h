#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// The exit confirmation: every way of leaving the program passes through it.
// It asks whether to leave, offers a backup first, and either ends the
// program, hands over to the backup window, or brings the main window back.
class exitpro : public QWidget
{
    Q_OBJECT
public:
    explicit exitpro(QWidget *parent = nullptr);

    // Shows the exit window (one at a time) at its own place.
    static exitpro *open();
    static exitpro *instance();

    // The backup window, which the application provides; it ends the
    // program when it closes. Without it a ticked box just ends the program.
    static std::function<void()> &backupWindow();

    // The button pictures, drawn here: confirm or decline, plain or highlighted.
    static QPixmap picture(bool confirmButton, bool highlighted, const QSize &size);

    // Confirm (k2, «بله») and decline (c2, «خير», Esc).
    void confirm();
    void decline();

    QLabel *Label1 = nullptr;      // the question
    QCheckBox *Check1 = nullptr;   // make a backup before leaving
    QLabel *k1 = nullptr;          // confirm, plain
    QLabel *k2 = nullptr;          // confirm, highlighted
    QLabel *c1 = nullptr;          // decline, plain
    QLabel *c2 = nullptr;          // decline, highlighted
    // The keyboard's and the mouse's way to answer: a clear button over each
    // picture, taking the focus by Tab and pressed by Enter or Space.
    QPushButton *CmdYes = nullptr;
    QPushButton *CmdNo = nullptr;
    QPushButton *Command1 = nullptr; // outside the visible area: confirms
    QTimer *Timer2 = nullptr;      // caption " تهيه نسخه پشتيبان"
    QTimer *Timer3 = nullptr;      // caption "پشتيبان گيري"
    QTimer *tmCaptionAnimate = nullptr; // copies the caption into the check box

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showPlainPictures();
    // The highlighted picture under the pointer, the plain one elsewhere.
    void showPicturesUnderPointer();
    // Every other window is closed the way its own close does it, so what
    // it holds unsaved is committed or reported. False when one stays open.
    bool closeOtherWindows();

    bool m_decided = false;
};
