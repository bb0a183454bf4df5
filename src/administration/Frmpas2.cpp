#include "administration/Frmpas2.h"

#include "core/ClinicSettings.h"
#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "core/DataSource.h"
#include "widgets/Binding.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "widgets/Theme.h"
#include "administration/TestingTexts.h"
#include "core/PersianText.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int CommitEvery = 10;

using PersianText::isolated;

bool isAnswer(const QString &value)
{
    return value.size() == 1 && value.at(0) >= QLatin1Char('1') && value.at(0) <= QLatin1Char('6');
}

} // namespace

Frmpas2::Frmpas2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frmpas2"));
    // No caption text; an empty title would make Qt show the program's name instead.
    setWindowTitle(QStringLiteral(" "));
    // The title bar stays empty as designed; a screen reader still names the window.
    setAccessibleName(QStringLiteral("پاسخنامه"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(captionFont());
    Twips::fixWindowSize(this, 12480, 9945);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Frame3 = new QFrame(this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setFrameShape(QFrame::NoFrame);
    Twips::place(Frame3, 60, -135, 12300, 1005);
    SkinLabel1 = new QLabel(TestingTexts::sheetLegend1(), Frame3);
    SkinLabel1->setObjectName(QStringLiteral("SkinLabel1"));
    SkinLabel2 = new QLabel(TestingTexts::sheetLegend2(), Frame3);
    SkinLabel2->setObjectName(QStringLiteral("SkinLabel2"));
    for (QLabel *label : {SkinLabel1, SkinLabel2}) {
        label->setFont(captionFont(12));
        // Absolute: a right-to-left window would mirror a plain right alignment.
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    }
    Twips::place(SkinLabel1, 405, 225, 10725, 420);
    Twips::place(SkinLabel2, 405, 540, 10725, 420);

    Frame1 = new QGroupBox(TestingTexts::mother(), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame2 = new QGroupBox(TestingTexts::father(), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    buildPanel(Mother);
    buildPanel(Father);

    Command2 = captionButton(this, "Command2", TestingTexts::exit());
    Twips::place(Command2, 7695, 9225, 1215, 465);
    Command1 = captionButton(this, "Command1", TestingTexts::save());
    Twips::place(Command1, 6375, 9225, 1215, 465);
    Command3 = captionButton(this, "Command3", TestingTexts::chooseExaminee());
    Twips::place(Command3, 4275, 9225, 1995, 465);
    Text4 = new QLineEdit(this);
    keepCharactersWhole(Text4);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setFont(captionFont(12));
    Text4->setAlignment(Qt::AlignCenter);
    Twips::place(Text4, 2055, 9225, 855, 465);
    // The code box's caption stands right of it, where it is read first; its
    // words are set from the clinic's own word when the sheet is loaded.
    codeCaption = new QLabel(QStringLiteral("کد آزمودني:"), this);
    codeCaption->setObjectName(QStringLiteral("codeCaption"));
    codeCaption->setTextFormat(Qt::PlainText); // the clinic's own word lands here
    codeCaption->setFont(captionFont(11));
    codeCaption->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(codeCaption, 2955, 9225, 1275, 465);
    Text10 = new QLineEdit(this);
    Text10->setObjectName(QStringLiteral("Text10"));
    Text10->setFont(captionFont(12));
    Text10->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Text10->setFrame(false);
    Text10->setEnabled(false);
    Twips::place(Text10, 60, 9225, 1935, 465);
    AccessibleNames::label(codeCaption, Text4);
    AccessibleNames::name(Text10, QStringLiteral("نام آزمودني"));

    unsavedWarning = new QLabel(this);
    unsavedWarning->setObjectName(QStringLiteral("unsavedWarning"));
    unsavedWarning->setTextFormat(Qt::PlainText);
    unsavedWarning->setWordWrap(true);
    unsavedWarning->setFont(captionFont(9));
    unsavedWarning->setStyleSheet(QStringLiteral("QLabel#unsavedWarning { color: #a00000; background: #fff3f3; }"));
    unsavedWarning->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(unsavedWarning, 8990, 9120, 3400, 780);
    unsavedWarning->hide();

    // A kill loses at most the last 2 seconds of typing: what was keyed is
    // written once the keys stop for that long, and no key waits longer.
    pauseCommit = new QTimer(this);
    pauseCommit->setObjectName(QStringLiteral("pauseCommit"));
    pauseCommit->setSingleShot(true);
    pauseCommit->setTimerType(Qt::PreciseTimer);
    pauseCommit->setInterval(PauseCommitMs);
    connect(pauseCommit, &QTimer::timeout, this, &Frmpas2::commitWhileTyping);
    // Another program taking the focus may be the last thing before a crash or
    // a power cut: what is on screen goes to the file first.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            commitWhileTyping();
    });

    connect(Command1, &QPushButton::clicked, this, &Frmpas2::save);
    connect(Command2, &QPushButton::clicked, this, &Frmpas2::exitWindow);
    connect(Command3, &QPushButton::clicked, this, &Frmpas2::chooseExaminee);
    connect(Text4, &QLineEdit::returnPressed, this, &Frmpas2::chooseExaminee);

    // Tab follows the sheet as it is read: the father's boxes (on the right)
    // in item order, then the mother's, then the bottom row from the right.
    QWidget *previous = Text4;
    for (QLineEdit **boxes : {Txt3, Txt1}) {
        for (int item = 1; item <= Items; ++item) {
            QWidget::setTabOrder(previous, boxes[item]);
            previous = boxes[item];
        }
    }
    for (QWidget *next : {static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command1),
                          static_cast<QWidget *>(Command3)}) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    Text4->setFocus();
}

Frmpas2::~Frmpas2() = default;

void Frmpas2::buildPanel(Parent parent)
{
    QGroupBox *panel = parent == Mother ? Frame1 : Frame2;
    QLineEdit **boxes = parent == Mother ? Txt1 : Txt3;
    QLabel **labels = parent == Mother ? SkinLbl1 : SkinLbl2;
    const QString boxName = parent == Mother ? QStringLiteral("Txt1_%1") : QStringLiteral("Txt3_%1");
    const QString labelName = parent == Mother ? QStringLiteral("SkinLbl1_%1") : QStringLiteral("SkinLbl2_%1");

    panel->setFont(captionFont(12));
    // The answer panels keep their light blue on every theme, so the digits read the same.
    panel->setStyleSheet(QStringLiteral(
        "QGroupBox { background-color: #cde6fb; color: #13304f; border: 1px solid #7f9fc0; border-radius: 4px; }"
        " QGroupBox::title { color: #13304f; subcontrol-origin: margin; subcontrol-position: top left; padding: 0 6px; }"
        " QLabel { color: #13304f; background: transparent; }"
        " QLineEdit { background-color: #ffffff; color: #000000; border: 1px solid #4f6f94;"
        " selection-background-color: #3b5b85; selection-color: #ffffff; padding: 1px; }"
        " QLineEdit:focus { border: 2px solid #13304f; padding: 0px; }"
        // An answer keyed over a stored one, not yet written: seen at a glance
        // until the commit, so a digit that replaced another never goes unnoticed.
        " QLineEdit[changed=\"true\"] { background-color: #ffe08a; border: 2px solid #b35c00; padding: 0px; }"));
    if (parent == Mother)
        Twips::place(panel, 45, 900, 6165, 8205);
    else
        Twips::place(panel, 6210, 900, 6120, 8205);

    const QFont boxFont = designFont(QStringLiteral("MS Sans Serif"), 12, true);
    const QFont labelFont = designFont(QStringLiteral("MS Sans Serif"), 9, true);
    for (int item = 1; item <= Items; ++item) {
        const int column = (item - 1) / 20;
        const int row = (item - 1) % 20 + 1;
        const int left = 720 + 1440 * column;
        const int top = row <= 10 ? 495 + 360 * (row - 1) : 4365 + 360 * (row - 11);

        auto *box = new QLineEdit(panel);
        box->setObjectName(boxName.arg(item));
        box->setFont(boxFont);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setLayoutDirection(Qt::LeftToRight);
        // Every digit comes from the keyboard, through the key filter.
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setAcceptDrops(false);
        Twips::place(box, left, top, 465, 375);
        box->installEventFilter(this);
        AccessibleNames::name(box, (parent == Mother ? TestingTexts::mother() : TestingTexts::father())
                                       + QStringLiteral(" — سوال ") + Digits::persian(item));
        connect(box, &QLineEdit::textChanged, this,
                [this, parent, item](const QString &text) { entryChanged(parent, item, text); });
        boxes[item] = box;

        auto *label = new QLabel(QString::number(item), panel);
        label->setObjectName(labelName.arg(item));
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignCenter);
        Twips::place(label, left - 405, top + 22, 420, 330);
        labels[item] = label;
    }

    auto *big = new QLabel(parent == Mother ? TestingTexts::mother() : TestingTexts::father(), panel);
    big->setObjectName(parent == Mother ? QStringLiteral("SkinLbl1_74") : QStringLiteral("SkinLbl1_73"));
    big->setFont(captionFont(30));
    big->setAlignment(Qt::AlignCenter);
    if (parent == Mother) {
        Twips::place(big, 4275, 5805, 1410, 1455);
        SkinLbl1_74 = big;
    } else {
        Twips::place(big, 4320, 5805, 1320, 1455);
        SkinLbl1_73 = big;
    }
    panel->hide();
}

