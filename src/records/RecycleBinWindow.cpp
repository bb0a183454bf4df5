#include "records/RecycleBinWindow.h"

#include "core/Database.h"
#include "core/PersianDate.h"
#include "core/Version.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

RecycleBinWindow::RecycleBinWindow(const QString &word, QWidget *parent) : QDialog(parent), m_word(word)
{
    setObjectName(QStringLiteral("RecycleBinWindow"));
    setWindowTitle(QStringLiteral("سطل بازيافت"));
    setFont(designFont(QStringLiteral("B Nazanin"), 12));
    Twips::fixWindowSize(this, 8400, 5520);

    BinGrid = new QTableWidget(0, 5, this);
    BinGrid->setObjectName(QStringLiteral("BinGrid"));
    BinGrid->setHorizontalHeaderLabels({m_word, QStringLiteral("نام"), QStringLiteral("نام خانوادگي"),
                                        QStringLiteral("گروه"), QStringLiteral("زمان حذف")});
    BinGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BinGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    BinGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Arrows move between the rows; Tab goes on to the buttons.
    BinGrid->setTabKeyNavigation(false);
    BinGrid->verticalHeader()->hide();
    BinGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    BinGrid->setFont(captionFont(11, false));
    Twips::place(BinGrid, 240, 240, 7920, 3600);

    BinNote = captionLabel(this, "BinNote",
                           QStringLiteral("آزمودني هاي حذف شده %1 روز در سطل بازيافت مي مانند و سپس براي هميشه پاک مي شوند.")
                               .arg(RecycleBin::KeepDays));
    BinNote->setWordWrap(true);
    BinNote->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(BinNote, 240, 3900, 7920, 600);

    CmdRestore = captionButton(this, "CmdRestore", QStringLiteral("بازگرداندن"));
    Twips::place(CmdRestore, 6240, 4680, 1920, 555);
    CmdEmpty = captionButton(this, "CmdEmpty", QStringLiteral("خالي کردن سطل"));
    Twips::place(CmdEmpty, 3960, 4680, 2160, 555);
    CmdClose = captionButton(this, "CmdClose", QStringLiteral("بستن"));
    Twips::place(CmdClose, 240, 4680, 1500, 555);

    connect(CmdRestore, &QPushButton::clicked, this, &RecycleBinWindow::restoreChosen);
    connect(CmdEmpty, &QPushButton::clicked, this, &RecycleBinWindow::emptyAll);
    connect(CmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

bool RecycleBinWindow::load(QString *error)
{
    return Theme::applyCurrent(this, error) && reload(error);
}

bool RecycleBinWindow::reload(QString *error)
{
    bool ok = false;
    m_entries = RecycleBin::entries(Database::mainPath(), &ok, error);
    BinGrid->setRowCount(0);
    BinGrid->setRowCount(int(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row) {
        const RecycleBin::Entry &e = m_entries.at(row);
        const QDateTime local = e.deleted.toLocalTime();
        const QStringList cells = {e.code, e.firstName, e.lastName, e.group,
                                   PersianDate::text(local.date(), 0) + QStringLiteral("  ")
                                       + local.time().toString(QStringLiteral("HH:mm"))};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setTextAlignment(Qt::AlignCenter);
            BinGrid->setItem(row, column, item);
        }
    }
    CmdRestore->setEnabled(!m_entries.isEmpty());
    CmdEmpty->setEnabled(!m_entries.isEmpty());
    return ok;
}

void RecycleBinWindow::reportError(const QString &text)
{
    prompts().message(this, text, QStringLiteral("Error"), Prompts::Icon::Warning);
}

void RecycleBinWindow::restoreChosen()
{
    const int row = BinGrid->currentRow();
    if (row < 0 || row >= m_entries.size()) {
        prompts().refusal(this, QStringLiteral("آزمودني مورد نظر را در فهرست سطل بازيافت انتخاب کنيد"));
        return;
    }
    const RecycleBin::Entry chosen = m_entries.at(row);
    QString why;
    switch (RecycleBin::restore(Database::mainPath(), chosen.entry, &why)) {
    case RecycleBin::Restored::Done:
        prompts().notice(this, QStringLiteral("%1 %2 بازگردانده شد").arg(m_word, chosen.code));
        emit restored();
        break;
    case RecycleBin::Restored::CodeTaken:
        prompts().message(this,
                          QStringLiteral("%1 %2 اکنون از آن آزمودني ديگري است؛ آزمودني سطل بازيافت بازگردانده نشد "
                                         "و همچنان در سطل مي ماند.")
                              .arg(m_word, chosen.code),
                          Version::title(), Prompts::Icon::Warning);
        break;
    case RecycleBin::Restored::Gone:
        prompts().refusal(this, why);
        break;
    case RecycleBin::Restored::Failed:
        reportError(QStringLiteral("آزمودني با کد %1 بازگردانده نشد و در سطل بازيافت ماند.\n%2").arg(chosen.code, why));
        break;
    }
    QString error;
    if (!reload(&error))
        reportError(error);
}

void RecycleBinWindow::emptyAll()
{
    if (m_entries.isEmpty())
        return;
    const QString question = QStringLiteral("%1 آزمودني سطل بازيافت با همه پاسخ هايشان براي هميشه پاک مي شوند و ديگر "
                                            "بازگرداندني نيستند.\nآيا براي خالي کردن سطل بازيافت مطمئن هستيد؟")
                                 .arg(m_entries.size());
    if (!prompts().question(this, question, Version::title(), Prompts::Icon::Question, true))
        return;
    int removed = 0;
    QString why;
    if (RecycleBin::empty(Database::mainPath(), &removed, &why))
        prompts().notice(this, QStringLiteral("سطل بازيافت خالي شد"));
    else
        reportError(QStringLiteral("سطل بازيافت خالي نشد و همه آزمودني هاي آن سر جاي خود ماندند.\n%1").arg(why));
    QString error;
    if (!reload(&error))
        reportError(error);
}
