#include "widgets/DigitKeyFilter.h"

#include "core/Digits.h"
#include "widgets/Prompts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

namespace {

// What a box takes, whichever way text arrives: the rules of its validator.
class BoxRules : public QValidator
{
public:
    explicit BoxRules(QLineEdit *box) : QValidator(box) {}

    bool digitsOnly = false;
    int maxCharacters = 0;               // 0: no limit of ours

    State validate(QString &input, int &pos) const override
    {
        if (digitsOnly) {
            QString digits = Digits::toAscii(input);
            digits.remove(QLatin1Char(' '));
            digits.remove(QLatin1Char('\t'));
            digits.remove(QChar(0x200F));   // marks a right-to-left paste may carry
            digits.remove(QChar(0x200E));
            if (!digits.isEmpty() && !Digits::isAllDigits(digits))
                return Invalid;
            if (digits != input) {
                pos = std::min<int>(pos, int(digits.size()));
                input = digits;
            }
        }
        // A paste longer than any box takes is cut by the box itself, in
        // UTF-16 units: a character it split is left out, never half kept.
        if (!input.isEmpty() && input.back().isHighSurrogate()) {
            input.chop(1);
            pos = std::min<int>(pos, int(input.size()));
        }
        if (maxCharacters > 0) {
            const QList<uint> characters = input.toUcs4();
            if (characters.size() > maxCharacters) {
                input = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), maxCharacters);
                pos = std::min<int>(pos, int(input.size()));
            }
        }
        return Acceptable;
    }
};

BoxRules *rulesOf(QLineEdit *box)
{
    if (auto *rules = dynamic_cast<BoxRules *>(const_cast<QValidator *>(box->validator())))
        return rules;
    auto *rules = new BoxRules(box);
    box->setValidator(rules);
    return rules;
}

} // namespace

DigitKeyFilter *DigitKeyFilter::install(QWidget *box)
{
    auto *filter = new DigitKeyFilter(box);
    box->installEventFilter(filter);
    if (auto *line = qobject_cast<QLineEdit *>(box)) {
        rulesOf(line)->digitsOnly = true;
        // A paste or drop the rules refused: the box has already taken its
        // edit back by the time the queued check runs, and then holds digits
        // again. (The program's own setText of a stored value is never undone,
        // so it never reaches the user as a refusal.)
        QObject::connect(line, &QLineEdit::inputRejected, filter, [filter, line] {
            QTimer::singleShot(0, filter, [filter, line] {
                const QString now = Digits::toAscii(line->text());
                if (now.isEmpty() || Digits::isAllDigits(now))
                    filter->refuse(line);
            });
        });
    }
    return filter;
}

QString DigitKeyFilter::refusalText()
{
    return QStringLiteral("شما بايد عدد وارد كنيد");
}

bool DigitKeyFilter::accepts(int key, const QString &text, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter)
        return true;
    // Shortcuts (copy, paste, select all) are not typing; a paste is held to
    // the rule by the box's validator.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return true;
    if (text.isEmpty())
        return true;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue; // Tab, Esc and other control keys type nothing here
        if (Digits::value(c) < 0)
            return false;
    }
    return true;
}

void DigitKeyFilter::refuse(QWidget *box)
{
    prompts().beep();
    prompts().refusal(box, refusalText());
}

bool DigitKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (accepts(key->key(), key->text(), key->modifiers()))
        return false;
    refuse(qobject_cast<QWidget *>(watched));
    return true;
}

void limitLength(QLineEdit *box, int characters)
{
    rulesOf(box)->maxCharacters = characters;
}

void keepCharactersWhole(QLineEdit *box)
{
    rulesOf(box);
}
