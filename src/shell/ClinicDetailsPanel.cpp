#include "shell/ClinicDetailsPanel.h"

#include "core/ClinicSettings.h"
#include "core/DataSource.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Binding.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ClinicDetailsPanel::ClinicDetailsPanel(QWidget *parent) : Panel(parent, "Frame9", QRect(1635, 640, 6680, 4935))
{
    // Made with the window, not on first use: the header and the menu show
    // what these boxes hold from the start.
    Text31 = captionBox(this, "Text31");
    Text30 = captionBox(this, "Text30");
    Text24 = captionBox(this, "Text24");
    Text29 = captionBox(this, "Text29");
    Text2 = captionBox(this, "Text2");
    Text14 = captionBox(this, "Text14");
    Text27 = captionBox(this, "Text27");
    Text28 = captionBox(this, "Text28");
    Text23 = captionBox(this, "Text23");

    // One row of label and box per settings field.
    struct Row
    {
        QLineEdit *box;
        const char *labelName;
        QString label;
    };
    const Row rows[] = {
        {Text31, "NameLabel", QStringLiteral(":نام كلينيك ")},
        {Text30, "AdressLabel", QStringLiteral(" :آدرس")},
        {Text24, "T1Label", QStringLiteral(":ايميل")},
        {Text29, "T2Label", QStringLiteral(" :تلگرام")},
        {Text2, "T3Label", QStringLiteral(":اينستاگرام")},
        {Text14, "T4Label", QStringLiteral(" :سايت")},
        {Text27, "T5Label", QStringLiteral(":تويتر")},
        {Text28, "T6Label", QStringLiteral(" :تلفن")},
        {Text23, "WordLabel", QStringLiteral(" :كد آزمودني")},
    };
    int top = 150;
    for (const Row &row : rows) {
        QLabel *label = captionLabel(this, row.labelName, row.label);
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        Twips::place(label, 5080, top, 1450, 390);
        Twips::place(row.box, 150, top, 4850, 390);
        AccessibleNames::label(label, row.box);
        if (row.box == Text23)
            WordLabel = label;
        top += 450;
    }
    for (QLineEdit *box : {Text31, Text30}) {
        box->setFont(captionFont());
        box->setAlignment(Qt::AlignCenter);
        box->setLayoutDirection(Qt::RightToLeft);
    }
    Text30->setPlaceholderText(ClinicRecord::addressHint());
    // Contact details are written in Latin letters.
    for (QLineEdit *box : {Text24, Text29, Text2, Text14, Text27, Text28}) {
        box->setFont(designFont(QStringLiteral("Arial"), 10, false));
        box->setLayoutDirection(Qt::LeftToRight);
    }
    Text23->setFont(captionFont());
    Text23->setLayoutDirection(Qt::RightToLeft);
    Text23->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    Command64 = captionButton(this, "Command64", QStringLiteral("ذخيره "));
    Twips::place(Command64, 3500, top + 90, 1500, 495);
    Command7 = captionButton(this, "Command7", QStringLiteral("انصراف"));
    Twips::place(Command7, 1850, top + 90, 1500, 495);

    // The word is relabelled everywhere as it is typed, before it is saved.
    connect(Text23, &QLineEdit::textChanged, this, [this](const QString &word) {
        WordLabel->setText(word);
        emit wordChanged(word);
    });
    connect(Command64, &QPushButton::clicked, this, &ClinicDetailsPanel::save);
    // Enter in any box saves, as «ذخيره» does.
    for (QLineEdit *box : {Text31, Text30, Text24, Text29, Text2, Text14, Text27, Text28, Text23})
        connect(box, &QLineEdit::returnPressed, Command64, &QPushButton::click);
    connect(Command7, &QPushButton::clicked, this, &QWidget::hide);
}

void ClinicDetailsPanel::bind(DataSource &settingsRecord)
{
    m_record = &settingsRecord;
    bindField(settingsRecord, Text31, QStringLiteral("Name"));
    bindField(settingsRecord, Text30, QStringLiteral("Adress"));
    bindField(settingsRecord, Text24, QStringLiteral("T1"));
    bindField(settingsRecord, Text29, QStringLiteral("T2"));
    bindField(settingsRecord, Text2, QStringLiteral("T3"));
    bindField(settingsRecord, Text14, QStringLiteral("T4"));
    bindField(settingsRecord, Text27, QStringLiteral("T5"));
    bindField(settingsRecord, Text28, QStringLiteral("T6"));
    bindField(settingsRecord, Text23, QStringLiteral("T11"));
}

void ClinicDetailsPanel::open()
{
    showInPlace();
    m_record->refresh(); // drops edits that were never saved
    Text31->setFocus(Qt::OtherFocusReason);
}

void ClinicDetailsPanel::save()
{
    // On a failed write the panel stays open with what was typed, to try again.
    // Saved through the program's copy, so reports print the new details at once.
    if (!ClinicSettings::instance().commit(*m_record)) {
        reportWriteError(*m_record, window(), QStringLiteral("مشخصات کلينيک"));
        return;
    }
    m_record->refresh();
    hide();
}