bool Frmpas2::load(QString *error)
{
    Twips::move(this, 2085, 45);
    Adodc3 = new DataSource(Database::mainPath(), QStringLiteral("IDE"), this);
    if (!DataSource::openAll({Adodc3}, error))
        return false;
    // The clinic's word is read afresh: another seat may have saved it.
    if (!ClinicSettings::instance().reload(error))
        return false;
    const QString word = ClinicSettings::instance().record().word.trimmed();
    if (!word.isEmpty()) {
        codeCaption->setText(TestingTexts::codePrompt(word));
        AccessibleNames::label(codeCaption, Text4);
    }
    // A long word is written smaller rather than cut.
    QFont fitted = captionFont(11);
    while (fitted.pointSizeF() > 7 && QFontMetrics(fitted).horizontalAdvance(codeCaption->text()) > codeCaption->width())
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    codeCaption->setFont(fitted);
    return Theme::applyCurrent(this, error);
}

QLineEdit *Frmpas2::entryBox(Parent parent, int item) const
{
    if (item < 1 || item > Items)
        return nullptr;
    return parent == Mother ? Txt1[item] : Txt3[item];
}

bool Frmpas2::eventFilter(QObject *watched, QEvent *event)
{
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::FocusIn && box) {
        // A box entered by click or Tab offers its digit for replacement: the
        // next digit typed takes its place and the entry moves on. The click
        // that brought the focus places the cursor after this event, so the
        // selection is made once it is done.
        QTimer::singleShot(0, box, [box] {
            if (box->hasFocus())
                box->selectAll();
        });
        return false;
    }
    // A click into the last box is a move on purpose: it may take a digit again.
    if (event->type() == QEvent::MouseButtonPress)
        m_sheetEnded = false;
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const int code = key->key();
    // Moving between boxes and the window's Esc are not typing.
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab || code == Qt::Key_Escape || code == Qt::Key_Delete) {
        m_sheetEnded = false;
        return false;
    }
    const QString text = key->text();
    const bool typing = !text.isEmpty() || code == Qt::Key_Return || code == Qt::Key_Enter;
    if (!typing) {
        // Arrows, Home, End, modifiers alone. An arrow in the last box is
        // the clinician's own step back into it.
        if (code != Qt::Key_Shift && code != Qt::Key_Control && code != Qt::Key_Alt && code != Qt::Key_Meta
            && code != Qt::Key_AltGr)
            m_sheetEnded = false;
        return false;
    }
    // The mother's box 72 was just keyed and holds the last digit of the
    // sheet: a digit typed on would replace it unseen. It is refused with a
    // beep; Backspace, an arrow, Tab or a click brings the box back.
    if (m_sheetEnded && box == Txt1[Items] && code != Qt::Key_Backspace) {
        prompts().beep();
        return true;
    }
    m_sheetEnded = false;
    m_mode = EntryMode::Keyed;
    if (box) {
        // Restarted by every key, but never put off past the limit for the
        // oldest key still unwritten: a slow typist's digits are kept too.
        if (!m_oldestKey.isValid())
            m_oldestKey.start();
        pauseCommit->start(int(qBound(qint64(0), qint64(PauseCommitMs) - m_oldestKey.elapsed(), qint64(PauseCommitMs))));
    }
    if (code == Qt::Key_Backspace)
        return false;
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1) {
        const QChar c = text.at(0);
        // A box that holds a digit takes a typed one in its place, wherever
        // a click inside it left the cursor: a box of one digit could not
        // take it otherwise, and the keystroke would be lost unnoticed.
        if (box && !box->text().isEmpty() && !box->hasSelectedText() && Digits::value(c) >= 0)
            box->selectAll();
        if (c >= QLatin1Char('0') && c <= QLatin1Char('6'))
            return false;
        // A keyboard in Persian layout types "۵": key it in as "5".
        const int digit = Digits::value(c);
        if (digit >= 0 && digit <= 6) {
            QKeyEvent latin(QEvent::KeyPress, Qt::Key_0 + digit, key->modifiers(), QString(QChar('0' + digit)));
            QCoreApplication::sendEvent(watched, &latin);
            return true;
        }
    }
    prompts().beep();
    return true;
}

