#pragma once

#include "core/Questionnaire.h"
#include "core/ProfileHandover.h"

#include <QString>
#include <QWidget>

#include <array>

class DataSource;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The scoring window: asks for an examinee code, has the scoring run score
// the father's and the mother's answers, reports the unanswered items, shows
// the scale scores and opens the profile charts with them. Scores are shown
// and handed on, never stored.
class FrmkLID : public QWidget
{
    Q_OBJECT
public:
    explicit FrmkLID(QWidget *parent = nullptr);
    ~FrmkLID() override;

    // The load step: theme, data sources, help panel, the word for the code.
    // False with *error when a database file or the theme cannot be read.
    bool load(QString *error);

    // The open scoring window, or nullptr.
    static FrmkLID *instance();
    // Shows the open window or loads a new one (modeless, centred).
    // nullptr when it could not load (the error was shown).
    static FrmkLID *open();

    // The clinic's word for the examinee code, as the main window shows it now.
    QString word() const;

    // Command1: asks for a code and scores that examinee.
    void scoringRun();
    // Scores the examinee of the code (the browser opens a row this way).
    void scoreExaminee(const QString &code);
    // The chart buttons: Command5 (father), Cmdnm (mother), Command6 (both).
    void showFatherChart();
    void showMotherChart();
    void showCoupleChart();

    // The code of the last successful run ("" before the first; Text5) and
    // the examinee's name at its end (Text17).
    QString scoredCode() const { return m_scoredCode; }
    QString scoredName() const { return m_scoredName; }

    // The last run's results per parent, indices 0..17: [0] the unanswered
    // count, [k] the flagged count of scale k (empty when none) ...
    Questionnaire::PerScale TxttsoalatF;
    Questionnaire::PerScale TxttsoalatM;
    // ... and [k] the flagged list of scale k ([0] unused).
    Questionnaire::PerScale TxtsoalatF;
    Questionnaire::PerScale TxtsoalatM;

    // [1..17]: the last run's unanswered items per scale of each parent.
    std::array<int, Questionnaire::ScaleSlots> unansweredInScaleF{};
    std::array<int, Questionnaire::ScaleSlots> unansweredInScaleM{};

    // Data sources (owned by the window).
    DataSource *Adodc5 = nullptr;   // identity record (IDE), shown in Frame5

    // Identity strip
    QFrame *Frame5 = nullptr;
    QLabel *SkinLbl = nullptr;      // the word for the code
    QLineEdit *Text15 = nullptr;    // Code
    QLineEdit *Text3_3 = nullptr;   // FName
    QLineEdit *Text12 = nullptr;    // LName
    QComboBox *Combo2 = nullptr;    // Jens
    QLineEdit *Text6 = nullptr;     // Sen
    QLineEdit *Text11 = nullptr;    // Taahol
    QLineEdit *Text7 = nullptr;     // Tahsil

    // Button row
    QFrame *Frame1 = nullptr;
    QPushButton *Command1 = nullptr;  // score an examinee
    QPushButton *Command6 = nullptr;  // father-and-mother chart
    QPushButton *Command2 = nullptr;  // help
    QPushButton *Command4 = nullptr;  // close (Esc)

    // Score panels: [k] is scale k (index 0 unused); the totals apart.
    QGroupBox *Frame3 = nullptr;      // father
    std::array<QLineEdit *, Questionnaire::ScaleSlots> Texta_q{};    // Texta ... Textq
    QLineEdit *Text = nullptr;                // father's total
    QPushButton *Command5 = nullptr;          // father's chart
    QGroupBox *Frame4 = nullptr;      // mother
    std::array<QLineEdit *, Questionnaire::ScaleSlots> Texta1_q1{};  // Texta1 ... Textq1
    QLineEdit *TextFM = nullptr;              // mother's total
    QPushButton *Cmdnm = nullptr;             // mother's chart
    // [k]: the mark beside scale k's score when the score is incomplete
    // (some of its items unanswered); its tool tip gives how many.
    std::array<QLabel *, Questionnaire::ScaleSlots> incompleteMarkF{};
    std::array<QLabel *, Questionnaire::ScaleSlots> incompleteMarkM{};
    QLabel *incompleteLegend = nullptr; // says what «*» means, shown with any mark

    // Help panel
    QFrame *Frame2 = nullptr;
    QPlainTextEdit *Text21 = nullptr;
    QPushButton *Command7 = nullptr;  // hides the help

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildStrip();
    void buildButtons();
    void buildScorePanel(bool mother);
    void buildIncompleteLegend();
    void buildHelp();
    // True (after the notice) when no run has succeeded yet.
    bool refuseChartBeforeRun();
    ExamineeIdentity examinee() const;
    ParentProfile parentProfile(bool father) const;
    // Writes edits typed into the strip before it moves to another record.
    bool commitStripEdits();
    void showIncompleteMarks();

    QString m_scoredCode;
    QString m_scoredName;
    bool m_closeRefused = false;
};
