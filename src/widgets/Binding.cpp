#include "widgets/Binding.h"

#include "core/DataSource.h"
#include "widgets/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

QString columnOf(const DataSource &source, const QString &field)
{
    const QString name = source.column(field);
    return name.isEmpty() ? field : name;
}

// Shared by every kind of control: "showing" is true while the binding itself
// puts the record's value into the control, so the control's change signal
// does not write that value back.
template <typename Control, typename Show, typename Signal, typename Read>
void bindControl(DataSource &source, Control *box, const QString &field, Show show, Signal changed, Read read)
{
    const QString name = columnOf(source, field);
    auto showing = std::make_shared<bool>(false);
    auto display = [&source, box, name, showing, show] {
        *showing = true;
        show(box, source.field(name));
        *showing = false;
    };
    QObject::connect(&source, &DataSource::currentChanged, box, display);
    QObject::connect(&source, &DataSource::fieldChanged, box,
                     [box, name, showing, show](const QString &f, const QString &v) {
                         if (f != name || *showing)
                             return;
                         *showing = true;
                         show(box, v);
                         *showing = false;
                     });
    QObject::connect(box, changed, &source, [&source, box, name, showing, read] {
        if (!*showing)
            source.setField(name, read(box));
    });
    display();
}

} // namespace

void bindField(DataSource &source, QLineEdit *box, const QString &field)
{
    bindControl(
        source, box, field,
        [](QLineEdit *b, const QString &v) {
            if (b->text() != v)
                b->setText(v);
        },
        &QLineEdit::textChanged, [](QLineEdit *b) { return b->text(); });
}

void bindField(DataSource &source, QPlainTextEdit *box, const QString &field)
{
    bindControl(
        source, box, field,
        [](QPlainTextEdit *b, const QString &v) {
            if (b->toPlainText() != v)
                b->setPlainText(v);
        },
        &QPlainTextEdit::textChanged, [](QPlainTextEdit *b) { return b->toPlainText(); });
}

void bindField(DataSource &source, QComboBox *box, const QString &field)
{
    bindControl(
        source, box, field,
        [](QComboBox *b, const QString &v) {
            if (b->currentText() == v)
                return;
            const int index = b->findText(v);
            if (index >= 0 || v.isEmpty()) {
                if (b->isEditable() && b->property("veloraTypedValue").toBool()) {
                    b->setEditable(false);
                    b->setProperty("veloraTypedValue", false);
                }
                if (b->isEditable())
                    b->setEditText(v);
                else
                    b->setCurrentIndex(index);
                return;
            }
            // A stored value that is not an entry of the list is shown as typed
            // text; the list's entries stay on offer.
            if (!b->isEditable()) {
                b->setEditable(true);
                b->setProperty("veloraTypedValue", true);
            }
            b->setEditText(v);
        },
        &QComboBox::currentTextChanged, [](QComboBox *b) { return b->currentText(); });
}

void bindField(DataSource &source, QCheckBox *box, const QString &field)
{
    bindControl(
        source, box, field,
        [](QCheckBox *b, const QString &v) {
            const bool checked = !v.isEmpty() && v != QLatin1String("0");
            if (b->isChecked() != checked)
                b->setChecked(checked);
        },
        &QCheckBox::toggled, [](QCheckBox *b) { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); });
}

bool commitOrReport(DataSource &source, QWidget *owner, const QString &what)
{
    if (source.update())
        return true;
    reportWriteError(source, owner, what);
    return false;
}

void reportWriteError(const DataSource &source, QWidget *owner, const QString &what)
{
    if (source.conflictRefused()) {
        // Trying again cannot help: the message says what to do instead.
        prompts().message(owner, QStringLiteral("%1 ذخيره نشد.\n%2").arg(what, source.lastError()),
                          QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    prompts().message(owner,
                      QStringLiteral("%1 ذخيره نشد.\n%2\nاطلاعات وارد شده روي صفحه باقي مانده است؛ دوباره امتحان کنيد.")
                          .arg(what, source.lastError()),
                      QStringLiteral("خطا"), Prompts::Icon::Critical);
}

void reportReadError(const DataSource &source, QWidget *owner)
{
    prompts().message(owner,
                      QStringLiteral("بانک اطلاعات خوانده نشد.\n%1").arg(source.lastError()),
                      QStringLiteral("خطا"), Prompts::Icon::Critical);
}
