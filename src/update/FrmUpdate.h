#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class UpdateController;

// The update window the main window's "بروز رساني" opens: checks the maker's
// version file on demand and, when a newer version is out, makes way for the
// download window.
class FrmUpdate : public QDialog
{
    Q_OBJECT
public:
    // exec() gives this when a newer version was found.
    enum { NewerVersion = 2 };

    explicit FrmUpdate(QWidget *parent = nullptr);
    ~FrmUpdate() override;

    // The update button: this window modally, then the download window when
    // a newer version was found.
    static void open(QWidget *owner);

    QLabel *Label1 = nullptr;          // program title and version
    QLabel *SkinLabel1 = nullptr;      // how to update
    QPushButton *Command1 = nullptr;   // checks for a new version
    QPushButton *Command2 = nullptr;   // closes the window (Esc)

    UpdateController *controller() const { return m_controller; }

public slots:
    void done(int result) override;

private:
    void check();
    void resetCaption();

    UpdateController *m_controller = nullptr;
};

// The start-up check: ten seconds after the main window loads, silent unless
// a newer version is out, which makes the notice panel Frame2 appear.
namespace UpdateNotice {

// Puts the notice's labels and its close button into the main window's
// notice panel (once; later calls leave it as it is).
void build(QFrame &notice);
// Builds the notice when needed and shows it.
void show(QFrame &notice);
// Asks the version file in the background; shows the notice when newer.
// Nothing is said when the computer is offline or the file cannot be read.
// The check goes with the panel (and so with its window).
void runStartupCheck(QFrame &notice);

} // namespace UpdateNotice
