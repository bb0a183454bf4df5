#pragma once

#include "shell/Panel.h"

#include <QImage>

class DataSource;
class QCheckBox;
class QLabel;
class QPixmap;
class QPushButton;

// The settings panel: the way into the theme, the clinic details and the
// question editor; the clinic logo and whether reports print it; the
// clinic's backup passphrase. It stands on the theme's highlight colour.
//
// The logo preview and its check box are made with the window (the check box
// is bound to the settings record, which reports read); the buttons are made
// the first time the panel opens.
class SettingsPanel : public Panel
{
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget *parent);

    // Binds the logo check box to the settings record (once, when the window loads).
    void bind(DataSource &settingsRecord);
    // Builds the buttons when they are not yet made.
    void ensureBuilt();
    // Shows the panel, the keyboard on its first button.
    void open();
    // The logo as the preview shows it (stretched to the frame); none clears it.
    void showLogo(const QPixmap &logo);
    // Asks for a picture and saves it as the clinic logo; cancelling the
    // dialog saves the picture chosen earlier in this run, if any.
    void chooseLogo();

    QCheckBox *Check1 = nullptr;      // logo on printed reports
    QLabel *Picture2 = nullptr;       // logo preview
    QPushButton *Command68 = nullptr; // opens the theme panel
    QPushButton *Command67 = nullptr; // opens the clinic details panel
    QPushButton *Cmndedit = nullptr;  // opens the question editor
    QPushButton *Command65 = nullptr; // chooses the clinic logo
    QLabel *Label1 = nullptr;         // explanation under the logo check box
    QPushButton *Command69 = nullptr; // closes the settings panels
    QPushButton *BackupPassphraseButton = nullptr;
    QPushButton *CmdBackup = nullptr;  // backup and restore, back to the program afterwards

signals:
    // The buttons that open or close panels: the main window decides what stands open.
    void themeRequested();
    void detailsRequested();
    void questionsRequested();
    void logoRequested();
    void closeRequested();
    void backupRequested();
    // The logo file was written anew: whatever shows the logo reads it back.
    void logoReplaced();

private:
    void build();
    void logoCheckChanged(bool checked);
    // Sets, changes or removes the clinic's backup passphrase (kept only as a hash).
    void chooseBackupPassphrase();

    DataSource *m_record = nullptr;
    QImage m_chosenLogo; // the picture chosen last in this run
};