void Frmpas2::entryChanged(Parent parent, int item, const QString &text)
{
    // Every answer keyed is written, even one equal to what was read: with
    // two seats answering for one examinee, the later answer wins.
    if (text.isEmpty()) {
        m_pending.set(recordOf(parent), item, 0); // the stored answer is deleted
        markChange(parent, item);
        return;
    }
    if (m_mode == EntryMode::Loading)
        return; // an examinee's answers are being shown, not keyed
    QLineEdit *box = entryBox(parent, item);
    if (isAnswer(text)) {
        m_pending.set(recordOf(parent), item, text.toInt());
        markChange(parent, item);
    } else {
        // A 0 keeps what is stored (on a new sheet the box keeps its 0); the
        // box shows a stored answer again, so the sheet on screen never
        // differs from the record. Nothing but 0 to 6 is keyed.
        const QString stored = answer(parent, item);
        const bool zero = text == QLatin1String("0");
        if (isAnswer(stored) || !zero) {
            const QSignalBlocker quiet(box);
            box->setText(isAnswer(stored) ? stored : QString());
        }
        if (!zero)
            return;
    }
    m_mode = EntryMode::Stored;
    if (item >= Items) {
        // A full sheet is written at once, so nothing keyed waits for the
        // save button or the window's closing. The father's sheet is typed
        // first (as Tab goes): his last digit hands the keys on to the
        // mother's box 1, so her digits never land on his item 72. Her last
        // box keeps the cursor but takes no further digit (see eventFilter).
        if (parent == Father) {
            QLineEdit *next = entryBox(Mother, 1);
            next->setFocus(Qt::OtherFocusReason);
            next->selectAll();
        } else {
            m_sheetEnded = true;
        }
        commitWhileTyping();
        m_answerCount = 0;
        return;
    }
    // The cursor moves before anything is written: the next key already has
    // its box, however long the write takes.
    QLineEdit *next = entryBox(parent, item + 1);
    next->setFocus(Qt::OtherFocusReason);
    next->selectAll();
    countAnswer();
}

