#include "scoringwindow/FrmkLID.h"

#include "app/WindowOpeners.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FitText.h"
#include "core/ClinicSettings.h"
#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "widgets/Prompts.h"
#include "widgets/SingleWindow.h"
#include "widgets/Twips.h"
#include "scoring/Scoring.h"
#include "scoring/ScoringKey.h"
#include "widgets/Theme.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>

namespace {

// A caption of the strip such as " :نام": written for a left-to-right run, so
// that the colon follows the word when it is read; it stands right of its box.
QLabel *makeStripLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // the clinic's own word lands here
    label->setObjectName(QLatin1String(name));
    label->setFont(captionFont());
    label->setLayoutDirection(Qt::LeftToRight);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    return label;
}

// Scales by column of the score panels, top to bottom; the fifth row holds
// scale 5 under the first column and the total under the second.
constexpr int Columns[4][4] = {{1, 2, 3, 4}, {6, 7, 8, 9}, {10, 11, 12, 13}, {14, 15, 16, 17}};
constexpr int BoxWidth = 780;
constexpr int BoxHeight = 480;
constexpr int LabelWidth = 2220;
constexpr int FirstRowTop = 330;
constexpr int RowStep = 555;

} // namespace

FrmkLID::FrmkLID(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmkLID"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("کليد گذاري"));
    setFont(captionFont());
    Twips::fixWindowSize(this, 13485, 9210);

    buildStrip();
    buildButtons();
    buildScorePanel(false);
    buildScorePanel(true);
    buildIncompleteLegend();
    buildHelp();

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, Command4, &QPushButton::click);
}

FrmkLID::~FrmkLID() = default;

void FrmkLID::buildStrip()
{
    Frame5 = new QFrame(this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Frame5->setProperty("veloraPanel", true);
    Frame5->setFrameShape(QFrame::StyledPanel);
    Frame5->setAutoFillBackground(true);
    Twips::place(Frame5, 90, 45, 13305, 1275);
    Frame5->hide();

    SkinLbl = makeStripLabel(Frame5, "SkinLbl", QString());
    Text15 = captionBox(Frame5, "Text15");
    Text3_3 = captionBox(Frame5, "Text3_3");
    Text12 = captionBox(Frame5, "Text12");
    Combo2 = new QComboBox(Frame5);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setFont(captionFont());
    Combo2->addItems({QStringLiteral("مرد"), QStringLiteral("زن")});
    Combo2->setCurrentIndex(-1);
    Combo2->setToolTip(QStringLiteral("جنسيت را انتخاب كنيد"));
    Combo2->setLayoutDirection(Qt::RightToLeft);
    Text6 = captionBox(Frame5, "Text6");
    limitLength(Text6, 3);
    Text11 = captionBox(Frame5, "Text11");
    Text7 = captionBox(Frame5, "Text7");
    FitText::install(Text7); // a long education shrinks rather than being cut

    // Two rows of captioned boxes, read from the right.
    struct Cell { QLabel *label; QWidget *box; };
    const Cell cells[] = {
        {SkinLbl, Text15},
        {makeStripLabel(Frame5, "Label4_0", QStringLiteral(" :نام")), Text3_3},
        {makeStripLabel(Frame5, "Label4_1", QStringLiteral(" :نام خانوادگي")), Text12},
        {makeStripLabel(Frame5, "Label4_2", QStringLiteral(" :جنس")), Combo2},
        {makeStripLabel(Frame5, "Label4_3", QStringLiteral(" :سن")), Text6},
        {makeStripLabel(Frame5, "Label4_4", QStringLiteral(" :وضعيت تاهل")), Text11},
        {makeStripLabel(Frame5, "Label4_5", QStringLiteral(" :ميزان تحصيلات")), Text7},
    };
    constexpr int CellWidth = 3270;
    constexpr int CaptionWidth = 1320;
    for (int i = 0; i < int(std::size(cells)); ++i) {
        const int row = i < 4 ? 0 : 1;
        const int column = i < 4 ? i : i - 4;
        const int right = 13305 - 90 - column * CellWidth;
        const int top = row == 0 ? 150 : 690;
        Twips::place(cells[i].label, right - CaptionWidth, top, CaptionWidth, 420);
        Twips::place(cells[i].box, right - CellWidth + 150, top, CellWidth - CaptionWidth - 210, 420);
        AccessibleNames::label(cells[i].label, cells[i].box);
        // Codes and ages start at the right like the names beside them.
        if (auto *box = qobject_cast<QLineEdit *>(cells[i].box))
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    }
}

void FrmkLID::buildButtons()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setProperty("veloraPanel", true);
    Frame1->setFrameShape(QFrame::StyledPanel);
    Frame1->setAutoFillBackground(true);
    Twips::place(Frame1, 90, 1380, 13305, 705);

    Command1 = captionButton(Frame1, "Command1", QStringLiteral("انتخاب آزمودني"));
    Command6 = captionButton(Frame1, "Command6", QStringLiteral("نمودار پدر و مادر"));
    Command2 = captionButton(Frame1, "Command2", QStringLiteral("راهنما"));
    Command4 = captionButton(Frame1, "Command4", QStringLiteral(" خروج"));
    int left = 13305 - 240 - 2550;
    for (QPushButton *button : {Command1, Command6, Command2, Command4}) {
        Twips::place(button, left, 105, 2550, 495);
        left -= 2550 + 240;
    }

    connect(Command1, &QPushButton::clicked, this, &FrmkLID::scoringRun);
    connect(Command6, &QPushButton::clicked, this, &FrmkLID::showCoupleChart);
    connect(Command2, &QPushButton::clicked, this, [this] {
        Frame2->show();
        Frame2->raise();
    });
    connect(Command4, &QPushButton::clicked, this, &QWidget::close);
}

