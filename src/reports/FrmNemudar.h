#pragma once

#include "core/ProfileHandover.h"
#include "reports/ProfilePainter.h"

#include <QWidget>

class ProfileChartWidget;
class QFrame;
class QPushButton;
class ReportViewer;

// The father-and-mother profile: both parents' scale scores as pairs of bars
// on one axis, with both unanswered counts. Like the single-parent window it
// keeps its own copy of what it was handed.
class FrmNemudar : public QWidget
{
    Q_OBJECT
public:
    explicit FrmNemudar(QWidget *parent = nullptr);
    ~FrmNemudar() override;

    // Places the window and connects its data source. False with *error
    // when the main database cannot be read.
    bool load(QString *error);

    static FrmNemudar *instance();
    // Hands the values to the open window, or to a new one, and shows it
    // modeless; nullptr when a new window could not load (the error was shown).
    static FrmNemudar *showProfile(const CoupleProfile &profile, QWidget *owner);

    void receive(const CoupleProfile &profile);

    QString title() const { return m_values.title; }          // Label6
    QString identityLine() const { return m_identityLine; }   // Txtid
    const CoupleProfileValues &values() const { return m_values; }
    const CoupleProfile &profile() const { return m_profile; }

    // What the report shows when printed now.
    // (A settings file that cannot be read is reported over this window.)
    ProfileReportData reportData();
    // Cmdprint: fill the report and open a viewer on it.
    ReportViewer *printReport();
    // Cmdword: the chart and the identity line into a new .docx. The path
    // of the document, or an empty text (the reason was shown).
    QString exportToWord();
    static QString pictureFileName() { return QStringLiteral("Velora72.jpg"); }

    ProfileChartWidget *Chart = nullptr;

    // Button bar
    QFrame *Frame2 = nullptr;
    QPushButton *Command4 = nullptr;   // close (Esc)
    QPushButton *Cmdprint = nullptr;   // print the chart
    QPushButton *Cmdword = nullptr;    // export to the word processor

private:
    CoupleProfile m_profile;
    CoupleProfileValues m_values;
    QString m_identityLine;
};
