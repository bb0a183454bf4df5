#include "administration/FrmTest.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FitText.h"
#include "core/AuditLog.h"
#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "core/Questionnaire.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "core/LenientNumber.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "widgets/Theme.h"
#include "administration/TestingTexts.h"
#include "administration/RemoteSessions.h"
#include "core/TestWindows.h"
#include "remote/RemoteServer.h"
#include "core/ClinicSettings.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace {

constexpr int LastItem = Questionnaire::ItemCount;

using AnswerRecords::Parent;

// Names of what could not be written, for the failure message.
QString identityText() { return QStringLiteral("مشخصات آزمودني"); }

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // statements are the clinic's own text
    label->setObjectName(name);
    label->setFont(font);
    return label;
}

QString optionCaption(int value)
{
    switch (value) {
    case 1: return TestingTexts::option1();
    case 2: return TestingTexts::option2();
    case 3: return TestingTexts::option3();
    case 4: return TestingTexts::option4();
    case 5: return TestingTexts::option5();
    default: return TestingTexts::option6();
    }
}

} // namespace

FrmTest::FrmTest(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(TestingTexts::windowCaption());
    setLayoutDirection(Qt::RightToLeft);
    setFont(captionFont());
    Twips::fixWindowSize(this, 10275, 9480);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    buildWaiting();
    buildDetails();
    buildAnswering();
}

FrmTest::~FrmTest()
{
    releaseExaminee();
}

void FrmTest::releaseExaminee()
{
    if (m_claimed)
        TestWindows::closed(m_code);
    m_claimed = false;
}

void FrmTest::buildWaiting()
{
    // The title holds the program's Latin name but reads right to left.
    SkinLabel3 = makeLabel(this, QStringLiteral("SkinLabel3"), QChar(0x200F) + TestingTexts::banner(),
                           captionFont(24));
    SkinLabel3->setAlignment(Qt::AlignCenter);
    SkinLabel3->setProperty("veloraHeader", true);
    Twips::place(SkinLabel3, 1200, 600, 7635, 1515);

    SkinLabel4 = makeLabel(this, QStringLiteral("SkinLabel4"), TestingTexts::instructions(), captionFont(15));
    SkinLabel4->setWordWrap(true);
    // Alignments are absolute: in a right-to-left window Qt would mirror them.
    SkinLabel4->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(SkinLabel4, 600, 2000, 9075, 4395);

    SkinLabel6 = makeLabel(this, QStringLiteral("SkinLabel6"), TestingTexts::legend(), captionFont(13));
    SkinLabel6->setAlignment(Qt::AlignCenter);
    SkinLabel6->setFrameShape(QFrame::Box);
    Twips::place(SkinLabel6, 600, 6540, 9075, 555);

    Command1 = captionButton(this, "Command1", TestingTexts::start());
    Twips::place(Command1, 4020, 7560, 2235, 555);
    connect(Command1, &QPushButton::clicked, this, &FrmTest::start);

    CmdRemote = captionButton(this, "CmdRemote", QStringLiteral("پاسخ روي تبلت يا گوشي"));
    Twips::place(CmdRemote, 2835, 8280, 3375, 555);
    CmdRemote->setEnabled(false);
    connect(CmdRemote, &QPushButton::clicked, this, &FrmTest::answerRemotely);
}

