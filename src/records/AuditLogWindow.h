#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The log of who did what to whose record, read-only, narrowed by an
// examinee's code and by Persian dates (each end included, either may stay
// empty). Opened from the examinee browser.
class AuditLogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AuditLogWindow(QWidget *parent = nullptr);

    // Applies the theme and shows every row. False with the reason.
    bool load(QString *error);
    // Reads the rows the boxes ask for; a date that is not one is refused
    // aloud and the grid stays as it was.
    bool showRows();

    QLabel *LabelCode = nullptr;
    QLineEdit *TextCode = nullptr;       // the examinee's code; empty: everyone
    QLabel *LabelFrom = nullptr;
    QLineEdit *TextFrom = nullptr;       // first day, Persian ("1405/09/22"); empty: from the start
    QLabel *LabelTo = nullptr;
    QLineEdit *TextTo = nullptr;         // last day, Persian; empty: up to now
    QPushButton *CmdShow = nullptr;      // applies the filter
    QPushButton *CmdClose = nullptr;     // closes the window (Esc)
    QTableWidget *Grid = nullptr;        // the rows, oldest first
};