void FrmkLID::buildScorePanel(bool mother)
{
    auto *panel = new QGroupBox(mother ? QStringLiteral("مادر") : QStringLiteral("پدر"), this);
    panel->setObjectName(mother ? QStringLiteral("Frame4") : QStringLiteral("Frame3"));
    panel->setFont(captionFont());
    // Keeps the panel's caption at its top right, where a right-to-left
    // reader starts; the children are placed absolutely either way.
    panel->setLayoutDirection(Qt::LeftToRight);
    if (mother)
        Twips::place(panel, 90, 5580, 13305, 3180);
    else
        Twips::place(panel, 90, 2160, 13305, 3360);
    panel->hide();

    const int columnLeft[4] = {2610, 5775, 8925, mother ? 11895 : 11940};
    auto &boxes = mother ? Texta1_q1 : Texta_q;
    const auto place = [&](QLineEdit *box, const QString &caption, int column, int row, int scale) {
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignCenter);
        box->setFocusPolicy(Qt::NoFocus);
        const int top = FirstRowTop + row * RowStep;
        Twips::place(box, columnLeft[column], top, BoxWidth, BoxHeight);
        // Two panels show the same scale names: the name says whose score it is.
        AccessibleNames::name(box, (mother ? QStringLiteral("مادر") : QStringLiteral("پدر")) + QStringLiteral(" — ")
                                       + caption);
        // The mark of an incomplete score stands just right of its box.
        if (scale > 0) {
            auto *mark = new QLabel(QStringLiteral("*"), panel);
            mark->setObjectName(box->objectName() + QStringLiteral("Incomplete"));
            mark->setFont(captionFont(14));
            mark->setStyleSheet(QStringLiteral("color: #b00000;"));
            mark->setAlignment(Qt::AlignCenter);
            Twips::place(mark, columnLeft[column] + BoxWidth, top, 150, BoxHeight);
            mark->hide();
            (mother ? incompleteMarkM : incompleteMarkF)[size_t(scale)] = mark;
        }
        auto *label = new QLabel(caption, panel);
        label->setObjectName(box->objectName() + QStringLiteral("Caption"));
        label->setFont(captionFont(11));
        label->setLayoutDirection(Qt::RightToLeft);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
        Twips::place(label, columnLeft[column] - LabelWidth, top, LabelWidth - 45, BoxHeight);
        // The longest names take two lines rather than being cut.
        if (label->fontMetrics().horizontalAdvance(caption) > label->width()) {
            label->setFont(captionFont(10));
            label->setWordWrap(true);
            Twips::place(label, columnLeft[column] - LabelWidth, top - 30, LabelWidth - 45, BoxHeight + 60);
        }
    };
    const auto boxName = [mother](int scale) {
        QString name = QStringLiteral("Text") + QChar(u'a' + scale - 1);
        return mother ? name + QLatin1Char('1') : name;
    };
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const int scale = Columns[column][row];
            boxes[scale] = captionBox(panel, boxName(scale).toLatin1().constData());
            place(boxes[scale], ScoringKey::scoringWindowName(scale, mother), column, row, scale);
        }
    }
    boxes[5] = captionBox(panel, boxName(5).toLatin1().constData());
    place(boxes[5], ScoringKey::scoringWindowName(5, mother), 0, 4, 5);
    QLineEdit *total = captionBox(panel, mother ? "TextFM" : "Text");
    place(total, QStringLiteral("کل"), 1, 4, 0);

    QPushButton *chart = captionButton(panel, mother ? "Cmdnm" : "Command5",
                                    mother ? QStringLiteral("مشاهده نمودار مادر") : QStringLiteral("مشاهده نمودار پدر"));
    Twips::place(chart, 8925, FirstRowTop + 4 * RowStep, columnLeft[3] + BoxWidth - 8925, BoxHeight);

    if (mother) {
        Frame4 = panel;
        TextFM = total;
        Cmdnm = chart;
        connect(Cmdnm, &QPushButton::clicked, this, &FrmkLID::showMotherChart);
    } else {
        Frame3 = panel;
        Text = total;
        Command5 = chart;
        connect(Command5, &QPushButton::clicked, this, &FrmkLID::showFatherChart);
    }
}