void FrmTest::buildDetails()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setProperty("veloraPanel", true);
    Frame1->setFrameShape(QFrame::StyledPanel);
    Twips::place(Frame1, 120, 480, 10035, 1950);

    struct Field { QLineEdit **box; const char *name; QString label; };
    const Field fields[] = {
        {&Text1, "Text1", TestingTexts::labelCode()},
        {&Text2, "Text2", TestingTexts::labelFirstName()},
        {&Text3, "Text3", TestingTexts::labelSurname()},
        {&Text4, "Text4", TestingTexts::labelSex()},
        {&Text5, "Text5", TestingTexts::labelAge()},
        {&Text7, "Text7", TestingTexts::labelMarital()},
        {&Text8, "Text8", TestingTexts::labelEducation()},
        {&Text9, "Text9", TestingTexts::labelDate()},
        {&Text10, "Text10", TestingTexts::labelTime()},
    };
    // Three rows of three, read from the right.
    for (int i = 0; i < 9; ++i) {
        const int column = i % 3;
        const int row = i / 3;
        const int right = 9915 - column * 3300;
        const int top = 180 + row * 570;
        auto *label = makeLabel(Frame1, QStringLiteral("Label%1").arg(i + 1), fields[i].label, captionFont(11));
        // The colon ends the caption beside its box.
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        Twips::place(label, right - 1500, top, 1500, 465);
        auto *box = new QLineEdit(Frame1);
        keepCharactersWhole(box);
        box->setObjectName(QLatin1String(fields[i].name));
        box->setFont(captionFont(11));
        Twips::place(box, right - 1500 - 1650, top, 1575, 465);
        AccessibleNames::label(label, box);
        FitText::install(label); // "ميزان تحصيلات" is wider than its place in a bold font
        *fields[i].box = box;
    }
    // The examinee's own words can be longer than their boxes.
    for (QLineEdit *box : {Text2, Text3, Text7, Text8})
        FitText::install(box);
    Text1->setReadOnly(true);
    Text4->setReadOnly(true);
    limitLength(Text5, 3);
    DigitKeyFilter::install(Text5);
    Frame1->hide();
}

