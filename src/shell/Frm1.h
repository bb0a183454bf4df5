#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ClinicDetailsPanel;
class DataSource;
class Panel;
class QuestionEditorPanel;
class RegistrationPanel;
class SettingsPanel;
class ThemePanel;
class QUrl;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

// The program's first window and its home: the menu column, the clinic
// header, the link buttons, and the frame the panels (registration,
// settings, clinic details, theme, question editor) open in. The panels are
// classes of their own; this window only decides which one stands open and
// carries what one panel tells the others (the clinic's word, the logo).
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

    // Closes the panels and drops a registration's new record.
    void panelReset();
    // True when table Answer holds a record (a failed read is reported;
    // with none, the user is told to register an examinee first).
    bool hasAnswerRecords();
    // What a test, the answer sheet, scoring or the examinee list say when nobody is registered.
    static QString noExamineeYet()
    {
        return QStringLiteral("هنوز آزمودني ثبت نشده است. ابتدا آزمودني ثبت کنيد: روي «ثبت نام آزمودني» کليک کنيد.");
    }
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

    // The clinic's settings record: the header, the clinic details panel and
    // the logo check box show it (owned by the window, made when it loads).
    DataSource *Adodc1 = nullptr;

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

    // The panels, hidden until the menu opens them; each keeps its own
    // controls and rules, and this window decides which stands open.
    RegistrationPanel *Frame10 = nullptr;
    SettingsPanel *Frame8 = nullptr;
    ClinicDetailsPanel *Frame9 = nullptr;
    ThemePanel *Frame6 = nullptr;
    QuestionEditorPanel *Frame1 = nullptr;

    QTimer *Timer3 = nullptr;     // the start-up update check, ten seconds after loading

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

    // Which panel stands open: each opening first closes the others.
    void openRegistration();
    void openSettings();
    void openThemePanel();
    void openClinicDetails();
    void openQuestionEditor();
    void chooseLogo();

    // About and introduction windows
    void showAbout();
    void showIntroduction();

    SwitchFlag m_switchFlag = SwitchFlag::AskOnClose;
    QPixmap m_logo;           // Image1
    int m_themeNumber = 0;
    std::optional<int> m_theme;   // the selection as read when the window was made
    QString m_themeError;
    bool m_closingFromExitButton = false;
};