void Frmpas2::countAnswer()
{
    ++m_answerCount;
    if (m_answerCount != CommitEvery)
        return;
    commitWhileTyping();
    m_answerCount = 0;
}

bool Frmpas2::hasUnsavedAnswers() const
{
    return !m_pending.isEmpty();
}

QString Frmpas2::answer(Parent parent, int item) const
{
    const AnswerRecords::Parent record = recordOf(parent);
    if (m_pending.has(record, item)) {
        const int value = m_pending.value(record, item);
        return value == 0 ? QString() : QString::number(value);
    }
    return m_stored.text(record, item);
}

bool Frmpas2::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        commitWhileTyping();
    return QDialog::event(event);
}

void Frmpas2::commitWhileTyping()
{
    // A commit already running (or its dialog) writes everything itself.
    if (m_writing || m_closing)
        return;
    if (!hasUnsavedAnswers()) {
        m_oldestKey.invalidate();
        return;
    }
    m_answerCount = 0;
    AnswerRecords::Failure failure;
    if (writeRecords(&failure)) {
        unsavedWarning->hide();
        return;
    }
    const QString why = failure.recordRefused
                            ? AnswerRecords::recordTitle(failure.refusedBy) + QStringLiteral(": ") + isolated(failure.text)
                            : isolated(failure.text);
    unsavedWarning->setText(QStringLiteral("پاسخ ها هنوز ذخيره نشده است (") + why
                            + QStringLiteral("). پاسخ هاي روي صفحه مي مانند و در ذخيره بعدي نوشته مي شوند."));
    unsavedWarning->setToolTip(unsavedWarning->text());
    unsavedWarning->show();
    // Tried again after a pause, typed or not, until it is written; the keys
    // meanwhile do not bring the next try closer.
    m_oldestKey.start();
    pauseCommit->start(PauseCommitMs);
}

