#include "shell/RegistrationPanel.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FitText.h"
#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "core/Database.h"
#include "core/Examinees.h"
#include "core/PersianDate.h"
#include "core/PersianText.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"

#include <QRect>

#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>

namespace {

// Three columns of label and box, laid out from the right as the panel reads.
constexpr int RightLabel = 6900, RightBox = 5480;
constexpr int MiddleLabel = 4150, MiddleBox = 2730;
constexpr int LeftLabel = 1400, LeftBox = 120;
constexpr int BoxWidth = 1400, LabelWidth = 1140, RowHeight = 420;
constexpr int Rows[] = {220, 870, 1520, 2170};

QLabel *fieldLabel(QWidget *panel, const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, panel);
    label->setTextFormat(Qt::PlainText); // the clinic's own word lands here
    label->setObjectName(QLatin1String(name));
    label->setFont(captionFont());
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(label, left, top, LabelWidth, RowHeight);
    return label;
}

QLineEdit *fieldBox(QWidget *panel, const char *name, int left, int top)
{
    auto *box = new QLineEdit(panel);
    keepCharactersWhole(box);
    box->setObjectName(QLatin1String(name));
    box->setFont(captionFont());
    Twips::place(box, left, top, BoxWidth, RowHeight);
    FitText::keepStartInView(box);
    return box;
}

QComboBox *fieldList(QWidget *panel, const char *name, const QStringList &entries, int left, int top)
{
    auto *list = new QComboBox(panel);
    list->setObjectName(QLatin1String(name));
    list->setFont(captionFont());
    list->addItems(entries);
    list->setCurrentIndex(-1); // a freshly loaded window starts without a choice
    Twips::place(list, left, top, BoxWidth, RowHeight);
    return list;
}

// The lists are not bound themselves; their choice reaches the record through these.
QLineEdit *hiddenBox(QWidget *panel, const char *name)
{
    auto *box = new QLineEdit(panel);
    box->setObjectName(QLatin1String(name));
    box->hide();
    return box;
}

} // namespace

RegistrationPanel::RegistrationPanel(QWidget *parent)
    : Panel(parent, "Frame10", QRect(105, 1005, 8160, 2895))
{
}

DataSource *RegistrationPanel::createSource()
{
    m_source = new DataSource(Database::mainPath(), QStringLiteral("IDE"), this);
    return m_source;
}