void FrmkLID::buildIncompleteLegend()
{
    // What the red «*» means is said under the panels whenever one is shown;
    // the count of blank items stays in each mark's tool tip.
    incompleteLegend = new QLabel(
        QStringLiteral("* نمره ناقص: برخي پرسش هاي اين مقياس بي پاسخ مانده است (تعداد آن ها با نگه داشتن ماوس روي *)"), this);
    incompleteLegend->setObjectName(QStringLiteral("IncompleteLegend"));
    incompleteLegend->setFont(captionFont(11));
    incompleteLegend->setStyleSheet(QStringLiteral("color: #b00000;"));
    incompleteLegend->setLayoutDirection(Qt::RightToLeft);
    incompleteLegend->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    Twips::place(incompleteLegend, 90, 8790, 13305, 390);
    incompleteLegend->hide();
}

void FrmkLID::buildHelp()
{
    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setProperty("veloraPanel", true);
    Frame2->setFrameShape(QFrame::StyledPanel);
    Frame2->setAutoFillBackground(true);
    Frame2->hide();

    Text21 = new QPlainTextEdit(Frame2);
    Text21->setObjectName(QStringLiteral("Text21"));
    Text21->setReadOnly(true);
    Text21->setTabChangesFocus(true);
    AccessibleNames::name(Text21, QStringLiteral("راهنما"));
    Text21->setFont(captionFont(18));
    Text21->setLayoutDirection(Qt::RightToLeft);
    Text21->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text21->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #008000; }"));
    QTextOption option = Text21->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    Text21->document()->setDefaultTextOption(option);
    const QStringList lines = {
        QStringLiteral("در اين قسمت از نرم افزار ابتدا روي انتخاب آزمودني "),
        QStringLiteral("کليک کرده سپس کد آزمودني را وارد کنيد و دکمه "),
        QStringLiteral("اينتر را فشار دهيد نتيجه آزمون نمايش داده و ذخيره "),
        QStringLiteral("خواهد شد در صورتيکه تمايل داريد نتيجه آزمون را "),
        QStringLiteral("پرينت بگيريد روي دکمه مشاهده نمودار کليک کنيد "),
    };
    Text21->setPlainText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    Twips::place(Text21, 180, 270, 7305, 3390);

    Command7 = captionButton(Frame2, "Command7", QStringLiteral("خروج"));
    Twips::place(Command7, 3225, 3825, 1185, 465);
    connect(Command7, &QPushButton::clicked, Frame2, &QWidget::hide);
}

