#pragma once

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class DataSource;
class QUrl;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The program's first window and its home: the menu column, the clinic
// header, the link buttons and the panels that open inside it.
class Frm1 : public QWidget
{
    Q_OBJECT
public:
    explicit Frm1(QWidget *parent = nullptr);
    ~Frm1() override;

    // The start-up sequence. False when a database file or the theme
    // selection cannot be read; *error then names the file and the cause.
    bool load(QString *error);

    // The loaded main window, or nullptr while it is unloaded.
    static Frm1 *instance();
    // Shows the main window, loading it afresh (whole start-up) when it was
    // unloaded. Returns nullptr when the start-up failed (the message was shown).
    static Frm1 *showMain();

    // Windows built elsewhere are opened through windowOpeners()
    // (app/WindowOpeners.h), which the application fills.
    // Opens a web address in the desktop's browser; false when none could.
    // Replaced in tests, which must not start a browser.
    static std::function<bool(const QUrl &)> &linkOpener();

    // What other windows read while they run.
    QString word() const;               // the clinic's word for the examinee code (T11)
    QString clinicName() const;         // Name
    QString clinicAddress() const;      // Adress
    QString clinicDetails() const;      // the clinic details block as saved
    bool logoOnReports() const;         // Check1
    QPixmap logo() const;               // what Picture2 shows (may be null)
    int themeNumber() const { return m_themeNumber; }

    // The switch flag: whether closing the window asks first (the exit
    // confirmation, "2" after loading) or closes quietly ("1": after a
    // registration, and on the way to the examinee browser).
    enum class SwitchFlag { AskOnClose, CloseQuietly };
    Q_ENUM(SwitchFlag)
    SwitchFlag switchFlag() const { return m_switchFlag; }
    void setSwitchFlag(SwitchFlag flag) { m_switchFlag = flag; }

    // Closes the panels and re-reads the examinee sources.
    void panelReset();
    // True when table Answer holds a record (a failed read is reported).
    bool hasAnswerRecords();
    // Before the window goes: a registration or question-editor panel that
    // holds typed, unsaved text asks whether to give it up. True when there
    // is nothing to lose or the user gave it up (the panels are then closed).
    bool offerToDiscardUnsavedPanels();
    // A settings change of theme: this window at once, the selection file for later windows.
    bool changeTheme(int number);
    // The hover help of a menu button ("" for a button without one).
    QString hoverText(const QWidget *button) const;
    // Re-reads the logo file into the logo pictures.
    void loadLogo();
    static QString logoFile();

    // Data sources of the window (owned by it).
    DataSource *Adodc1 = nullptr;   // settings record
    DataSource *Adodc2 = nullptr;   // IDE
    DataSource *Adodc3 = nullptr;   // Answer
    DataSource *Adodc4 = nullptr;   // Answer
    DataSource *Adodc5 = nullptr;   // IDE, for code proposals and the duplicate check
    DataSource *Adodc12 = nullptr;  // QU

    // Menu column
    QFrame *Frame7 = nullptr;
    QPushButton *Command1 = nullptr;   // registration
    QPushButton *Command2 = nullptr;   // run a test
    QPushButton *Command3 = nullptr;   // scoring
    QPushButton *Command4 = nullptr;   // show examinee codes (browser)
    QPushButton *CmdPasokh = nullptr;  // answer sheet
    QPushButton *Command11 = nullptr;  // questionnaire introduction
    QPushButton *Command9 = nullptr;   // settings
    QPushButton *Command5 = nullptr;   // calculator
    QPushButton *Command12 = nullptr;  // about
    QPushButton *Cmdupdate = nullptr;  // update check
    QPushButton *Command6 = nullptr;   // exit (Esc)

    // Header, version, hover help, links
    QLabel *SkinLabel1 = nullptr;      // clinic name
    QLabel *SkinLabel10 = nullptr;     // "ورژن نرم افزار شما"
    QLabel *SkinLabel9 = nullptr;      // program title and version
    QLabel *SkinLabel2 = nullptr;      // hover help line
    QPushButton *CmdHelp = nullptr;    // link: help on fonts
    QPushButton *Cmandkanal = nullptr; // link: the maker's channel
    QPushButton *Command19 = nullptr;  // link: list of the maker's programs
    QLabel *Picture1 = nullptr;        // the maker's banner, a link
    QLabel *SkinLabel21_10 = nullptr;  // notice about the maker's channel
    QLabel *LogoPicture = nullptr;     // the clinic logo on the home screen
    QFrame *Frame2 = nullptr;          // update notice (hidden)

    // Panels, hidden until opened
    QFrame *Frame10 = nullptr;  // registration
    QFrame *Frame8 = nullptr;   // settings
    QFrame *Frame9 = nullptr;   // clinic details
    QFrame *Frame6 = nullptr;   // theme
    QFrame *Frame1 = nullptr;   // question editor

    // Settings boxes bound to the settings record (inside the clinic details panel)
    QLineEdit *Text31 = nullptr;  // Name
    QLineEdit *Text30 = nullptr;  // Adress
    QLineEdit *Text24 = nullptr;  // T1 e-mail
    QLineEdit *Text29 = nullptr;  // T2 Telegram
    QLineEdit *Text2 = nullptr;   // T3 Instagram
    QLineEdit *Text14 = nullptr;  // T4 web site
    QLineEdit *Text27 = nullptr;  // T5 Twitter
    QLineEdit *Text28 = nullptr;  // T6 telephone
    QLineEdit *Text23 = nullptr;  // T11 word for the examinee code
    QCheckBox *Check1 = nullptr;  // logo on printed reports (settings panel)
    QLabel *Picture2 = nullptr;   // logo preview (settings panel)

