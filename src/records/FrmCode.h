#pragma once

#include <QComboBox>
#include <QWidget>

#include <functional>

class ExamineeListModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RecycleBinWindow;

// An editable list box whose entries are read only when its list is opened:
// the list of every first name of a large clinic is not worth reading for a
// user who types the name.
class ListOnDemandBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ListOnDemandBox(QWidget *parent = nullptr);
    std::function<QStringList()> entries;
    void showPopup() override;
};

// The examinee browser: every registered examinee in a grid, narrowed by
// first name, last name or group, and the deletion of one examinee with
// both answer records. It takes the main window's place while it is open.
class FrmCode : public QWidget
{
    Q_OBJECT
public:
    // The clinic's word for the examinee code heads the first column and
    // builds the deletion prompt.
    explicit FrmCode(const QString &word, QWidget *parent = nullptr);

    // Applies the theme and opens the data sources. False with the reason.
    bool load(QString *error);
    // Builds, loads and shows the browser; reports a failed load and gives nullptr.
    static FrmCode *open(const QString &word);
    // Opens the scoring window on an examinee (set by the program, which
    // knows both windows): Enter or a double-click on a row.
    static std::function<void(const QString &code)> &scoringOpener();
    // The tablet session of an examinee, and the sessions panel (set by the
    // program; unset, the buttons do nothing).
    static std::function<void(QWidget *owner, const QString &code)> &tabletOpener();
    static std::function<void()> &tabletPanelOpener();

    QString word() const { return m_word; }

    // Data sources (owned by the window)
    ExamineeListModel *Adodc2 = nullptr; // the list: feeds the grid and the name boxes

    QLabel *GridCaption = nullptr;       // the grid's caption bar "مشخصات آزمودني"
    QTableView *DataGrid1 = nullptr;     // the examinees
    QLabel *Label6 = nullptr;            // " :نام "
    ListOnDemandBox *DataCombo6 = nullptr; // first-name filter
    QLabel *Label1 = nullptr;            // " :نام خانوادگي"
    ListOnDemandBox *DataCombo1 = nullptr; // last-name filter
    QLabel *Label3 = nullptr;            // " :گروه"
    QComboBox *Combo3 = nullptr;         // group filter
    QGroupBox *Frame1 = nullptr;         // deletion panel
    QLabel *SkinLabel1 = nullptr;        // prompt for the code to delete
    QLineEdit *Text5 = nullptr;          // code of the examinee to delete
    QPushButton *Command2 = nullptr;     // deletes the examinee of Text5
    QPushButton *Command6 = nullptr;     // closes the browser (Esc)
    QPushButton *CmdResearch = nullptr;  // exports the examinees the grid shows, with their scores, as CSV
    QPushButton *CmdBin = nullptr;       // opens the recycle bin of deleted examinees
    RecycleBinWindow *Bin = nullptr;     // the recycle bin while it is open
    QPushButton *CmdAuditLog = nullptr;  // opens the log of who did what to whose record
    QPushButton *CmdTablet = nullptr;    // starts a tablet session for the examinee selected in the grid
    QPushButton *CmdTabletSessions = nullptr; // shows the open tablet sessions

protected:
    void closeEvent(QCloseEvent *event) override;
    // Enter on a row of the grid opens it in the scoring window.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One box's criterion; the other boxes are emptied without one of theirs.
    // A name typed in part finds every name containing it; an entry chosen
    // from a list, and a group, select exactly.
    void filterBy(QComboBox *box, const QString &field, const QList<QComboBox *> &emptiedBefore,
                  const QList<QComboBox *> &emptiedAfter, bool containing);
    void openRow(const QModelIndex &index);
    void emptyQuietly(const QList<QComboBox *> &boxes);
    // The grid shows every examinee again.
    void showAll();
    void deleteExaminee();
    void openBin();
    void reportError(const QString &text);

    QString m_word;
    bool m_quiet = false; // boxes emptied by the program apply no filter
};
