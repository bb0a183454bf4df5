#pragma once

#include "core/AnswerRecords.h"
#include "core/Questionnaire.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class DataSource;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Keying in a paper answer sheet: one digit per item for the father and for
// the mother. A digit is stored the moment it is keyed and the cursor jumps
// to the next item (from the father's 72 to the mother's 1), so a clinician
// types the 144 digits without looking up;
// the records are written after every ten digits, when typing pauses, when
// the window loses the focus, on save, before another examinee is chosen and
// when the window closes.
class Frmpas2 : public QDialog
{
    Q_OBJECT
public:
    static constexpr int Items = Questionnaire::ItemCount;
    enum Parent { Mother = 0, Father = 1 };

    explicit Frmpas2(QWidget *parent = nullptr);
    ~Frmpas2() override;

    // Connects the data sources and applies the theme. False with *error
    // when a database file cannot be read.
    bool load(QString *error);

    // The entry mode: Loading ("3") while an examinee's answers are being
    // loaded into the boxes (nothing is stored then), Keyed ("4") after a key
    // in an entry box, Stored ("1") after an answer was stored.
    enum class EntryMode { Loading, Keyed, Stored };
    Q_ENUM(EntryMode)
    EntryMode entryMode() const { return m_mode; }
    // Digits keyed into items 1 to 71 since the last commit.
    int answerCount() const { return m_answerCount; }
    QLineEdit *entryBox(Parent parent, int item) const;
    // Answers keyed but not yet in the file (of either parent, or of one).
    bool hasUnsavedAnswers() const;
    bool hasUnsavedAnswers(Parent parent) const { return !m_pending.items(recordOf(parent)).isEmpty(); }
    // The answer of an item as the sheet holds it: keyed and pending, else
    // as stored ("" when none).
    QString answer(Parent parent, int item) const;
    // The box shows that its stored answer was replaced or deleted by the
    // keys and is not yet written (cleared by the commit).
    bool isMarkedChanged(Parent parent, int item) const;

    // How long typing may pause before what was keyed is written; a key
    // never waits longer than this to be written, even while typing goes on
    // slowly without such a pause.
    static constexpr int PauseCommitMs = 2000;

    // Data source (owned by the window); the answer records are read and
    // written through AnswerRecords.
    DataSource *Adodc3 = nullptr;   // identity record (IDE): existence and name

    QFrame *Frame3 = nullptr;       // legend strip
    QLabel *SkinLabel1 = nullptr;   // legend, first line
    QLabel *SkinLabel2 = nullptr;   // legend, second line
    QGroupBox *Frame1 = nullptr;    // mother's panel
    QGroupBox *Frame2 = nullptr;    // father's panel
    QLineEdit *Txt1[Items + 1] = {};     // mother's entry boxes Txt1_1 ... Txt1_72
    QLineEdit *Txt3[Items + 1] = {};     // father's entry boxes Txt3_1 ... Txt3_72
    QLabel *SkinLbl1[Items + 1] = {};    // mother's item numbers SkinLbl1_1 ... SkinLbl1_72
    QLabel *SkinLbl2[Items + 1] = {};    // father's item numbers SkinLbl2_1 ... SkinLbl2_72
    QLabel *SkinLbl1_73 = nullptr;  // big "پدر" in the father's panel
    QLabel *SkinLbl1_74 = nullptr;  // big "مادر" in the mother's panel
    QPushButton *Command1 = nullptr; // save
    QPushButton *Command2 = nullptr; // exit (Esc)
    QPushButton *Command3 = nullptr; // choose the examinee
    QLineEdit *Text4 = nullptr;     // examinee code (Enter chooses)
    QLabel *codeCaption = nullptr;  // the code box's caption, its buddy
    QLineEdit *Text10 = nullptr;    // examinee's name, display only
    // Says, without stopping the typing, that the last automatic write failed
    // and that the answers on screen are still waiting to be written.
    QLabel *unsavedWarning = nullptr;
    QTimer *pauseCommit = nullptr;  // single shot, restarted by every key (see PauseCommitMs)

public slots:
    // Esc and the title bar's close button leave like Command2, keeping the answers.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildPanel(Parent parent);
    void chooseExaminee();
    void save();
    void exitWindow();
    void entryChanged(Parent parent, int item, const QString &text);
    void showRecord(Parent parent);
    void countAnswer();
    void markChange(Parent parent, int item);
    void clearChangeMarks();
    static void setChangeMark(QLineEdit *box, bool changed);
    // Writes the pending answers of both records; false (after telling the
    // user) when something could not be written.
    bool commitRecords();
    // The commits nobody asked for (every tenth digit, the last box, a pause,
    // the focus leaving): a failure opens no dialog, which would take the
    // keys still being typed, but shows unsavedWarning; the answers stay
    // pending and the next commit writes them.
    void commitWhileTyping();
    // One transaction over both records (see AnswerRecords::commit). On
    // failure *failure says which record refused, or why the transaction
    // failed; nothing is stored then and every answer stays pending.
    bool writeRecords(AnswerRecords::Failure *failure);
    static AnswerRecords::Parent recordOf(Parent parent)
    {
        return parent == Mother ? AnswerRecords::Parent::Mother : AnswerRecords::Parent::Father;
    }

    EntryMode m_mode = EntryMode::Loading;
    int m_answerCount = 0;
    bool m_closing = false;
    bool m_writing = false;   // a commit is running (its dialog may be open)
    bool m_sheetEnded = false; // the mother's box 72 was just keyed: no digit replaces it
    QElapsedTimer m_oldestKey;  // since the oldest key not yet written
    QString m_code;             // the examinee on screen ("" before one is chosen)
    AnswerRecords::Answers m_stored;          // as read or last written
    AnswerRecords::PendingAnswers m_pending;  // keyed, not yet written
};

// The main window's "پاسخنامه": shows the answer sheet, modally.
void openAnswerSheet(QWidget &owner);
