#include "shell/QuestionEditorPanel.h"

#include "widgets/Controls.h"
#include "widgets/AccessibleNames.h"
#include "core/DataSource.h"
#include "core/Database.h"
#include "core/Questionnaire.h"
#include "widgets/Binding.h"
#include "widgets/DesignFont.h"
#include "widgets/DigitKeyFilter.h"
#include "core/LenientNumber.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"

#include <QRect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>

namespace {

constexpr int FirstItem = 1;
constexpr int LastItem = Questionnaire::ItemCount;

} // namespace

QuestionEditorPanel::QuestionEditorPanel(QWidget *parent)
    : Panel(parent, "Frame1", QRect(790, 1000, 7295, 3200))
{
}

DataSource *QuestionEditorPanel::createSource()
{
    m_source = new DataSource(Database::mainPath(), QStringLiteral("QU"), this);
    return m_source;
}

void QuestionEditorPanel::build()
{
    SkinLabel7 = new QLabel(QStringLiteral(": شماره سوال  "), this);
    SkinLabel7->setObjectName(QStringLiteral("SkinLabel7"));
    SkinLabel7->setFont(captionFont());
    SkinLabel7->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(SkinLabel7, 5600, 150, 1545, 480);

    Text18 = new QLineEdit(this);
    Text18->setObjectName(QStringLiteral("Text18"));
    Text18->setFont(designFont(QStringLiteral("Arial"), 14.25));
    Text18->setAlignment(Qt::AlignCenter);
    Twips::place(Text18, 4500, 150, 1000, 480);
    DigitKeyFilter::install(Text18);
    AccessibleNames::label(SkinLabel7, Text18);

    // In a right-to-left line "next" points left, so it stands on the left.
    Command13 = captionButton(this, "Command13", QStringLiteral("بعدي >>>"));
    Twips::place(Command13, 150, 150, 1500, 480);
    Command18 = captionButton(this, "Command18", QStringLiteral("<<<قبلي"));
    Twips::place(Command18, 1750, 150, 1500, 480);

    Text21 = new QPlainTextEdit(this);
    Text21->setObjectName(QStringLiteral("Text21"));
    Text21->setFont(captionFont(14.25));
    Text21->setLayoutDirection(Qt::RightToLeft);
    Text21->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A statement has no tab in it: Tab moves on to the buttons.
    Text21->setTabChangesFocus(true);
    QTextOption option = Text21->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    Text21->document()->setDefaultTextOption(option);
    Twips::place(Text21, 150, 750, 6995, 1700);
    AccessibleNames::name(Text21, QStringLiteral("متن سوال"));

    Command16 = captionButton(this, "Command16", QStringLiteral("ذخيره "));
    Twips::place(Command16, 5395, 2560, 1750, 495);
    Command15 = captionButton(this, "Command15", QStringLiteral("انصراف"));
    Twips::place(Command15, 3500, 2560, 1750, 495);

    connect(Text18, &QLineEdit::textChanged, this, &QuestionEditorPanel::itemNumberChanged);
    connect(Command13, &QPushButton::clicked, this,
            [this] { Text18->setText(numberText(leadingNumber(Text18->text()) + 1)); });
    connect(Command18, &QPushButton::clicked, this,
            [this] { Text18->setText(numberText(leadingNumber(Text18->text()) - 1)); });
    connect(Command16, &QPushButton::clicked, this, &QuestionEditorPanel::save);
    connect(Command15, &QPushButton::clicked, this, &QuestionEditorPanel::cancel);
}

void QuestionEditorPanel::bind()
{
    bindField(*m_source, Text21, QStringLiteral("QUS"));
}

void QuestionEditorPanel::sourceOpened()
{
    if (Text18)
        bind();
}

void QuestionEditorPanel::ensureBuilt()
{
    if (Text18)
        return;
    build();
    if (m_source && m_source->isOpen())
        bind();
}

void QuestionEditorPanel::open()
{
    ensureBuilt();
    showInPlace();
    setItemNumber(QStringLiteral("1"));
}

bool QuestionEditorPanel::hasUnsavedInput() const
{
    return Text18 && !isHidden() && m_source && m_source->isOpen() && (m_source->isDirty() || !m_pendingStatements.isEmpty());
}

void QuestionEditorPanel::setItemNumber(const QString &text)
{
    // The item is shown through the change handler; a box that already
    // holds the number would not signal a change, so call it directly then.
    if (Text18->text() == text)
        itemNumberChanged(text);
    else
        Text18->setText(text);
}

void QuestionEditorPanel::itemNumberChanged(const QString &text)
{
    // Each correction comes back here with the corrected text.
    if (text.isEmpty()) {
        Text18->setText(QString::number(FirstItem));
        return;
    }
    const long long number = leadingNumber(text);
    if (number < FirstItem) {
        Text18->setText(QString::number(FirstItem));
        return;
    }
    if (number > LastItem) {
        Text18->setText(QString::number(LastItem));
        return;
    }

    // An edit that was not saved is kept for its item and shown again when
    // the clinician comes back to it; only the save button writes it.
    if (m_shownItem > 0 && m_source->isDirty())
        m_pendingStatements.insert(m_shownItem, Text21->toPlainText());
    m_shownItem = int(number);
    // By the number itself, so that "07" shows item 7 rather than nothing.
    m_source->setFilter(QStringLiteral("id"), numberText(number));
    const auto pending = m_pendingStatements.constFind(m_shownItem);
    if (pending != m_pendingStatements.constEnd()) {
        Text21->setPlainText(*pending);
        if (!m_source->isDirty()) // typed back to what is stored
            m_pendingStatements.remove(m_shownItem);
    }
}

void QuestionEditorPanel::save()
{
    if (commitOrReport(*m_source, window(), QStringLiteral("متن سوال شماره ") + numberText(m_shownItem)))
        m_pendingStatements.remove(m_shownItem);
}

void QuestionEditorPanel::cancel()
{
    m_pendingStatements.clear();
    m_source->refresh(); // drops what was not saved
    hide();
    setItemNumber(QStringLiteral("1"));
}