void RegistrationPanel::build()
{
    QWidget *panel = this;

    SkinLbl = fieldLabel(panel, "SkinLbl", QStringLiteral(" : كد آزمودني"), RightLabel, Rows[0]);
    Text11 = fieldBox(panel, "Text11", RightBox, Rows[0]);
    DigitKeyFilter::install(Text11);
    fieldLabel(panel, "FNameLabel", QStringLiteral(" :نام"), RightLabel, Rows[1]);
    Text6 = fieldBox(panel, "Text6", RightBox, Rows[1]);
    fieldLabel(panel, "LNameLabel", QStringLiteral(" :نام خانوادگي"), RightLabel, Rows[2]);
    Text4 = fieldBox(panel, "Text4", RightBox, Rows[2]);
    fieldLabel(panel, "TahsilLabel", QStringLiteral(" :تحصيلات"), RightLabel, Rows[3]);
    Text7 = fieldBox(panel, "Text7", RightBox, Rows[3]);

    fieldLabel(panel, "JensLabel", QStringLiteral(" :جنس"), MiddleLabel, Rows[0]);
    Combo2 = fieldList(panel, "Combo2", {QStringLiteral("مرد"), QStringLiteral("زن")}, MiddleBox, Rows[0]);
    Combo2->setToolTip(QStringLiteral("جنسيت را انتخاب كنيد"));
    fieldLabel(panel, "SenLabel", QStringLiteral(" :سن"), MiddleLabel, Rows[1]);
    Text5 = fieldBox(panel, "Text5", MiddleBox, Rows[1]);
    limitLength(Text5, 2);
    DigitKeyFilter::install(Text5);
    fieldLabel(panel, "TaaholLabel", QStringLiteral(" :تاهل"), MiddleLabel, Rows[2]);
    Combo1 = fieldList(panel, "Combo1",
                       {QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"),
                        QStringLiteral("بيوه")},
                       MiddleBox, Rows[2]);
    Combo1->setToolTip(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
    fieldLabel(panel, "GroupLabel", QStringLiteral(" :گروه"), MiddleLabel, Rows[3]);
    Combo3 = fieldList(panel, "Combo3",
                       {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")},
                       MiddleBox, Rows[3]);

    fieldLabel(panel, "DateLabel", QStringLiteral(" :تاريخ"), LeftLabel, Rows[0]);
    Text8 = fieldBox(panel, "Text8", LeftBox, Rows[0]);
    fieldLabel(panel, "TimeLabel", QStringLiteral(" :ساعت"), LeftLabel, Rows[1]);
    Text9 = fieldBox(panel, "Text9", LeftBox, Rows[1]);
    Text9->setReadOnly(true);

    Command8 = captionButton(panel, "Command8", QStringLiteral("ذخيره"));
    Twips::place(Command8, 1400, Rows[2] + 260, 1140, 555);
    Command10 = captionButton(panel, "Command10", QStringLiteral("انصراف"));
    Twips::place(Command10, LeftBox, Rows[2] + 260, 1140, 555);

    Text16 = hiddenBox(panel, "Text16");
    Text15 = hiddenBox(panel, "Text15");
    Text17 = hiddenBox(panel, "Text17");
    const auto copyOnChange = [this](QComboBox *list, QLineEdit *box) {
        connect(list, &QComboBox::currentTextChanged, box, &QLineEdit::setText);
        connect(list, &QComboBox::activated, box, [list, box] { box->setText(list->currentText()); });
    };
    copyOnChange(Combo2, Text16);
    copyOnChange(Combo1, Text15);
    copyOnChange(Combo3, Text17);

    // Each box is named by its caption; the hidden copies of the lists by theirs.
    const std::pair<const char *, QWidget *> captions[] = {
        {"SkinLbl", Text11},  {"FNameLabel", Text6}, {"LNameLabel", Text4}, {"TahsilLabel", Text7},
        {"JensLabel", Combo2}, {"SenLabel", Text5},   {"TaaholLabel", Combo1}, {"GroupLabel", Combo3},
        {"DateLabel", Text8}, {"TimeLabel", Text9},
    };
    for (const auto &[labelName, box] : captions)
        AccessibleNames::label(panel->findChild<QLabel *>(QLatin1String(labelName)), box);
    AccessibleNames::name(Text16, Combo2->accessibleName());
    AccessibleNames::name(Text15, Combo1->accessibleName());
    AccessibleNames::name(Text17, Combo3->accessibleName());
    // A long education shrinks to fit its box rather than being cut.
    FitText::install(Text7);

    connect(Command8, &QPushButton::clicked, this, &RegistrationPanel::save);
    connect(Command10, &QPushButton::clicked, this, &RegistrationPanel::cancel);
}

void RegistrationPanel::bind()
{
    bindField(*m_source, Text11, QStringLiteral("Code"));
    bindField(*m_source, Text6, QStringLiteral("FName"));
    bindField(*m_source, Text4, QStringLiteral("LName"));
    bindField(*m_source, Text16, QStringLiteral("Jens"));
    bindField(*m_source, Text5, QStringLiteral("Sen"));
    bindField(*m_source, Text15, QStringLiteral("Taahol"));
    bindField(*m_source, Text17, QStringLiteral("Group"));
    bindField(*m_source, Text7, QStringLiteral("Tahsil"));
    bindField(*m_source, Text8, QStringLiteral("Date"));
    bindField(*m_source, Text9, QStringLiteral("Time"));
}

void RegistrationPanel::sourceOpened()
{
    if (Text11)
        bind();
}

void RegistrationPanel::setWord(const QString &word)
{
    m_word = word;
    if (!Text11)
        return;
    SkinLbl->setText(word);
    AccessibleNames::name(Text11, word);
}

void RegistrationPanel::ensureBuilt()
{
    if (Text11)
        return;
    build();
    setWord(m_word);
    if (m_source && m_source->isOpen())
        bind();
}

void RegistrationPanel::open()
{
    ensureBuilt();
    showInPlace();
    m_source->addNew();
    // Every registration starts with nothing chosen: a list left on the last
    // examinee's sex or group would store a choice nobody made for this one.
    for (QComboBox *list : {Combo1, Combo2, Combo3})
        list->setCurrentIndex(-1);
    for (QLineEdit *box : {Text15, Text16, Text17})
        box->clear();
    Text9->setText(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
    Text8->setText(PersianDate::text(QDate::currentDate(), 0));
    Text6->setFocus();
    proposeCode();
}

void RegistrationPanel::proposeCode()
{
    QString proposal, why;
    if (!Examinees::proposeCode(Database::mainPath(), &proposal, &why))
        prompts().message(window(), why, QStringLiteral("خطا"), Prompts::Icon::Warning);
    Text11->setText(proposal);
}

void RegistrationPanel::copyListsToHiddenBoxes()
{
    Text15->setText(Combo1->currentText());
    Text16->setText(Combo2->currentText());
    Text17->setText(Combo3->currentText());
}

void RegistrationPanel::save()
{
    copyListsToHiddenBoxes();

    // The rules (required fields, the code free and not in the recycle bin,
    // both records in one transaction) are the examinee layer's; the panel
    // shows what it answers and keeps what was typed until it is stored.
    Examinees::Examinee examinee;
    for (const Examinees::Field &f : Examinees::fields())
        examinee.set(f.name, m_source->field(f.name));
    const Examinees::Registration done = Examinees::registerExaminee(Database::mainPath(), examinee);
    if (Text11->text() != done.code)
        Text11->setText(done.code);

    using Outcome = Examinees::Registration::Outcome;
    switch (done.outcome) {
    case Outcome::Refused: {
        prompts().refusal(window(), done.message);
        const std::pair<const char *, QWidget *> focus[] = {
            {"Code", Text11}, {"FName", Text6},  {"LName", Text4},  {"Jens", Combo2},
            {"Sen", Text5},   {"Taahol", Combo1}, {"Group", Combo3}, {"Tahsil", Text7},
        };
        for (const auto &[field, box] : focus)
            if (done.field == QLatin1String(field))
                box->setFocus();
        return;
    }
    case Outcome::Failed:
        prompts().message(window(), done.message, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    case Outcome::TakenMeanwhile:
        // Everything typed stays; only the code moves on to a free one.
        Text11->setText(done.proposal);
        prompts().message(window(), done.message, QStringLiteral("پيام"), Prompts::Icon::Information);
        Text11->setFocus();
        return;
    case Outcome::Done:
        break;
    }

    m_source->refresh();
    emit registered();
    // The code is what the test, the scoring and the answer sheet ask for:
    // it is said once the examinee is stored, not left to be guessed.
    const QString name = (examinee.value(QStringLiteral("FName")) + QLatin1Char(' ')
                          + examinee.value(QStringLiteral("LName"))).trimmed();
    const QString word = m_word.trimmed().isEmpty() ? QStringLiteral("کد آزمودني") : m_word.trimmed();
    prompts().message(window(),
                      QStringLiteral("آزمودني «%1» ثبت شد.\n%2: %3").arg(name, word, PersianText::isolated(done.code)),
                      QStringLiteral("پيام"), Prompts::Icon::Information);
}

void RegistrationPanel::cancel()
{
    m_source->refresh();
    emit cancelled();
}

bool RegistrationPanel::hasUnsavedInput() const
{
    if (!Text11 || isHidden() || !(m_source && m_source->isOpen()) || !m_source->isNew())
        return false;
    for (const QLineEdit *box : {Text6, Text4, Text5, Text7})
        if (!box->text().isEmpty())
            return true;
    for (const QComboBox *list : {Combo1, Combo2, Combo3})
        if (list->currentIndex() >= 0)
            return true;
    return false;
}

void RegistrationPanel::dropNewRecord()
{
    if (m_source && m_source->isOpen() && !m_source->isEmpty())
        m_source->refresh();
}
