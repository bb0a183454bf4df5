#pragma once

#include "core/RecycleBin.h"

#include <QDialog>
#include <QVector>

class QLabel;
class QPushButton;
class QTableWidget;

// The recycle bin of the examinee browser: the examinees deleted in the last
// days, each of whom can be put back as he or she was, and the emptying of
// the bin for good.
class RecycleBinWindow : public QDialog
{
    Q_OBJECT
public:
    RecycleBinWindow(const QString &word, QWidget *parent = nullptr);

    // Applies the theme and reads the bin. False with the reason.
    bool load(QString *error);

    QTableWidget *BinGrid = nullptr;   // the binned examinees, the latest deletion first
    QLabel *BinNote = nullptr;         // how long the bin keeps them
    QPushButton *CmdRestore = nullptr; // puts the chosen examinee back
    QPushButton *CmdEmpty = nullptr;   // empties the bin for good, after a question
    QPushButton *CmdClose = nullptr;

signals:
    // Examinees came back: the browser's list shows them again.
    void restored();

private:
    bool reload(QString *error);
    void restoreChosen();
    void emptyAll();
    void reportError(const QString &text);

    QString m_word;
    QVector<RecycleBin::Entry> m_entries;
};