void FrmTest::buildAnswering()
{
    SkinLbl5 = makeLabel(this, QStringLiteral("SkinLbl5"), QString(), captionFont(16));
    SkinLbl5->setWordWrap(true);
    SkinLbl5->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    SkinLbl5->setFrameShape(QFrame::StyledPanel);
    SkinLbl5->setMargin(6);
    Twips::place(SkinLbl5, 480, 3075, 8535, 1455);
    SkinLbl5->hide();

    Text6 = new QLineEdit(QStringLiteral("1"), this);
    Text6->setObjectName(QStringLiteral("Text6"));
    Text6->setFont(captionFont(16));
    Text6->setAlignment(Qt::AlignCenter);
    Twips::place(Text6, 9150, 3480, 900, 615);
    DigitKeyFilter::install(Text6);
    AccessibleNames::name(Text6, QStringLiteral("شماره سوال"));
    Text6->hide();
    connect(Text6, &QLineEdit::textChanged, this, &FrmTest::showItem);

    // How far the examinee has come, under the item number.
    LblProgress = makeLabel(this, QStringLiteral("LblProgress"), QString(), captionFont(12));
    LblProgress->setAlignment(Qt::AlignCenter);
    Twips::place(LblProgress, 8940, 4110, 1320, 450);
    AccessibleNames::name(LblProgress, QStringLiteral("پاسخ داده شده"));
    LblProgress->hide();

    SkinLabel2_7 = makeLabel(this, QStringLiteral("SkinLabel2_7"), TestingTexts::father(), captionFont(16));
    SkinLabel2_7->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel2_7, 5280, 4620, 4500, 450);
    SkinLabel2_8 = makeLabel(this, QStringLiteral("SkinLabel2_8"), TestingTexts::mother(), captionFont(16));
    SkinLabel2_8->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel2_8, 480, 4620, 4500, 450);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setFont(captionFont(12));
    Twips::place(Frame2, 5280, 5070, 4500, 2880);
    Frame3 = new QGroupBox(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setFont(captionFont(12));
    Twips::place(Frame3, 480, 5070, 4500, 2880);
    // The item number heads each group on its right, where a Persian reader starts
    // (sub-control positions are mirrored in a right-to-left window).
    for (QGroupBox *group : {Frame2, Frame3})
        group->setStyleSheet(QStringLiteral(
            "QGroupBox::title { subcontrol-position: top left; }"
            // A choice over a stored answer, not yet written: marked until the commit.
            " QRadioButton[changed=\"true\"] { background-color: #ffe08a; color: #000000; }"));

    m_fatherGroup = new QButtonGroup(this);
    m_motherGroup = new QButtonGroup(this);
    for (int value = 1; value <= 6; ++value) {
        const int top = 330 + (value - 1) * 420;
        Option[value] = new QRadioButton(optionCaption(value), Frame2);
        Option[value]->setObjectName(QStringLiteral("Option%1").arg(value));
        Twips::place(Option[value], 150, top, 4200, 390);
        m_fatherGroup->addButton(Option[value], value);
        Opt[value] = new QRadioButton(optionCaption(value), Frame3);
        Opt[value]->setObjectName(QStringLiteral("Opt%1").arg(value));
        Twips::place(Opt[value], 150, top, 4200, 390);
        m_motherGroup->addButton(Opt[value], value);
        // Two groups share the captions: the name says whose answer it is.
        AccessibleNames::name(Option[value], TestingTexts::father() + QStringLiteral(" — ") + optionCaption(value));
        AccessibleNames::name(Opt[value], TestingTexts::mother() + QStringLiteral(" — ") + optionCaption(value));
        // With the focus in a group, the digits 1 to 6 choose its answer.
        Option[value]->installEventFilter(this);
        Opt[value]->installEventFilter(this);
    }
    // Only the examinee's own clicks store a choice; showing a stored answer does not.
    // Every answer given is written at the next commit, even one equal to
    // what was read: with two seats answering for one examinee, the later
    // answer wins.
    const auto choose = [this](Parent parent, const QString &item, int value) {
        const bool wasComplete = answeredForBoth() == LastItem;
        m_pending.set(parent, item.toInt(), value);
        showChangeMarks();
        showProgress();
        if (!wasComplete && answeredForBoth() == LastItem)
            announceComplete();
    };
    connect(m_fatherGroup, &QButtonGroup::idClicked, this,
            [this, choose](int value) { choose(Parent::Father, m_fatherField, value); });
    connect(m_motherGroup, &QButtonGroup::idClicked, this,
            [this, choose](int value) { choose(Parent::Mother, m_motherField, value); });

    CmdBack = captionButton(this, "CmdBack", TestingTexts::back());
    Twips::place(CmdBack, 7980, 8280, 1500, 555);
    CmdNext = captionButton(this, "CmdNext", TestingTexts::next());
    Twips::place(CmdNext, 6330, 8280, 1500, 555);
    CmdNext->setDefault(true);
    Command5 = captionButton(this, "Command5", TestingTexts::saveAndExit());
    Twips::place(Command5, 480, 8280, 2235, 555);
    connect(CmdNext, &QPushButton::clicked, this, [this] { moveBy(1); });
    connect(CmdBack, &QPushButton::clicked, this, [this] { moveBy(-1); });
    connect(Command5, &QPushButton::clicked, this, &FrmTest::saveAndExit);

    // Tab follows the page from the item number through the father's and the
    // mother's answers. After the answers it reaches "بعدي" before "قبلي":
    // a keyboard user who tabs on from the mother's answer and presses Enter
    // goes on, never back over answers already given.
    QWidget::setTabOrder(Text6, Option[1]);
    for (int value = 1; value < 6; ++value)
        QWidget::setTabOrder(Option[value], Option[value + 1]);
    QWidget::setTabOrder(Option[6], Opt[1]);
    for (int value = 1; value < 6; ++value)
        QWidget::setTabOrder(Opt[value], Opt[value + 1]);
    QWidget::setTabOrder(Opt[6], CmdNext);
    QWidget::setTabOrder(CmdNext, CmdBack);
    QWidget::setTabOrder(CmdBack, Command5);

    for (QWidget *w : {static_cast<QWidget *>(SkinLabel2_7), static_cast<QWidget *>(SkinLabel2_8),
                       static_cast<QWidget *>(Frame2), static_cast<QWidget *>(Frame3),
                       static_cast<QWidget *>(CmdNext), static_cast<QWidget *>(CmdBack),
                       static_cast<QWidget *>(Command5)})
        w->hide();
}

