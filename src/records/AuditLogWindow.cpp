#include "records/AuditLogWindow.h"

#include "core/AuditLog.h"
#include "core/Digits.h"
#include "core/PersianDate.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>

AuditLogWindow::AuditLogWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("AuditLogWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("دفتر رويدادها"));
    setFont(designFont(QStringLiteral("B Nazanin"), 12));
    Twips::fixWindowSize(this, 12000, 7800);

    const auto label = [this](const char *name, const QString &text, int left, int width) {
        QLabel *l = captionLabel(this, name, text);
        l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        Twips::place(l, left, 180, width, 420);
        return l;
    };
    LabelCode = label("LabelCode", QStringLiteral(" :کد آزمودني"), 10200, 1560);
    TextCode = captionBox(this, "TextCode");
    Twips::place(TextCode, 8520, 180, 1600, 420);
    LabelFrom = label("LabelFrom", QStringLiteral(" :از تاريخ"), 7080, 1360);
    TextFrom = captionBox(this, "TextFrom");
    TextFrom->setPlaceholderText(QStringLiteral("1405/01/01"));
    Twips::place(TextFrom, 5600, 180, 1400, 420);
    LabelTo = label("LabelTo", QStringLiteral(" :تا تاريخ"), 4160, 1360);
    TextTo = captionBox(this, "TextTo");
    TextTo->setPlaceholderText(QStringLiteral("1405/12/29"));
    Twips::place(TextTo, 2680, 180, 1400, 420);
    CmdShow = captionButton(this, "CmdShow", QStringLiteral("نمايش"));
    Twips::place(CmdShow, 240, 150, 2280, 480);
    for (QLabel *l : {LabelCode, LabelFrom, LabelTo})
        l->setTextFormat(Qt::PlainText);
    AccessibleNames::label(LabelCode, TextCode);
    AccessibleNames::label(LabelFrom, TextFrom);
    AccessibleNames::label(LabelTo, TextTo);

    Grid = new QTableWidget(0, 6, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({QStringLiteral("زمان"), QStringLiteral("کار"), QStringLiteral("کد آزمودني"),
                                     QStringLiteral("جزئيات"), QStringLiteral("کاربر"), QStringLiteral("رايانه")});
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setAlternatingRowColors(true);
    // Arrows move between the rows; Tab leaves the grid for «خروج».
    Grid->setTabKeyNavigation(false);
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setWordWrap(false);
    Twips::place(Grid, 240, 780, 11520, 6000);

    CmdClose = captionButton(this, "CmdClose", QStringLiteral("خروج"));
    Twips::place(CmdClose, 240, 6960, 1755, 555);

    connect(CmdShow, &QPushButton::clicked, this, &AuditLogWindow::showRows);
    for (QLineEdit *box : {TextCode, TextFrom, TextTo})
        connect(box, &QLineEdit::returnPressed, CmdShow, &QPushButton::click);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, CmdClose, &QPushButton::click);
}

bool AuditLogWindow::load(QString *error)
{
    if (!Theme::applyCurrent(this, error))
        return false;
    return showRows();
}

bool AuditLogWindow::showRows()
{
    AuditLog::Filter filter;
    filter.code = Digits::examineeCode(TextCode->text());
    const auto day = [this](QLineEdit *box, QDate *date) {
        const QString typed = box->text().trimmed();
        if (typed.isEmpty())
            return true;
        *date = PersianDate::fromText(typed);
        if (date->isValid())
            return true;
        prompts().refusal(this, QStringLiteral("تاريخ «%1» خوانده نشد؛ آن را به صورت 1405/09/22 بنويسيد").arg(typed));
        box->setFocus();
        return false;
    };
    if (!day(TextFrom, &filter.from) || !day(TextTo, &filter.to))
        return false;
    QVector<AuditLog::Entry> entries;
    QString error;
    if (!AuditLog::read(filter, &entries, &error)) {
        prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
        return false;
    }
    Grid->setRowCount(0);
    Grid->setRowCount(int(entries.size()));
    for (int r = 0; r < entries.size(); ++r) {
        const AuditLog::Entry &e = entries.at(r);
        const QDateTime local = QDateTime::fromString(e.time, Qt::ISODateWithMs).toLocalTime();
        const QString when = local.isValid()
                                 ? PersianDate::text(local.date()) + QLatin1Char(' ') + local.toString(QStringLiteral("HH:mm:ss"))
                                 : e.time;
        const QStringList cells = {when, AuditLog::title(e.action), e.code, e.detail, e.user, e.computer};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            Grid->setItem(r, c, item);
        }
    }
    Grid->resizeColumnsToContents();
    if (!entries.isEmpty())
        Grid->scrollToBottom();
    return true;
}
