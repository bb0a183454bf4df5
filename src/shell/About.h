#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// "درباره ما": a borderless modal window whose credit lines scroll upwards
// in a cycle, one of them changing colour, while the maker's credit line
// collapses from a spread-out form into plain text.
class About : public QDialog
{
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);

    // The lines of the credit cycle (eight, nine with the maker's telephone),
    // line 1 first; the last is empty.
    static QStringList creditCycle();
    // The maker's credit line as it finally reads, and the spread-out form
    // it starts from: letters apart by blanks, words apart by ".".
    static QString creditLine();
    static QString spreadOut(const QString &line);

    QLabel *Label1 = nullptr;       // scrolling credit lines, Label1 also changes colour
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;       // takes a random colour
    QLabel *Label4 = nullptr;
    QLineEdit *Text1 = nullptr;     // the collapsing credit line
    QPushButton *Command1 = nullptr; // "خروج" (Esc)
    QTimer *Timer1 = nullptr;       // colours
    QTimer *Timer10 = nullptr;      // scrolling
    QTimer *Timer3 = nullptr;       // collapse of the credit line

    // One tick of each animation; the timers call these.
    void scroll();
    void changeColours();
    void collapse();

protected:
    void paintEvent(QPaintEvent *event) override;

private:

    QList<QLabel *> m_lines;
    int m_nextLine = 5;     // 1-based line of the cycle to give out next
    int m_colourStep = 0;
    QString m_search = QStringLiteral(" ");
    QString m_replacement;
};
