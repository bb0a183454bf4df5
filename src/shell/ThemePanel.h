#pragma once

#include "shell/Panel.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The theme panel: a theme chosen by its number (1..48), tried on the main
// window as it is typed or stepped through, with its name beside it.
//
// Its controls are made the first time the settings panel opens.
class ThemePanel : public Panel
{
    Q_OBJECT
public:
    explicit ThemePanel(QWidget *parent);

    // Builds the controls when they are not yet made.
    void ensureBuilt();
    // Shows the panel on the theme in use, its number selected for typing over.
    void open(int current);

    QLineEdit *Txtthema = nullptr;    // theme number 1..48
    QLabel *ThemeNameLabel = nullptr; // "12 — name" of the theme shown
    QPushButton *Comdtnext = nullptr; // next theme
    QPushButton *Comdtback = nullptr; // previous theme
    QPushButton *Command46 = nullptr; // closes the theme panel

signals:
    // A theme number within the range was typed or stepped to.
    void themeChosen(int number);

private:
    void build();
    void numberChanged(const QString &text);
};
