#pragma once

#include "shell/Panel.h"

class DataSource;
class QLabel;
class QLineEdit;
class QPushButton;

// The clinic details panel: the clinic's name, address and contact details
// and its word for the examinee code, bound to the settings record and saved
// through the program's copy of the settings, so reports print them at once.
class ClinicDetailsPanel : public Panel
{
    Q_OBJECT
public:
    explicit ClinicDetailsPanel(QWidget *parent);

    // Binds the boxes to the settings record (once, when the window loads).
    void bind(DataSource &settingsRecord);
    // Shows the panel on the record as saved: edits never saved are dropped.
    void open();

    QLineEdit *Text31 = nullptr;  // Name
    QLineEdit *Text30 = nullptr;  // Adress
    QLineEdit *Text24 = nullptr;  // T1 e-mail
    QLineEdit *Text29 = nullptr;  // T2 Telegram
    QLineEdit *Text2 = nullptr;   // T3 Instagram
    QLineEdit *Text14 = nullptr;  // T4 web site
    QLineEdit *Text27 = nullptr;  // T5 Twitter
    QLineEdit *Text28 = nullptr;  // T6 telephone
    QLineEdit *Text23 = nullptr;  // T11 word for the examinee code
    QLabel *WordLabel = nullptr;      // label beside Text23: the word itself
    QPushButton *Command64 = nullptr; // saves the clinic details
    QPushButton *Command7 = nullptr;  // closes the panel

public slots:
    void save();

signals:
    // The clinic's word for the examinee code changed (live, as it is typed).
    void wordChanged(const QString &word);

private:
    DataSource *m_record = nullptr;
};