    QTimer *Timer3 = nullptr;     // the start-up update check, ten seconds after loading

    // Registration panel (Frame10); its boxes edit the new record of Adodc2
    QLabel *SkinLbl = nullptr;        // label of the code box: the clinic's word for the code
    QLineEdit *Text11 = nullptr;      // Code (proposed, digits only)
    QLineEdit *Text6 = nullptr;       // FName
    QLineEdit *Text4 = nullptr;       // LName
    QComboBox *Combo2 = nullptr;      // sex list, copied into Text16
    QLineEdit *Text5 = nullptr;       // Sen (two digits at most)
    QComboBox *Combo1 = nullptr;      // marital status list, copied into Text15
    QComboBox *Combo3 = nullptr;      // group list, copied into Text17
    QLineEdit *Text7 = nullptr;       // Tahsil
    QLineEdit *Text8 = nullptr;       // Date (today, Persian)
    QLineEdit *Text9 = nullptr;       // Time (read-only)
    QLineEdit *Text16 = nullptr;      // hidden, bound to Jens
    QLineEdit *Text15 = nullptr;      // hidden, bound to Taahol
    QLineEdit *Text17 = nullptr;      // hidden, bound to Group
    QPushButton *Command8 = nullptr;  // saves the registration
    QPushButton *Command10 = nullptr; // cancels the registration

    // Settings panel (Frame8)
    QPushButton *Command68 = nullptr; // opens the theme panel
    QPushButton *Command67 = nullptr; // opens the clinic details panel
    QPushButton *Cmndedit = nullptr;  // opens the question editor
    QPushButton *Command65 = nullptr; // chooses the clinic logo
    QLabel *Label1 = nullptr;         // explanation under the logo check box
    QPushButton *Command69 = nullptr; // closes the settings panels
    QPushButton *BackupPassphraseButton = nullptr;
    // Clinic details panel (Frame9)
    QLabel *WordLabel = nullptr;      // label beside Text23: the word itself
    QPushButton *Command64 = nullptr; // saves the clinic details
    QPushButton *Command7 = nullptr;  // closes the clinic details panel
    // Theme panel (Frame6)
    QLineEdit *Txtthema = nullptr;    // theme number 1..48
    QLabel *ThemeNameLabel = nullptr; // "12 — name" of the theme shown
    QPushButton *Comdtnext = nullptr; // next theme
    QPushButton *Comdtback = nullptr; // previous theme
    QPushButton *Command46 = nullptr; // closes the theme panel

    // Question editor (Frame1)
    QLineEdit *Text18 = nullptr;      // item number 1..72
    QLabel *SkinLabel7 = nullptr;     // label of the item number
    QPushButton *Command13 = nullptr; // next item
    QPushButton *Command18 = nullptr; // previous item
    QPlainTextEdit *Text21 = nullptr; // the item's statement, bound to QUS of Adodc12
    QPushButton *Command16 = nullptr; // saves the shown statement
    QPushButton *Command15 = nullptr; // closes the editor, dropping what was not saved

signals:
    // The clinic's word for the examinee code changed (live, before saving).
    void wordChanged(const QString &word);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab skips what an open panel covers: the home screen's controls lie
    // under the panels, and a focus there is a focus nobody can see.
    bool focusNextPrevChild(bool next) override;

private:
    // True when the widget lies under an open panel it does not belong to.
    bool isCovered(const QWidget *widget) const;
    void buildMenu();
    void buildHome();
    void buildPanels();
    bool openSources(QString *error);
    void updateHeader();
    void startCalculator();
    void exitButton();
    void showHover(const QWidget *button);
    void hideHover();

    // Registration (Frm1Registration.cpp)
    void buildRegistrationPanel();
    // The registration panel is made the first time it opens: a window that
    // starts fast is a window a clinic waits less for.
    void ensureRegistrationPanel();
    void bindRegistrationPanel();
    void openRegistration();
    // The next free examinee code into Text11 (left empty when IDE is empty).
    void proposeCode();
    void copyListsToHiddenBoxes();
    void saveRegistration();
    void cancelRegistration();

    // Settings, clinic details, theme and logo (Frm1Settings.cpp)
    void buildSettingsPanels();
    // The settings panel's buttons and the theme panel, made on first use.
    void ensureSettingsPanel();
    void buildSettingsMenu();
    void buildThemePanel();
    void openSettings();
    void openThemePanel();
    void themeNumberChanged(const QString &text);
    void openClinicDetails();
    void saveClinicDetails();
    void chooseLogo();
    void logoCheckChanged(bool checked);
    // Sets, changes or removes the clinic's backup passphrase (kept only as a hash).
    void chooseBackupPassphrase();

    // Question editor (Frm1Questions.cpp)
    void buildQuestionEditor();
    void ensureQuestionEditor();
    void bindQuestionEditor();
    void openQuestionEditor();
    void setItemNumber(const QString &text);
    void itemNumberChanged(const QString &text);
    void saveQuestion();
    void cancelQuestionEditor();

    // About and introduction windows
    void showAbout();
    void showIntroduction();

    SwitchFlag m_switchFlag = SwitchFlag::AskOnClose;
    QPixmap m_logo;           // Image1
    int m_themeNumber = 0;
    std::optional<int> m_theme;   // the selection as read when the window was made
    QString m_themeError;
    bool m_closingFromExitButton = false;
    QImage m_chosenLogo;                   // Image2: the picture chosen last in this run
    QMap<int, QString> m_pendingStatements; // question editor: unsaved edits by item
    int m_shownItem = 0;                   // question editor: the item Text21 edits
};