bool FrmTest::load(QString *error)
{
    Twips::move(this, 2340, 765);
    if (!Theme::applyCurrent(this, error))
        return false;
    const QString main = Database::mainPath();
    Adodc3 = new DataSource(main, QStringLiteral("IDE"), this);
    Adodc6 = new DataSource(main, QStringLiteral("QU"), this);
    if (!DataSource::openAll({Adodc3, Adodc6}, error))
        return false;
    connect(AnswerRecords::changes(), &AnswerRecords::Notifier::stored, this, [this](const QString &code) {
        if (!m_writing && !m_code.isEmpty() && code == m_code)
            showStoredElsewhere();
    });
    bindField(*Adodc3, Text1, QStringLiteral("Code"));
    bindField(*Adodc3, Text2, QStringLiteral("FName"));
    bindField(*Adodc3, Text3, QStringLiteral("LName"));
    bindField(*Adodc3, Text4, QStringLiteral("Jens"));
    bindField(*Adodc3, Text5, QStringLiteral("Sen"));
    bindField(*Adodc3, Text7, QStringLiteral("Taahol"));
    bindField(*Adodc3, Text8, QStringLiteral("Tahsil"));
    bindField(*Adodc3, Text9, QStringLiteral("Date"));
    bindField(*Adodc3, Text10, QStringLiteral("Time"));
    return true;
}

