#include "records/FrmCode.h"

#include "app/WindowOpeners.h"

#include "records/ResearchExportWindow.h"

#include "core/AuditLog.h"
#include "core/Database.h"
#include "core/Digits.h"
#include "core/Version.h"
#include "core/Examinees.h"
#include "core/RecycleBin.h"
#include "records/AuditLogWindow.h"
#include "records/ExamineeListModel.h"
#include "records/RecycleBinWindow.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/SingleWindow.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

ListOnDemandBox::ListOnDemandBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // A name typed in part must not be completed into another one: the
    // filter takes the text exactly as it stands.
    setCompleter(nullptr);
}

void ListOnDemandBox::showPopup()
{
    if (entries) {
        const QString typed = currentText();
        const bool blocked = blockSignals(true);
        clear();
        addItems(entries());
        setCurrentIndex(findText(typed, Qt::MatchExactly));
        setEditText(typed);
        blockSignals(blocked);
    }
    QComboBox::showPopup();
}

FrmCode::FrmCode(const QString &word, QWidget *parent) : QWidget(parent), m_word(word)
{
    setObjectName(QStringLiteral("FrmCode"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("کد آزمودني"));
    setFont(designFont(QStringLiteral("B Nazanin"), 12));
    Twips::fixWindowSize(this, 10920, 8535);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    const auto label = [this](const char *name, const QString &text, int left, int width) {
        QLabel *l = captionLabel(this, name, text);
        l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        Twips::place(l, left, 180, width, 420);
        return l;
    };
    Label6 = label("Label6", QStringLiteral(" :نام "), 9720, 1000);
    DataCombo6 = new ListOnDemandBox(this);
    DataCombo6->setObjectName(QStringLiteral("DataCombo6"));
    Twips::place(DataCombo6, 7440, 180, 2200, 420);
    Label1 = label("Label1", QStringLiteral(" :نام خانوادگي"), 5880, 1500);
    DataCombo1 = new ListOnDemandBox(this);
    DataCombo1->setObjectName(QStringLiteral("DataCombo1"));
    Twips::place(DataCombo1, 3600, 180, 2200, 420);
    Label3 = label("Label3", QStringLiteral(" :گروه"), 2520, 900);
    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo3->setEditable(true);
    Combo3->setInsertPolicy(QComboBox::NoInsert);
    Combo3->setCompleter(nullptr);
    Combo3->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                      QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    Combo3->setCurrentIndex(-1);
    Twips::place(Combo3, 1320, 180, 1150, 420);
    AccessibleNames::label(Label6, DataCombo6);
    AccessibleNames::label(Label1, DataCombo1);
    AccessibleNames::label(Label3, Combo3);

    GridCaption = captionLabel(this, "GridCaption", QStringLiteral("مشخصات آزمودني"));
    GridCaption->setAlignment(Qt::AlignCenter);
    GridCaption->setFrameShape(QFrame::StyledPanel);
    GridCaption->setAutoFillBackground(true);
    Twips::place(GridCaption, 240, 780, 10440, 390);
    DataGrid1 = new QTableView(this);
    DataGrid1->setObjectName(QStringLiteral("DataGrid1"));
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid1->setAlternatingRowColors(true);
    // Arrows move between the rows; Tab leaves the grid for the boxes and buttons.
    DataGrid1->setTabKeyNavigation(false);
    DataGrid1->verticalHeader()->hide();
    DataGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid1->verticalHeader()->setDefaultSectionSize(Twips::px(420));
    DataGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DataGrid1->setFont(captionFont(11, false));
    Twips::place(DataGrid1, 240, 1170, 10440, 4770);

    Frame1 = new QGroupBox(QStringLiteral("حذف کردن آزمودني"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFont(captionFont());
    Twips::place(Frame1, 3840, 6060, 6840, 1770);
    SkinLabel1 = captionLabel(Frame1, "SkinLabel1", m_word + QStringLiteral(" ") + QStringLiteral("را وارد کنيد"));
    SkinLabel1->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Twips::place(SkinLabel1, 3720, 660, 2940, 480);
    Text5 = captionBox(Frame1, "Text5");
    Text5->setAlignment(Qt::AlignCenter);
    Twips::place(Text5, 1560, 660, 2040, 480);
    Command2 = captionButton(Frame1, "Command2", QStringLiteral("حذف "));
    Twips::place(Command2, 180, 630, 1230, 555);

    Command6 = captionButton(this, "Command6", QStringLiteral("خروج"));
    Twips::place(Command6, 240, 7140, 1755, 555);
    CmdResearch = captionButton(this, "CmdResearch", QStringLiteral("خروجي پژوهشي"));
    Twips::place(CmdResearch, 2085, 7140, 1665, 555);
    CmdBin = captionButton(this, "CmdBin", QStringLiteral("سطل بازيافت"));
    Twips::place(CmdBin, 2085, 6480, 1665, 555);
    CmdAuditLog = captionButton(this, "CmdAuditLog", QStringLiteral("دفتر رويدادها"));
    Twips::place(CmdAuditLog, 240, 6480, 1725, 555);
    CmdTablet = captionButton(this, "CmdTablet", QStringLiteral("پاسخ روي تبلت"));
    Twips::place(CmdTablet, 2085, 7800, 1665, 555);
    CmdTabletSessions = captionButton(this, "CmdTabletSessions", QStringLiteral("جلسه هاي تبلت"));
    Twips::place(CmdTabletSessions, 240, 7800, 1755, 555);

    connect(DataCombo6, &QComboBox::editTextChanged, this,
            [this] { filterBy(DataCombo6, QStringLiteral("FName"), {}, {DataCombo1, Combo3}, true); });
    connect(DataCombo6, &QComboBox::activated, this,
            [this] { filterBy(DataCombo6, QStringLiteral("FName"), {}, {DataCombo1, Combo3}, false); });
    connect(DataCombo1, &QComboBox::editTextChanged, this,
            [this] { filterBy(DataCombo1, QStringLiteral("LName"), {DataCombo6, Combo3}, {}, true); });
    connect(DataCombo1, &QComboBox::activated, this,
            [this] { filterBy(DataCombo1, QStringLiteral("LName"), {DataCombo6, Combo3}, {}, false); });
    connect(Combo3, &QComboBox::editTextChanged, this,
            [this] { filterBy(Combo3, QStringLiteral("Group"), {DataCombo1, DataCombo6}, {}, false); });
    connect(Combo3, &QComboBox::activated, this,
            [this] { filterBy(Combo3, QStringLiteral("Group"), {DataCombo1, DataCombo6}, {}, false); });
    connect(DataGrid1, &QAbstractItemView::doubleClicked, this, &FrmCode::openRow);
    DataGrid1->installEventFilter(this);

    connect(Command2, &QPushButton::clicked, this, &FrmCode::deleteExaminee);
    connect(Text5, &QLineEdit::returnPressed, Command2, &QPushButton::click);
    connect(Command6, &QPushButton::clicked, this, &QWidget::close);
    // What the grid shows now: everyone, or the one criterion it is filtered by.
    connect(CmdResearch, &QPushButton::clicked, this,
            [this] {
                exportResearch(this, {Adodc2->filterField(), Adodc2->filterValue(), Adodc2->isContaining()}, m_word);
            });
    connect(CmdBin, &QPushButton::clicked, this, &FrmCode::openBin);
    connect(CmdTablet, &QPushButton::clicked, this, [this] {
        const QModelIndex index = DataGrid1->currentIndex();
        const QString code = index.isValid() ? Adodc2->codeAt(index.row()) : QString();
        if (code.isEmpty()) {
            prompts().refusal(this, QStringLiteral("ابتدا آزمودني را در جدول انتخاب كنيد."));
            return;
        }
        if (tabletOpener())
            tabletOpener()(this, code);
    });
    connect(CmdTabletSessions, &QPushButton::clicked, this, [] {
        if (tabletPanelOpener())
            tabletPanelOpener()();
    });
    connect(CmdAuditLog, &QPushButton::clicked, this, [this] {
        auto *window = new AuditLogWindow(this);
        QString error;
        if (!window->load(&error)) {
            delete window;
            if (!error.isEmpty())
                prompts().message(this, error, QStringLiteral("خطا"), Prompts::Icon::Critical);
            return;
        }
        window->show();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, Command6, &QPushButton::click);
}

bool FrmCode::load(QString *error)
{
    if (!Theme::applyCurrent(this, error))
        return false;
    const QString main = Database::mainPath();
    Adodc2 = new ExamineeListModel(main, this);
    // What lay in the bin longer than it keeps anything goes now. Should
    // that fail, nothing is lost: the entries stay and go at the next opening.
    QString notEmptied;
    RecycleBin::emptyExpired(main, nullptr, &notEmptied);
    if (!Adodc2->select()) {
        if (error)
            *error = Adodc2->lastError();
        return false;
    }
    Adodc2->prefetchNames();
    Adodc2->setCodeCaption(m_word);
    DataGrid1->setModel(Adodc2);
    DataCombo6->entries = [this] { return Adodc2->distinctValues(QStringLiteral("FName")); };
    DataCombo1->entries = [this] { return Adodc2->distinctValues(QStringLiteral("LName")); };
    Twips::move(this, 2340, 765);
    return true;
}

FrmCode *FrmCode::open(const QString &word)
{
    auto *window = loadedOrReported<FrmCode>(nullptr, word);
    if (!window)
        return nullptr;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void FrmCode::emptyQuietly(const QList<QComboBox *> &boxes)
{
    const bool was = m_quiet;
    m_quiet = true;
    for (QComboBox *box : boxes) {
        box->setCurrentIndex(-1);
        box->setEditText(QString());
    }
    m_quiet = was;
}

void FrmCode::filterBy(QComboBox *box, const QString &field, const QList<QComboBox *> &emptiedBefore,
                       const QList<QComboBox *> &emptiedAfter, bool containing)
{
    if (m_quiet)
        return;
    emptyQuietly(emptiedBefore);
    const QString text = box->currentText();
    // A box emptied by the user lifts its criterion: the grid shows everyone.
    const QString wantedField = text.isEmpty() ? QString() : field;
    containing = containing && !text.isEmpty();
    if (Adodc2->filterField() != wantedField || Adodc2->filterValue() != text
        || Adodc2->isContaining() != containing) {
        const bool ok = text.isEmpty() ? Adodc2->select()
                        : containing   ? Adodc2->selectContaining(field, text)
                                       : Adodc2->select(field, text);
        if (!ok)
            reportError(Adodc2->lastError());
    }
    emptyQuietly(emptiedAfter);
}

std::function<void(const QString &)> &FrmCode::scoringOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

std::function<void(QWidget *, const QString &)> &FrmCode::tabletOpener()
{
    static std::function<void(QWidget *, const QString &)> opener;
    return opener;
}

std::function<void()> &FrmCode::tabletPanelOpener()
{
    static std::function<void()> opener;
    return opener;
}

void FrmCode::openRow(const QModelIndex &index)
{
    const QString code = index.isValid() ? Adodc2->codeAt(index.row()) : QString();
    if (!code.isEmpty() && scoringOpener())
        scoringOpener()(code);
}

bool FrmCode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DataGrid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            openRow(DataGrid1->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmCode::showAll()
{
    emptyQuietly({DataCombo6, DataCombo1, Combo3});
    if (!Adodc2->select())
        reportError(Adodc2->lastError());
}

void FrmCode::reportError(const QString &text)
{
    prompts().message(this, text, QStringLiteral("Error"), Prompts::Icon::Warning);
}

void FrmCode::deleteExaminee()
{
    const QString code = Digits::examineeCode(Text5->text());
    if (code.isEmpty()) {
        prompts().refusal(this, QStringLiteral("شما بايد ") + m_word + QStringLiteral("  مورد نظر را وارد كنيد "));
        return;
    }
    Examinees::Examinee examinee;
    QString error;
    switch (Examinees::read(Database::mainPath(), code, &examinee, &error)) {
    case Examinees::Found::Failed:
        reportError(error);
        return;
    case Examinees::Found::No:
        prompts().refusal(this, error);
        return;
    case Examinees::Found::Yes:
        break;
    }
    // The question names whom it deletes and where he or she goes, and
    // Enter keeps him.
    const QString name = (examinee.value(QStringLiteral("FName")) + QLatin1Char(' ')
                          + examinee.value(QStringLiteral("LName"))).simplified();
    const QString confirm = QStringLiteral("آزمودني با %1 %2%3 و همه پاسخ هاي او به سطل بازيافت منتقل مي شود "
                                           "(و تا %4 روز از آنجا بازگرداندني است).\n"
                                           "آيا براي حذف کردن مطمئن هستيد؟")
                                .arg(m_word, code, name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name))
                                .arg(RecycleBin::KeepDays);
    if (!prompts().question(this, confirm, Version::title(), Prompts::Icon::Question, true)) {
        showAll();
        return;
    }

    // The identity record and both answer records move to the bin together
    // or not at all.
    if (!Examinees::remove(Database::mainPath(), code, &error)) {
        showAll();
        reportError(error);
        return;
    }

    prompts().notice(this, QStringLiteral("حذف با موفقيت انجام گرفت"));
    Adodc2->forgetNames();
    Adodc2->prefetchNames();
    Text5->clear();
    Text5->setFocus();
    showAll();
}

void FrmCode::openBin()
{
    if (Bin) {
        Bin->raise();
        Bin->activateWindow();
        return;
    }
    Bin = loadedOrReported<RecycleBinWindow>(this, m_word, this);
    if (!Bin)
        return;
    Bin->setAttribute(Qt::WA_DeleteOnClose);
    connect(Bin, &QObject::destroyed, this, [this] { Bin = nullptr; });
    connect(Bin, &RecycleBinWindow::restored, this, [this] {
        Adodc2->forgetNames();
        showAll();
    });
    Bin->open();
}

void FrmCode::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (windowOpeners().showMain)
        windowOpeners().showMain();
}
