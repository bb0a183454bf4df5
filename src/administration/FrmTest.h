#pragma once

#include "core/AnswerRecords.h"

#include <QDialog>
#include <QString>

class DataSource;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The on-screen test: the examinee reads each of the 72 statements and rates
// it once for the father and once for the mother. Every choice is kept as a
// pending answer over the examinee's father record (psps) and mother record
// (Answer); both are written together (AnswerRecords::commit) at each move
// between items, past the last item, and when the window closes, however it
// closes. Answers stored elsewhere meanwhile (another seat) are shown as
// they arrive; a pending choice of this window stays. An examinee whose
// tablet session is open is not opened here (prepare refuses, naming the
// session); the window's tablet button stores the pending choices and hands
// the examinee over to a session, closing the window.
class FrmTest : public QDialog
{
    Q_OBJECT
public:
    explicit FrmTest(QWidget *parent = nullptr);
    ~FrmTest() override;

    // Connects the data sources and applies the theme. False with *error
    // when a database file cannot be read.
    bool load(QString *error);

    // Positions the window on one examinee: the identity record must exist
    // (otherwise the notice "no such person" is shown and false returned);
    // the father and mother records are created with only their code when
    // missing. Leaves the window in its waiting state.
    bool prepare(const QString &code);

    // The item currently on screen ("" before the start).
    QString currentItem() const { return m_fatherField; }
    // An answer as the window holds it: chosen and pending, else as stored
    // ("" when none).
    QString answer(AnswerRecords::Parent parent, int item) const;
    // The parent's option on screen shows that it replaced a stored answer
    // and is not yet written (cleared by the commit).
    bool isMarkedChanged(AnswerRecords::Parent parent) const;

    // Data sources (owned by the window); the answer records are read and
    // written through AnswerRecords.
    DataSource *Adodc3 = nullptr;   // identity record (IDE), shown in Frame1
    DataSource *Adodc6 = nullptr;   // item statements (QU)

    // Waiting state
    QLabel *SkinLabel3 = nullptr;   // title
    QLabel *SkinLabel4 = nullptr;   // instructions
    QLabel *SkinLabel6 = nullptr;   // scale legend
    QPushButton *Command1 = nullptr; // start
    QPushButton *CmdRemote = nullptr; // the questionnaire on a tablet or phone, once an examinee is open

    // Examinee details strip, bound to the identity record
    QFrame *Frame1 = nullptr;
    QLineEdit *Text1 = nullptr;     // Code (read only)
    QLineEdit *Text2 = nullptr;     // FName
    QLineEdit *Text3 = nullptr;     // LName
    QLineEdit *Text4 = nullptr;     // Jens (read only)
    QLineEdit *Text5 = nullptr;     // Sen: three digits at most
    QLineEdit *Text7 = nullptr;     // Taahol
    QLineEdit *Text8 = nullptr;     // Tahsil
    QLineEdit *Text9 = nullptr;     // Date
    QLineEdit *Text10 = nullptr;    // Time

    // Answering
    QLabel *SkinLbl5 = nullptr;     // the current statement
    QLineEdit *Text6 = nullptr;     // the current item number; every change displays an item
    QLabel *LblProgress = nullptr;  // items answered for both parents: "۳۸ از ۷۲"
    QLabel *SkinLabel2_7 = nullptr; // "پدر" heading
    QLabel *SkinLabel2_8 = nullptr; // "مادر" heading
    QGroupBox *Frame2 = nullptr;    // father's six options, caption = item number
    QGroupBox *Frame3 = nullptr;    // mother's six options, caption = item number
    QRadioButton *Option[7] = {};   // Option1 ... Option6 (index 1..6), father
    QRadioButton *Opt[7] = {};      // Opt1 ... Opt6 (index 1..6), mother
    QPushButton *CmdNext = nullptr; // next item (Enter)
    QPushButton *CmdBack = nullptr; // previous item
    QPushButton *Command5 = nullptr; // save and close (Esc)

public slots:
    // Esc and the title bar's close button save like Command5.
    void reject() override;

protected:
    // The digits 1 to 6 in an answer group.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWaiting();
    void buildDetails();
    void buildAnswering();
    void start();
    void answerRemotely();
    void showItem();
    // The focus on the current item's answers, for the keyboard.
    void focusAnswers();
    // The focus on the mother's answers of the item on screen.
    void focusMotherAnswers();
    // The first item a parent has not answered yet (1 when every item is).
    int firstUnansweredItem() const;
    // Items answered for both parents, pending choices included.
    int answeredForBoth() const;
    void showProgress();
    // Says once, when the last blank is answered, that the test is complete.
    void announceComplete();
    // Marks the item's chosen options that differ from what is stored.
    void showChangeMarks();
    void setGroup(QButtonGroup *group, const QString &holder);
    void moveBy(int step);
    void saveAndExit();
    // Writes both parents' pending answers together; false after telling
    // the user when they could not be written (they stay pending).
    bool commitAnswers();
    bool commitIdentity();
    // Answers of this examinee were stored elsewhere: read them and show
    // them, over this window's own pending choices.
    void showStoredElsewhere();
    // Writes what is pending; when something could not be written the user
    // decides whether the window closes anyway (default: it stays open).
    bool mayClose(bool allSaved);

    QButtonGroup *m_fatherGroup = nullptr;
    QButtonGroup *m_motherGroup = nullptr;
    // The items the two option groups answer: the item on screen.
    QString m_fatherField;
    QString m_motherField;
    bool m_closing = false;
    bool m_writing = false;     // this window's own commit is running
    bool m_storedHere = false;  // this window stored answers (its log row at the close)
    bool m_claimed = false;     // the examinee is marked as open in a test window
    void releaseExaminee();
    QString m_code;             // the examinee
    AnswerRecords::Answers m_stored;          // as read or last written
    AnswerRecords::PendingAnswers m_pending;  // chosen, not yet written
};

// The main window's "اجراي تست": asks for the examinee code and shows the
// test for that examinee, modally over `owner`.
void openTestSession(QWidget &owner);