bool FrmTest::prepare(const QString &code)
{
    if (!Adodc3->setFilter(QStringLiteral("Code"), code)) {
        reportReadError(*Adodc3, parentWidget() ? parentWidget() : this);
        return false;
    }
    if (!Adodc3->hasCurrent()) {
        prompts().refusal(parentWidget() ? parentWidget() : this, TestingTexts::noSuchPerson());
        return false;
    }
    // The tablet answers this examinee now: two places editing one answer
    // would let one replace the other's unseen.
    if (RemoteServer::instance().hasSession(code)) {
        prompts().refusal(parentWidget() ? parentWidget() : this,
                          QStringLiteral("جلسه تبلت آزمودني %1 (كد %2) باز است و پاسخ ها روي تبلت داده مي شود. "
                                         "آزمون اين آزمودني پس از پايان آن جلسه باز مي شود؛ جلسه را در پنجره "
                                         "«جلسه هاي تبلت» پايان دهيد.")
                              .arg(Adodc3->field(QStringLiteral("FName")).trimmed(), code));
        return false;
    }
    // Both answer records must exist before the examinee answers: a choice
    // without a record to go to would be lost.
    QWidget *owner = parentWidget() ? parentWidget() : this;
    AnswerRecords::Failure failure;
    if (!AnswerRecords::ensureRecords(code, &failure)) {
        const QString what = failure.recordRefused ? AnswerRecords::recordTitle(failure.refusedBy)
                                                   : QStringLiteral("پاسخ ها");
        prompts().message(owner, QStringLiteral("%1 ساخته نشد و آزمون اجرا نمي شود.\n%2").arg(what, failure.text),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return false;
    }
    QString why;
    if (!AnswerRecords::read(code, &m_stored, &why)) {
        prompts().message(owner, QStringLiteral("بانک اطلاعات خوانده نشد.\n%1").arg(why), QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
        return false;
    }
    releaseExaminee();
    m_code = code;
    TestWindows::opened(code);
    m_claimed = true;
    m_pending.clear();
    Frame1->hide();
    SkinLabel3->show();
    CmdRemote->setEnabled(true);
    return true;
}

void FrmTest::answerRemotely()
{
    // What was chosen here is written before the tablet answers the same
    // records; when it could not be (the message was shown), no session.
    if (!commitAnswers())
        return;
    // The examinee goes over to the tablet: this window lets go of him and
    // closes once the session has started; when it could not start (the
    // message was shown), he stays here.
    const QString code = m_code;
    releaseExaminee();
    if (!RemoteSessions::instance().start(parentWidget() ? parentWidget() : this, code)) {
        TestWindows::opened(code);
        m_claimed = true;
        return;
    }
    saveAndExit();
}

void FrmTest::start()
{
    SkinLbl5->show();
    SkinLabel3->hide();
    SkinLabel4->hide();
    SkinLabel6->hide();
    for (QWidget *w : {static_cast<QWidget *>(Frame1), static_cast<QWidget *>(Frame2),
                       static_cast<QWidget *>(Frame3), static_cast<QWidget *>(SkinLabel2_7),
                       static_cast<QWidget *>(SkinLabel2_8), static_cast<QWidget *>(Text6),
                       static_cast<QWidget *>(LblProgress), static_cast<QWidget *>(CmdNext),
                       static_cast<QWidget *>(CmdBack)})
        w->show();
    // A test begun earlier goes on where it stopped, not at item 1 again.
    // Through 0 so that the item is displayed even when the box already holds it.
    Text6->setText(QStringLiteral("0"));
    Text6->setText(numberText(firstUnansweredItem()));
    Command1->hide();
    focusAnswers();
    Command5->show();
}

// Runs on every change of Text6, including the changes it makes itself;
// each step reads the box anew, so a nested change has already displayed
// its item when the outer one goes on.
void FrmTest::showItem()
{
    auto value = [this] { return leadingNumber(Text6->text()); };

    if (Text6->text().isEmpty()) {
        SkinLbl5->clear();
        Text6->setText(QStringLiteral("1"));
    }
    if (value() < 0) {
        prompts().notice(this, TestingTexts::start(), 1000);
        Text6->setText(QStringLiteral("1"));
        m_fatherField = QStringLiteral("1");
        Frame2->setTitle(QStringLiteral("1"));
        Frame3->setTitle(QStringLiteral("1"));
    }
    if (value() == 0)
        return; // the neutral value the start and the back button pass through
    if (value() > LastItem) {
        commitAnswers();
        prompts().notice(this, TestingTexts::end(), 1000);
        Text6->setText(numberText(LastItem));
        Frame2->setTitle(numberText(LastItem));
        Frame3->setTitle(numberText(LastItem));
    }
    if (value() > LastItem)
        return;

    // "05" is item 5: the item and its answer fields are named without leading zeros.
    const QString item = numberText(value());
    Adodc6->setFilter(QStringLiteral("ID"), item);
    SkinLbl5->setText(Adodc6->field(QStringLiteral("QUs")));
    m_fatherField = item;
    m_motherField = item;
    Frame2->setTitle(item);
    Frame3->setTitle(item);
    setGroup(m_fatherGroup, answer(Parent::Father, int(value())));
    setGroup(m_motherGroup, answer(Parent::Mother, int(value())));
    showChangeMarks();
    const QString spoken = QStringLiteral(" — سوال ") + Digits::persian(int(value()));
    Frame2->setAccessibleName(TestingTexts::father() + spoken);
    Frame3->setAccessibleName(TestingTexts::mother() + spoken);
    showProgress();
}

int FrmTest::firstUnansweredItem() const
{
    for (int item = 1; item <= LastItem; ++item)
        if (answer(Parent::Father, item).isEmpty() || answer(Parent::Mother, item).isEmpty())
            return item;
    return 1;
}

int FrmTest::answeredForBoth() const
{
    int answered = 0;
    for (int item = 1; item <= LastItem; ++item)
        if (!answer(Parent::Father, item).isEmpty() && !answer(Parent::Mother, item).isEmpty())
            ++answered;
    return answered;
}

void FrmTest::showProgress()
{
    LblProgress->setText(Digits::persian(answeredForBoth()) + QStringLiteral(" از ")
                         + Digits::persian(LastItem));
}

void FrmTest::announceComplete()
{
    // The last blank has just been answered: the answers are written first,
    // so that what the message says is already on disk. When they could not
    // be, the failure was said instead and they stay pending.
    if (!commitAnswers())
        return;
    prompts().message(this,
                      QStringLiteral("آزمون کامل شد: به همه %1 سوال براي پدر و مادر پاسخ داده شده و ذخيره شد.")
                          .arg(Digits::persian(LastItem)),
                      QStringLiteral("پايان آزمون"), Prompts::Icon::Information);
}

void FrmTest::focusAnswers()
{
    // Where the father has answered and the mother has not (a test reopened
    // to fill her blanks), the keys go to her options: on his, the first
    // digit typed would replace his stored answer unseen.
    const int item = m_fatherField.toInt();
    if (item >= 1 && item <= LastItem && !answer(Parent::Father, item).isEmpty()
        && answer(Parent::Mother, item).isEmpty()) {
        focusMotherAnswers();
        return;
    }
    // Otherwise the father's answer first: the one already chosen, else the first.
    QAbstractButton *chosen = m_fatherGroup->checkedButton() ? m_fatherGroup->checkedButton() : Option[1];
    chosen->setFocus(Qt::OtherFocusReason);
}

void FrmTest::focusMotherAnswers()
{
    QAbstractButton *answer = m_motherGroup->checkedButton() ? m_motherGroup->checkedButton() : Opt[1];
    answer->setFocus(Qt::OtherFocusReason);
}

bool FrmTest::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const QString text = key->text();
    const int digit = text.size() == 1 ? Digits::value(text.at(0)) : -1;
    if (digit < 1 || digit > 6)
        return false;
    auto *option = qobject_cast<QRadioButton *>(watched);
    QButtonGroup *group = option ? option->group() : nullptr;
    if (!group || (group != m_fatherGroup && group != m_motherGroup))
        return false;
    // A click, as the examinee's mouse would give: it stores the choice.
    // The father's answer given, the keys go on to the mother's; hers given,
    // the focus stays with it and Enter (the default "بعدي") moves on. No Tab
    // is needed, so none can land on "قبلي" and send the next digits back
    // over an earlier item's answers.
    QAbstractButton *chosen = group->button(digit);
    chosen->click();
    if (group == m_fatherGroup)
        focusMotherAnswers();
    else
        chosen->setFocus(Qt::OtherFocusReason);
    return true;
}

void FrmTest::setGroup(QButtonGroup *group, const QString &holder)
{
    if (holder.isEmpty()) {
        // An exclusive group cannot be emptied button by button.
        group->setExclusive(false);
        for (QAbstractButton *b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
        return;
    }
    const int value = holder.size() == 1 ? holder.at(0).unicode() - '0' : -1;
    if (value >= 1 && value <= 6)
        group->button(value)->setChecked(true);
    // Anything else stored there leaves the group as it was.
}

bool FrmTest::isMarkedChanged(Parent parent) const
{
    for (QAbstractButton *b : (parent == Parent::Father ? m_fatherGroup : m_motherGroup)->buttons())
        if (b->property("changed").toBool())
            return true;
    return false;
}

void FrmTest::showChangeMarks()
{
    const int item = m_fatherField.toInt();
    for (Parent parent : {Parent::Father, Parent::Mother}) {
        QButtonGroup *group = parent == Parent::Father ? m_fatherGroup : m_motherGroup;
        // A stored answer replaced by a choice not yet written; a first
        // answer, or the same one again, is no change.
        const QString stored = item >= 1 && item <= LastItem ? m_stored.text(parent, item) : QString();
        const bool changed = !stored.isEmpty() && answer(parent, item) != stored;
        for (QAbstractButton *b : group->buttons()) {
            const bool mark = changed && b == group->checkedButton();
            if (b->property("changed").toBool() == mark)
                continue;
            b->setProperty("changed", mark);
            b->setToolTip(mark ? QStringLiteral("پاسخ تغيير کرده و هنوز ذخيره نشده است") : QString());
            // A style sheet reads a dynamic property only when polished again.
            b->style()->unpolish(b);
            b->style()->polish(b);
        }
    }
}

QString FrmTest::answer(Parent parent, int item) const
{
    if (m_pending.has(parent, item)) {
        const int value = m_pending.value(parent, item);
        return value == 0 ? QString() : numberText(value);
    }
    return m_stored.text(parent, item);
}

bool FrmTest::commitAnswers()
{
    if (m_pending.isEmpty() || m_code.isEmpty())
        return true;
    m_writing = true;
    AnswerRecords::Failure failure;
    const bool written = AnswerRecords::commit(m_code, m_pending, QString(), &failure);
    m_writing = false;
    if (written) {
        m_storedHere = true;
        m_pending.applyTo(&m_stored);
        m_pending.clear();
        showChangeMarks();
        return true;
    }
    const QString what = failure.recordRefused ? AnswerRecords::recordTitle(failure.refusedBy) : QStringLiteral("پاسخ ها");
    prompts().message(this,
                      QStringLiteral("%1 ذخيره نشد.\n%2\nاطلاعات وارد شده روي صفحه باقي مانده است؛ دوباره امتحان کنيد.")
                          .arg(what, failure.text),
                      QStringLiteral("خطا"), Prompts::Icon::Critical);
    return false;
}

void FrmTest::showStoredElsewhere()
{
    AnswerRecords::Answers fresh;
    QString why;
    // A read that fails leaves the window as it was: nothing of its own is
    // lost, and the next item shown is read again at the next change.
    if (!AnswerRecords::read(m_code, &fresh, &why))
        return;
    m_stored = fresh;
    // Before the start nothing is on screen yet: start() shows what is read.
    const int item = m_fatherField.toInt();
    if (item < 1 || item > LastItem)
        return;
    setGroup(m_fatherGroup, answer(Parent::Father, item));
    setGroup(m_motherGroup, answer(Parent::Mother, item));
    showChangeMarks();
    showProgress();
}

bool FrmTest::commitIdentity()
{
    return !Adodc3->hasCurrent() || commitOrReport(*Adodc3, this, identityText());
}

void FrmTest::moveBy(int step)
{
    commitAnswers();
    Text6->setText(numberText(leadingNumber(Text6->text()) + step));
    // The keyboard goes on where the next answers are.
    QWidget *focus = focusWidget();
    if (!focus || focus == CmdNext || focus == CmdBack || Frame2->isAncestorOf(focus) || Frame3->isAncestorOf(focus))
        focusAnswers();
}

bool FrmTest::mayClose(bool allSaved)
{
    if (allSaved)
        return true;
    return prompts().question(this,
                              QStringLiteral("بعضي از پاسخ ها ذخيره نشد. اگر پنجره بسته شود اين پاسخ ها از دست مي روند.\n"
                                             "آيا پنجره بدون ذخيره بسته شود؟"),
                              QStringLiteral("خطا"), Prompts::Icon::Warning);
}

void FrmTest::saveAndExit()
{
    if (m_closing)
        return;
    bool saved = commitAnswers();
    saved = commitIdentity() && saved;
    // The row names only what this window stored: answers given on the
    // tablet have rows of their own.
    if (saved && m_storedHere)
        AuditLog::record(AuditLog::Action::AnswersSaved, Adodc3->field(QStringLiteral("Code")),
                         AuditLog::answersDetail(QStringLiteral("آزمون"), m_stored.answered(Parent::Father),
                                                 m_stored.answered(Parent::Mother)));
    if (!mayClose(saved))
        return;
    m_closing = true;
    releaseExaminee();
    QDialog::accept();
}

void FrmTest::reject()
{
    // Esc is the window's cancel button "ذخيره و خروج"; the title bar's close
    // comes here too, and keeps every answer already chosen.
    saveAndExit();
}

void openTestSession(QWidget &main)
{
    // Without a mother record there is nothing to answer into: the main
    // window asks before it calls, and so does any other way in.
    bool read = false;
    QString error;
    if (!Database::hasRecords(Database::mainPath(), QStringLiteral("Answer"), &read, &error)) {
        if (!read)
            prompts().message(&main, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    FrmTest window(&main);
    if (!window.load(&error)) {
        prompts().message(&main, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    const QString word = ClinicSettings::instance().record().word;
    const QString code = Digits::examineeCode(prompts().input(
        &main, TestingTexts::codePrompt(word), word + TestingTexts::codeTitleGap() + TestingTexts::codeTitleTail()));
    if (code.isEmpty()) {
        prompts().refusal(&main, TestingTexts::mustEnterHead() + word + TestingTexts::mustEnterTail());
        return;
    }
    if (!window.prepare(code))
        return;
    window.exec();
}