bool Frmpas2::writeRecords(AnswerRecords::Failure *failure)
{
    // One transaction for both answer records and the log's row: a crash can
    // never keep the mother's answers and lose the father's. When any write
    // fails, none is stored and every answer stays pending, to be written at
    // the next commit.
    if (m_pending.isEmpty() || m_code.isEmpty())
        return true;
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });
    if (!AnswerRecords::commit(m_code, m_pending, QStringLiteral("پاسخنامه"), failure))
        return false;
    m_pending.applyTo(&m_stored);
    m_pending.clear();
    m_oldestKey.invalidate();
    clearChangeMarks();
    return true;
}

bool Frmpas2::isMarkedChanged(Parent parent, int item) const
{
    const QLineEdit *box = entryBox(parent, item);
    return box && box->property("changed").toBool();
}

void Frmpas2::setChangeMark(QLineEdit *box, bool changed)
{
    if (box->property("changed").toBool() == changed)
        return;
    box->setProperty("changed", changed);
    box->setToolTip(changed ? QStringLiteral("پاسخ تغيير کرده و هنوز ذخيره نشده است") : QString());
    // A style sheet reads a dynamic property only when the box is polished again.
    box->style()->unpolish(box);
    box->style()->polish(box);
    box->update();
}

void Frmpas2::markChange(Parent parent, int item)
{
    // Only a stored answer that the keys replaced or deleted is a change; a
    // first answer, or the same digit again, is not.
    const QString stored = m_stored.text(recordOf(parent), item);
    setChangeMark(entryBox(parent, item), isAnswer(stored) && answer(parent, item) != stored);
}

void Frmpas2::clearChangeMarks()
{
    for (Parent parent : {Mother, Father})
        for (int item = 1; item <= Items; ++item)
            setChangeMark(entryBox(parent, item), false);
}

bool Frmpas2::commitRecords()
{
    pauseCommit->stop();
    AnswerRecords::Failure failure;
    if (writeRecords(&failure)) {
        unsavedWarning->hide();
        return true;
    }
    // The message box below takes the focus: no automatic commit meanwhile.
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });
    if (failure.recordRefused)
        prompts().message(this,
                          QStringLiteral("%1 ذخيره نشد.\n%2\nاطلاعات وارد شده روي صفحه باقي مانده است؛ دوباره امتحان کنيد.")
                              .arg(AnswerRecords::recordTitle(failure.refusedBy), failure.text),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
    else
        prompts().message(this, QStringLiteral("پاسخ ها ذخيره نشد.\n%1").arg(failure.text), QStringLiteral("خطا"),
                          Prompts::Icon::Critical);
    return false;
}

