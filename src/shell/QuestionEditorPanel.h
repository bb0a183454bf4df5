#pragma once

#include "shell/Panel.h"

#include <QMap>

class DataSource;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The question editor: one item statement at a time, chosen by its number,
// written back only by its save button. An edit left unsaved is kept for its
// item and shown again when the clinician comes back to it.
//
// Its controls are made the first time it opens.
class QuestionEditorPanel : public Panel
{
    Q_OBJECT
public:
    explicit QuestionEditorPanel(QWidget *parent);

    // Table QU: made when the main window loads, which opens it with its
    // other sources and then calls sourceOpened().
    DataSource *createSource();
    void sourceOpened();

    // Builds the controls when they are not yet made.
    void ensureBuilt();
    // Shows the panel on item 1.
    void open();
    // True while the panel is open with a statement edited and not saved.
    bool hasUnsavedInput() const;

    QLineEdit *Text18 = nullptr;      // item number 1..72
    QLabel *SkinLabel7 = nullptr;     // label of the item number
    QPushButton *Command13 = nullptr; // next item
    QPushButton *Command18 = nullptr; // previous item
    QPlainTextEdit *Text21 = nullptr; // the item's statement, bound to QUS
    QPushButton *Command16 = nullptr; // saves the shown statement
    QPushButton *Command15 = nullptr; // closes the editor, dropping what was not saved

public slots:
    void save();
    // Closes the editor, dropping every edit that was not saved.
    void cancel();

private:
    void build();
    void bind();
    void setItemNumber(const QString &text);
    void itemNumberChanged(const QString &text);

    DataSource *m_source = nullptr;
    QMap<int, QString> m_pendingStatements; // unsaved edits by item
    int m_shownItem = 0;                    // the item Text21 edits
};
