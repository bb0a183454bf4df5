#pragma once

#include "shell/Panel.h"

class DataSource;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The registration panel: a new identity record, a proposed examinee code,
// and the save that hands the record to the examinee layer (which checks it
// and stores it with its empty answer record).
//
// Its controls are made the first time it opens: a main window that starts
// fast is a window a clinic waits less for.
class RegistrationPanel : public Panel
{
    Q_OBJECT
public:
    explicit RegistrationPanel(QWidget *parent);

    // Table IDE, whose new record the boxes edit: made when the main window
    // loads, which opens it with its other sources and then calls
    // sourceOpened().
    DataSource *createSource();
    void sourceOpened();

    // The clinic's word for the examinee code, which labels the code box.
    void setWord(const QString &word);
    // Builds the controls when they are not yet made.
    void ensureBuilt();
    // Shows the panel on a new record: nothing chosen, today's date and time,
    // and the next free code proposed.
    void open();
    // True while the panel is open on a new record in which something the
    // program does not fill itself was typed or chosen (the proposed code,
    // the date and the time are the program's).
    bool hasUnsavedInput() const;
    // Drops a new record that was never stored.
    void dropNewRecord();

    QLabel *SkinLbl = nullptr;        // label of the code box: the clinic's word for the code
    QLineEdit *Text11 = nullptr;      // Code (proposed, digits only)
    QLineEdit *Text6 = nullptr;       // FName
    QLineEdit *Text4 = nullptr;       // LName
    QComboBox *Combo2 = nullptr;      // sex list, copied into Text16
    QLineEdit *Text5 = nullptr;       // Sen (two digits at most)
    QComboBox *Combo1 = nullptr;      // marital status list, copied into Text15
    QComboBox *Combo3 = nullptr;      // group list, copied into Text17
    QLineEdit *Text7 = nullptr;       // Tahsil
    QLineEdit *Text8 = nullptr;       // Date (today, Persian)
    QLineEdit *Text9 = nullptr;       // Time (read-only)
    QLineEdit *Text16 = nullptr;      // hidden, bound to Jens
    QLineEdit *Text15 = nullptr;      // hidden, bound to Taahol
    QLineEdit *Text17 = nullptr;      // hidden, bound to Group
    QPushButton *Command8 = nullptr;  // saves the registration
    QPushButton *Command10 = nullptr; // cancels the registration

public slots:
    void save();
    void cancel();

signals:
    // The examinee was stored; the panel has let go of the record.
    void registered();
    // The registration was given up.
    void cancelled();

private:
    void build();
    void bind();
    void proposeCode();
    void copyListsToHiddenBoxes();

    DataSource *m_source = nullptr;
    QString m_word;
};