bool FrmkLID::load(QString *error)
{
    if (!Theme::applyCurrent(this, error))
        return false;
    // The clinic's word is read afresh: another seat may have saved it.
    if (!ClinicSettings::instance().reload(error))
        return false;
    Adodc5 = new DataSource(Database::mainPath(), QStringLiteral("IDE"), this);
    if (!DataSource::openAll({Adodc5}, error))
        return false;
    bindField(*Adodc5, Text15, QStringLiteral("Code"));
    bindField(*Adodc5, Text3_3, QStringLiteral("FName"));
    bindField(*Adodc5, Text12, QStringLiteral("LName"));
    bindField(*Adodc5, Combo2, QStringLiteral("Jens"));
    bindField(*Adodc5, Text6, QStringLiteral("Sen"));
    bindField(*Adodc5, Text11, QStringLiteral("Taahol"));
    bindField(*Adodc5, Text7, QStringLiteral("Tahsil"));

    Twips::place(Frame2, 1380, 570, 7635, 4485);
    SkinLbl->setText(word());
    AccessibleNames::name(Text15, word());
    // A word saved in the settings while this window is open relabels it.
    connect(&ClinicSettings::instance(), &ClinicSettings::changed, this, [this] {
        SkinLbl->setText(word());
        AccessibleNames::name(Text15, word());
    });
    SingleWindow<FrmkLID>::set(this);
    return true;
}

FrmkLID *FrmkLID::instance()
{
    return SingleWindow<FrmkLID>::instance();
}

