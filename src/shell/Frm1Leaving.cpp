// Leaving the main window while a panel still holds what the clinician typed.

#include "shell/Frm1.h"

#include "core/DataSource.h"
#include "widgets/Prompts.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>

bool Frm1::offerToDiscardUnsavedPanels()
{
    // The registration panel counts as typed into once a box the program
    // does not fill itself holds something; the proposed code, the date and
    // the time are the program's.
    bool registration = false;
    if (Frame10 && !Frame10->isHidden() && Adodc2 && Adodc2->isNew()) {
        for (const QLineEdit *box : {Text6, Text4, Text5, Text7})
            registration = registration || !box->text().isEmpty();
        for (const QComboBox *list : {Combo1, Combo2, Combo3})
            registration = registration || list->currentIndex() >= 0;
    }
    const bool questions = Frame1 && !Frame1->isHidden() && Adodc12
                           && (Adodc12->isDirty() || !m_pendingStatements.isEmpty());
    if (!registration && !questions)
        return true;

    QStringList panels;
    if (registration)
        panels << QStringLiteral("ثبت نام آزمودني");
    if (questions)
        panels << QStringLiteral("ويرايش متن سوالات");
    const QString text = QStringLiteral("آنچه در بخش «%1» نوشته ايد هنوز ذخيره نشده است و با خروج از دست مي رود.\n"
                                        "آيا از آن صرف نظر مي کنيد؟")
                             .arg(panels.join(QStringLiteral("» و «")));
    if (!prompts().question(this, text, QStringLiteral("هشدار"), Prompts::Icon::Warning))
        return false;
    // Given up on purpose: the panels let go of it, so the way out that
    // follows does not ask a second time.
    if (registration)
        cancelRegistration();
    if (questions)
        cancelQuestionEditor();
    return true;
}
