#pragma once

#include <QString>

class DataSource;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Ties a control to a field of a data source both ways: the control shows
// the current row's value whenever the row changes (its change signals fire,
// as the windows expect), and every change of the control's text — typed or
// set by the program — changes the field. Showing a value never writes it
// back: a value the control cannot show as it is (a stored sex that is not an
// entry of the list) stays in the record untouched.
void bindField(DataSource &source, QLineEdit *box, const QString &field);
void bindField(DataSource &source, QPlainTextEdit *box, const QString &field);
void bindField(DataSource &source, QComboBox *box, const QString &field);
void bindField(DataSource &source, QCheckBox *box, const QString &field); // "1" checked, "0" cleared

// Commits a data source; when the write fails the user is told, in Persian,
// what was not saved and why. What was typed stays on screen to try again.
bool commitOrReport(DataSource &source, QWidget *owner, const QString &what);
// The same message for a write that already failed.
void reportWriteError(const DataSource &source, QWidget *owner, const QString &what);

// Tells the user that the database could not be read, with the cause the
// source gives: a locked or damaged file is never passed off as "no such person".
void reportReadError(const DataSource &source, QWidget *owner);