FrmkLID *FrmkLID::open()
{
    FrmkLID *window = instance();
    if (!window) {
        window = loadedOrReported<FrmkLID>(windowOpeners().mainWindow ? windowOpeners().mainWindow() : nullptr);
        if (!window)
            return nullptr;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QString FrmkLID::word() const
{
    return ClinicSettings::instance().record().word;
}

void FrmkLID::scoringRun()
{
    const QString theWord = word();
    const QString code = Digits::examineeCode(prompts().input(
        this, theWord + QStringLiteral(":"), theWord + QStringLiteral("  ") + QStringLiteral("را وارد کنيد")));
    if (code.isEmpty()) {
        prompts().refusal(this, QStringLiteral("شما بايد ") + theWord + QStringLiteral("  مورد نظر را وارد كنيد "));
        return;
    }
    scoreExaminee(code);
}

void FrmkLID::scoreExaminee(const QString &code)
{
    // Edits typed into the strip belong to the examinee it shows: they are
    // written before the strip can move on. When they cannot be written the
    // run stops here and the strip keeps what was typed, as the message says.
    if (!commitStripEdits())
        return;

    // Both answer records are read afresh: a test may have written them meanwhile.
    Scoring::Run run;
    QString error;
    if (!Scoring::run(code, &run, &error)) {
        prompts().message(this, QStringLiteral("بانک اطلاعات خوانده نشد.\n%1").arg(error), QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
        return;
    }
    if (!run.found) {
        prompts().refusal(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        Frame3->hide();
        Frame4->hide();
        Frame5->hide();
        return;
    }

    Frame5->show();
    const ParentResult &father = run.father;
    const ParentResult &mother = run.mother;
    TxttsoalatF[0] = father.unansweredCount;
    TxttsoalatM[0] = mother.unansweredCount;
    for (int k = 1; k <= ScoringKey::ScaleCount; ++k) {
        TxttsoalatF[k] = father.flaggedCount[k];
        TxtsoalatF[k] = father.flaggedList[k];
        TxttsoalatM[k] = mother.flaggedCount[k];
        TxtsoalatM[k] = mother.flaggedList[k];
    }

    if (!Adodc5->setFilter(QStringLiteral("code"), code))
        reportReadError(*Adodc5, this);
    m_scoredCode = code;

    for (int k = 1; k <= ScoringKey::ScaleCount; ++k) {
        Texta1_q1[k]->setText(mother.score[k]);
        Texta_q[k]->setText(father.score[k]);
    }
    TextFM->setText(mother.total);
    Text->setText(father.total);
    unansweredInScaleF = father.unansweredInScale;
    unansweredInScaleM = mother.unansweredInScale;
    showIncompleteMarks();
    Frame3->show();
    Frame4->show();

    // The unanswered items are told over this examinee's name and scores,
    // never over those of the one scored before.
    for (const AnswerRecords::Parent parent : {AnswerRecords::Parent::Father, AnswerRecords::Parent::Mother}) {
        const QString unanswered = Scoring::unansweredMessage(run, parent);
        if (!unanswered.isEmpty())
            prompts().message(this, unanswered, QStringLiteral("پيام"), Prompts::Icon::Warning);
    }

    // An examinee scored without an identity record has nothing to commit.
    const bool committed = !Adodc5->hasCurrent()
                           || commitOrReport(*Adodc5, this, QStringLiteral("مشخصات آزمودني"));
    if (committed)
        prompts().notice(this, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"), 1000);
    m_scoredName = Text3_3->text() + QLatin1Char(' ') + Text12->text();
}

void FrmkLID::showIncompleteMarks()
{
    bool anyShown = false;
    for (const bool mother : {false, true}) {
        const auto &counts = mother ? unansweredInScaleM : unansweredInScaleF;
        const auto &marks = mother ? incompleteMarkM : incompleteMarkF;
        for (int k = 1; k <= ScoringKey::ScaleCount; ++k) {
            const QString tip = counts[size_t(k)] > 0
                                    ? QStringLiteral("نمره ناقص: %1 پرسش اين مقياس بي پاسخ مانده است").arg(counts[size_t(k)])
                                    : QString();
            marks[size_t(k)]->setToolTip(tip);
            marks[size_t(k)]->setAccessibleName(tip);
            marks[size_t(k)]->setVisible(counts[size_t(k)] > 0);
            anyShown = anyShown || counts[size_t(k)] > 0;
        }
    }
    incompleteLegend->setVisible(anyShown);
}

bool FrmkLID::commitStripEdits()
{
    if (!Adodc5->hasCurrent() || !Adodc5->isDirty())
        return true;
    return commitOrReport(*Adodc5, this, QStringLiteral("مشخصات آزمودني"));
}

bool FrmkLID::refuseChartBeforeRun()
{
    if (!m_scoredCode.isEmpty())
        return false;
    prompts().refusal(this, QStringLiteral("ابتدا روي انتخاب آزمودني کليک کرده سپس  ") + word()
                                + QStringLiteral("  را وارد کنيد بعد روي مشاهده نمودار کليک کنيد "));
    return true;
}

ExamineeIdentity FrmkLID::examinee() const
{
    ExamineeIdentity e;
    e.code = Text15->text();
    e.firstName = Text3_3->text();
    e.lastName = Text12->text();
    e.sex = Combo2->currentText();
    e.age = Text6->text();
    e.maritalStatus = Text11->text();
    e.education = Text7->text();
    e.date = Adodc5->field(QStringLiteral("Date"));
    return e;
}

ParentProfile FrmkLID::parentProfile(bool father) const
{
    ParentProfile profile;
    profile.father = father;
    const auto &boxes = father ? Texta_q : Texta1_q1;
    for (int k = 1; k <= ScoringKey::ScaleCount; ++k)
        profile.scores[size_t(k - 1)] = boxes[k]->text();
    profile.total = father ? Text->text() : TextFM->text();
    profile.unanswered = father ? TxttsoalatF[0] : TxttsoalatM[0];
    profile.flaggedCounts = father ? TxttsoalatF : TxttsoalatM;
    profile.flaggedLists = father ? TxtsoalatF : TxtsoalatM;
    profile.unansweredInScale = father ? unansweredInScaleF : unansweredInScaleM;
    profile.examinee = examinee();
    return profile;
}

void FrmkLID::showFatherChart()
{
    if (!refuseChartBeforeRun() && windowOpeners().parentProfile)
        windowOpeners().parentProfile(parentProfile(true), this);
}

void FrmkLID::showMotherChart()
{
    if (!refuseChartBeforeRun() && windowOpeners().parentProfile)
        windowOpeners().parentProfile(parentProfile(false), this);
}

void FrmkLID::showCoupleChart()
{
    if (refuseChartBeforeRun())
        return;
    CoupleProfile profile;
    for (int k = 1; k <= ScoringKey::ScaleCount; ++k) {
        profile.father[size_t(k - 1)] = Texta_q[k]->text();
        profile.mother[size_t(k - 1)] = Texta1_q1[k]->text();
    }
    profile.fatherUnanswered = TxttsoalatF[0];
    profile.motherUnanswered = TxttsoalatM[0];
    profile.fatherUnansweredInScale = unansweredInScaleF;
    profile.motherUnansweredInScale = unansweredInScaleM;
    profile.examinee = examinee();
    if (windowOpeners().coupleProfile)
        windowOpeners().coupleProfile(profile, this);
}

void FrmkLID::closeEvent(QCloseEvent *event)
{
    // What was typed into the strip is written before the window goes; when
    // that fails the window stays open once, so the text can be seen again.
    if (!m_closeRefused && !commitStripEdits()) {
        m_closeRefused = true;
        event->ignore();
        return;
    }
    event->accept();
    if (windowOpeners().showMain)
        windowOpeners().showMain();
}