void Frmpas2::showRecord(Parent parent)
{
    for (int item = 1; item <= Items; ++item) {
        QLineEdit *box = entryBox(parent, item);
        const QString value = answer(parent, item);
        // Showing stored answers is not keying them: the boxes stay quiet.
        const QSignalBlocker quiet(box);
        box->setText(isAnswer(value) ? value : QString());
    }
}

void Frmpas2::chooseExaminee()
{
    m_mode = EntryMode::Loading;
    const QString code = Digits::examineeCode(Text4->text());
    if (code.isEmpty()) {
        prompts().refusal(this, TestingTexts::mustEnterNumber());
        return;
    }
    if (!Adodc3->setFilter(QStringLiteral("Code"), code)) {
        reportReadError(*Adodc3, this);
        return;
    }
    if (!Adodc3->hasCurrent()) {
        prompts().refusal(this, TestingTexts::noSuchPerson());
        Frame1->hide();
        Frame2->hide();
        Text10->clear();
        return;
    }
    // What was keyed for the examinee on screen is written before the
    // sources move on; if it cannot be, that examinee stays on screen.
    if (!commitRecords())
        return;
    m_answerCount = 0;
    // Without its records the keyed answers would have nowhere to go.
    AnswerRecords::Failure failure;
    AnswerRecords::Answers stored;
    QString why;
    if (!AnswerRecords::ensureRecords(code, &failure)) {
        const QString what = !failure.recordRefused ? QStringLiteral("پاسخنامه")
                             : failure.refusedBy == AnswerRecords::Parent::Mother ? QStringLiteral("پاسخنامه مادر")
                                                                                   : QStringLiteral("پاسخنامه پدر");
        why = QStringLiteral("%1 ساخته نشد.\n%2").arg(what, failure.text);
    } else if (!AnswerRecords::read(code, &stored, &why)) {
        why = QStringLiteral("بانک اطلاعات خوانده نشد.\n%1").arg(why);
    }
    if (!why.isEmpty()) {
        prompts().message(this, why, QStringLiteral("خطا"), Prompts::Icon::Critical);
        Frame1->hide();
        Frame2->hide();
        return;
    }
    m_code = code;
    m_stored = stored;
    m_sheetEnded = false;
    clearChangeMarks();
    for (Parent parent : {Mother, Father})
        showRecord(parent);
    Text10->setText(Adodc3->field(QStringLiteral("FName")) + QLatin1Char(' ') + Adodc3->field(QStringLiteral("LName")));
    Frame1->show();
    Frame2->show();
}

void Frmpas2::save()
{
    if (Text4->text().isEmpty()) {
        prompts().refusal(this, TestingTexts::chooseFirst());
        return;
    }
    const bool saved = commitRecords();
    m_answerCount = 0;
    // A failed write was reported by its own message; no success notice then.
    if (saved)
        prompts().notice(this, TestingTexts::saved(), 1000);
}

void Frmpas2::exitWindow()
{
    if (m_closing)
        return;
    if (!commitRecords()
        && !prompts().question(this,
                               QStringLiteral("بعضي از پاسخ ها ذخيره نشد. اگر پنجره بسته شود اين پاسخ ها از دست مي روند.\n"
                                              "آيا پنجره بدون ذخيره بسته شود؟"),
                               QStringLiteral("خطا"), Prompts::Icon::Warning))
        return;
    m_closing = true;
    pauseCommit->stop();
    QDialog::reject();
}

void Frmpas2::reject()
{
    exitWindow();
}

void openAnswerSheet(QWidget &main)
{
    Frmpas2 window(&main);
    QString error;
    if (!window.load(&error)) {
        prompts().message(&main, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    window.exec();
}
