#pragma once

#include "core/ProfileHandover.h"
#include "reports/ProfilePainter.h"

#include <QPointer>
#include <QWidget>

class DataSource;
class ProfileChartWidget;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ReportViewer;

// The single-parent profile: one parent's seventeen scale bars and total,
// the unanswered count, and the interpretation panel where the clinician
// builds, edits and saves that parent's interpretation.
//
// The window keeps its own copy of what the scoring window handed it (scores,
// flagged items, the examinee's identity), so closing or re-running the
// scoring window never changes what it shows, and its identity record always
// follows the examinee it charts.
class FrmNemudar1 : public QWidget
{
    Q_OBJECT
public:
    explicit FrmNemudar1(QWidget *parent = nullptr);
    ~FrmNemudar1() override;

    // Places the window and connects its data sources. False with *error
    // when a database file cannot be read.
    bool load(QString *error);

    // The open window, or nullptr.
    static FrmNemudar1 *instance();
    // Hands one parent's values to the open window, or to a new one, and
    // shows it modeless. scoringWindow is brought back when it closes.
    // nullptr when a new window could not load (the error was shown).
    static FrmNemudar1 *showProfile(const ParentProfile &profile, QWidget *scoringWindow);

    // Takes the values (the opener's hand-over): title, marker, identity
    // line, and the identity record re-targeted to this examinee.
    void receive(const ParentProfile &profile);
    // Before the panel gives way to another examinee or parent: asks whether
    // to save a text that differs from the one stored, and saves it on Yes.
    void offerToSaveUnsavedText();
    void setScoringWindow(QWidget *window) { m_scoringWindow = window; }

    QString title() const { return m_values.title; }              // Label6
    QString parentMarker() const { return m_profile.father ? QStringLiteral("F") : QStringLiteral("M"); } // LblFM
    QString identityLine() const { return m_identityLine; }       // Txtid
    QString code() const { return m_profile.examinee.code; }
    const SingleProfileValues &values() const { return m_values; }
    const ParentProfile &profile() const { return m_profile; }

    // The parent's saved interpretation (TafF or TafM of the identity record).
    QString savedInterpretation() const;

    // The interpretation panel's operations.
    void showInterpretationPanel();   // ComdTAF
    void hideInterpretationPanel();   // Command2
    void buildNewInterpretation();    // CmdTafneu
    void showSavedInterpretation();   // CmdTafalt
    void saveInterpretation();        // Command3
    // The interpretation a print or an export with it carries: the parent's
    // saved text, read afresh, or, when none is saved, the program's own
    // text built for this print and marked unreviewed. Nothing is stored and
    // the box is left as it is: printing is not saving.
    struct PrintedInterpretation {
        QString text;
        bool unreviewed = false;
    };
    PrintedInterpretation interpretationToPrint();

    // Txt2Taf: WithInterpretation ("2") when the next print carries the
    // interpretation; every print sets it back to WithoutInterpretation ("1").
    ProfileReportData::PrintMode printMode() const { return m_printMode; }
    // What the report shows when printed now.
    // (A settings file that cannot be read is reported over this window.)
    ProfileReportData reportData();
    // Cmdprint, Command1: fill the report and open a viewer on it.
    ReportViewer *printWithoutInterpretation();
    ReportViewer *printWithInterpretation();
    // Cmdword: the chart and the saved interpretation into a new .docx.
    // The path of the document, or an empty text (the reason was shown).
    QString exportToWord();
    // The chart picture the export writes into the program folder.
    static QString pictureFileName() { return QStringLiteral("Velora72-parent.jpg"); }

    // Data sources (owned by the window).
    DataSource *Adodc2 = nullptr;   // the examinee's identity record (TafF, TafM)

    ProfileChartWidget *Chart = nullptr;  // the chart, filling the window

    // Button bar
    QFrame *Frame2 = nullptr;
    QPushButton *Command4 = nullptr;   // close (Esc)
    QPushButton *Command1 = nullptr;   // print with the interpretation
    QPushButton *Cmdprint = nullptr;   // print without the interpretation
    QPushButton *ComdTAF = nullptr;    // show the interpretation panel
    QPushButton *Cmdword = nullptr;    // export to the word processor

    // Interpretation panel, over the chart
    QFrame *FramTaf = nullptr;
    QLabel *LblTaf = nullptr;          // which text the box shows
    QPlainTextEdit *Txttaf1 = nullptr; // the interpretation, editable
    QPushButton *Command3 = nullptr;   // save
    QPushButton *CmdTafalt = nullptr;  // show the saved interpretation
    QPushButton *CmdTafneu = nullptr;  // build a new interpretation
    QPushButton *Command2 = nullptr;   // hide the panel

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildButtonBar();
    void buildInterpretationPanel();
    QString savedField() const;
    // Re-reads the identity record of the charted examinee.
    void refreshIdentity();
    // Txttaf1 with the CRLF line breaks the texts are stored with.
    QString boxText() const;
    void setLabel(const QString &text);

    ParentProfile m_profile;
    SingleProfileValues m_values;
    QString m_identityLine;
    QPointer<QWidget> m_scoringWindow;
    ProfileReportData::PrintMode m_printMode = ProfileReportData::PrintMode::WithoutInterpretation;
    PrintedInterpretation m_printed;   // what a print with the interpretation carries
};
