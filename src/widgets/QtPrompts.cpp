#include "widgets/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

QMessageBox::Icon boxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    case Prompts::Icon::Critical: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
    case Prompts::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Persian button texts without keyboard mnemonics: an underlined letter
// breaks the joining of the Persian word around it.
void prepareBox(QMessageBox &box)
{
    box.setLayoutDirection(Qt::RightToLeft);
    box.setTextFormat(Qt::PlainText);
    const struct { QMessageBox::StandardButton which; const char *text; } captions[] = {
        {QMessageBox::Ok, "تأييد"},
        {QMessageBox::Yes, "بله"},
        {QMessageBox::No, "خير"},
    };
    for (const auto &c : captions) {
        if (QAbstractButton *button = box.button(c.which))
            button->setText(QString::fromUtf8(c.text));
    }
}

} // namespace

void QtPrompts::closeAfter(QMessageBox *box, int intervalMs)
{
    // The timer is the box's child: it dies with the box, so it can never
    // reach a box that opens later under the same caption.
    auto *timer = new QTimer(box);
    timer->setSingleShot(true);
    // A coarse timer fires up to 5% early; the notice must stay its full interval.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, box, [box] {
        if (!box->isVisible())
            return;
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(QMessageBox::Ok);
    });
    timer->start(intervalMs);
}

void QtPrompts::notice(QWidget *owner, const QString &text, int intervalMs)
{
    QMessageBox box(QMessageBox::NoIcon, noticeCaption(), text, QMessageBox::Ok, owner);
    prepareBox(box);
    if (intervalMs != UntilDismissed)
        closeAfter(&box, intervalMs);
    box.exec();
}

void QtPrompts::message(QWidget *owner, const QString &text, const QString &title, Icon icon)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, owner);
    prepareBox(box);
    box.exec();
}

bool QtPrompts::question(QWidget *owner, const QString &text, const QString &title, Icon icon, bool noByDefault)
{
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Yes | QMessageBox::No, owner);
    prepareBox(box);
    box.setDefaultButton(noByDefault ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString QtPrompts::input(QWidget *owner, const QString &prompt, const QString &title,
                         const QString &defaultText, bool *accepted)
{
    QInputDialog dialog(owner);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    dialog.setOkButtonText(QStringLiteral("تأييد"));
    dialog.setCancelButtonText(QStringLiteral("انصراف"));
    // Wide enough for its title: the title bar, not the prompt, says what is
    // asked («كد آزمودني را وارد كنيد»), and a window manager elides a title
    // that does not fit the dialog's narrow default width.
    // (The dialog's layout sets its size from its contents: the box is made
    // wide enough, not the dialog.)
    const int titleRoom = dialog.fontMetrics().horizontalAdvance(title) + 120;
    if (auto *box = dialog.findChild<QLineEdit *>())
        box->setMinimumWidth(qMin(titleRoom, 600));
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (accepted)
        *accepted = ok;
    return ok ? dialog.textValue() : QString();
}

QString QtPrompts::password(QWidget *owner, const QString &prompt, const QString &title, bool *accepted)
{
    QInputDialog dialog(owner);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("تأييد"));
    dialog.setCancelButtonText(QStringLiteral("انصراف"));
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (accepted)
        *accepted = ok;
    QString typed = ok ? dialog.textValue() : QString();
    // The box's own copy goes with the dialog; what was typed leaves only
    // through the return value.
    dialog.setTextValue(QString());
    return typed;
}

namespace {

// Qt paints a control's text in the program's right-to-left direction,
// whatever the control's own: a path such as "/home/clinic" would read
// "home/clinic/". A left-to-right mark ahead of the text keeps it in order.
class LeftToRightText : public QProxyStyle
{
public:
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole textRole) const override
    {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, QChar(0x200E) + text, textRole);
    }
};

// Qt's own file dialog, in Persian: its captions from the Persian Qt
// translation and our own, its sizes and dates in the Persian locale. Paths
// and file names are Latin text and read left to right even in a
// right-to-left window, where Qt would otherwise mirror "C:/Users/…".
QString runFileDialog(QWidget *owner, const QString &title, const QString &filter, const QString &start,
                      QFileDialog::AcceptMode mode)
{
    const QLocale persian(QLocale::Persian, QLocale::Iran);
    const QLocale before;
    QLocale::setDefault(persian);
    // Not a child of the window: the window's style sheet would reach the
    // dialog's path box, which Qt draws itself and which the sheet leaves
    // cut off. The dialog takes the window's colours through its palette.
    QFileDialog dialog(nullptr, title, start, filter);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (owner) {
        dialog.setPalette(owner->window()->palette());
        dialog.setFont(owner->window()->font());
    }
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setLocale(persian);
    // The dialog shows the file system, whose paths and names are Latin
    // text: it is laid out left to right, so "C:/Users/…" is never mirrored.
    dialog.setLayoutDirection(Qt::LeftToRight);
    for (QWidget *part : dialog.findChildren<QWidget *>())
        part->setLayoutDirection(Qt::LeftToRight);
    if (QWidget *path = dialog.findChild<QWidget *>(QStringLiteral("lookInCombo"))) {
        auto *style = new LeftToRightText;
        style->setParent(&dialog);
        path->setStyle(style);
    }
    // The list shows names only: the detail columns' sizes ("KiB") and
    // dates would not follow the Persian locale on every system.
    dialog.setViewMode(QFileDialog::List);
    dialog.resize(760, 480);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("پوشه:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("نام فايل:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("نوع فايل:"));
    dialog.setLabelText(QFileDialog::Accept, mode == QFileDialog::AcceptOpen ? QStringLiteral("باز کردن")
                                                                             : QStringLiteral("ذخيره"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("انصراف"));
    if (mode == QFileDialog::AcceptSave) {
        // A name typed without an ending takes the ending of the file type
        // chosen, so that choosing the type is enough to choose the format.
        const auto ending = [](const QString &nameFilter) {
            return QRegularExpression(QStringLiteral("\\*\\.([A-Za-z0-9]+)")).match(nameFilter).captured(1);
        };
        dialog.setDefaultSuffix(ending(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, ending](const QString &nameFilter) { dialog.setDefaultSuffix(ending(nameFilter)); });
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QLocale::setDefault(before);
    return accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().constFirst() : QString();
}

} // namespace

QString QtPrompts::openFileName(QWidget *owner, const QString &title, const QString &filter,
                                const QString &startFolder)
{
    return runFileDialog(owner, title, filter, startFolder, QFileDialog::AcceptOpen);
}

QString QtPrompts::saveFileName(QWidget *owner, const QString &title, const QString &filter,
                                const QString &suggestedName)
{
    return runFileDialog(owner, title, filter, suggestedName, QFileDialog::AcceptSave);
}

void QtPrompts::beep()
{
    QApplication::beep();
}
