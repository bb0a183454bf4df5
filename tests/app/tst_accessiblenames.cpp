#include "backup/Frmbackup.h"
#include "records/AuditLogWindow.h"
#include "records/FrmCode.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "reports/ProfileReport.h"
#include "reports/ReportViewer.h"
#include "scoringwindow/FrmkLID.h"
#include "shell/About.h"
#include "shell/Frm1.h"
#include "shell/QuestionEditorPanel.h"
#include "shell/SettingsPanel.h"
#include "shell/Frmravansanji.h"
#include "shell/exitpro.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "administration/FrmTest.h"
#include "administration/Frmpas2.h"
#include "update/FrmUpdate.h"
#include "update/Progress.h"
#include "updater/UpdaterProgress.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<std::unique_ptr<QWidget>(QString *error)>;

// Builds a window and runs its load step, as the program opens it.
template <typename Window>
Factory loaded()
{
    return [](QString *error) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<Window>();
        if (!window->load(error))
            return nullptr;
        return window;
    };
}

template <typename Window>
Factory built()
{
    return [](QString *) -> std::unique_ptr<QWidget> { return std::make_unique<Window>(); };
}

// Every window the sweep looks at. A new window is one more row here.
const QList<QPair<QString, Factory>> &windows()
{
    static const QList<QPair<QString, Factory>> all = {
        {QStringLiteral("Frm1"),
         [](QString *error) -> std::unique_ptr<QWidget> {
             auto window = std::make_unique<Frm1>();
             if (!window->load(error))
                 return nullptr;
             // Its panels are made when first opened: open each, so the sweep sees them.
             window->Command1->click();
             window->Command9->click();
             window->Frame8->Cmndedit->click();
             window->setSwitchFlag(Frm1::SwitchFlag::CloseQuietly);
             return window;
         }},
        {QStringLiteral("FrmTest"), loaded<FrmTest>()},
        {QStringLiteral("Frmpas2"), loaded<Frmpas2>()},
        {QStringLiteral("FrmkLID"), loaded<FrmkLID>()},
        {QStringLiteral("FrmNemudar1"), loaded<FrmNemudar1>()},
        {QStringLiteral("FrmNemudar"), loaded<FrmNemudar>()},
        {QStringLiteral("ReportViewer"),
         [](QString *) -> std::unique_ptr<QWidget> {
             ProfileReport report;
             report.chartSize = QSizeF(9000, 5000);
             report.drawChart = [](QPainter &) {};
             return std::make_unique<ReportViewer>(report);
         }},
        {QStringLiteral("About"), built<About>()},
        {QStringLiteral("Frmravansanji"), built<Frmravansanji>()},
        {QStringLiteral("FrmCode"),
         [](QString *error) -> std::unique_ptr<QWidget> {
             auto window = std::make_unique<FrmCode>(QStringLiteral("کد آزمودني"));
             if (!window->load(error))
                 return nullptr;
             return window;
         }},
        {QStringLiteral("AuditLogWindow"), loaded<AuditLogWindow>()},
        {QStringLiteral("Frmbackup"), loaded<Frmbackup>()},
        {QStringLiteral("exitpro"), built<exitpro>()},
        {QStringLiteral("FrmUpdate"), built<FrmUpdate>()},
        {QStringLiteral("Progress"), built<Progress>()},
        {QStringLiteral("Velora72update"),
         [](QString *) -> std::unique_ptr<QWidget> {
             return std::make_unique<Velora72update::Progress>(QDir::tempPath());
         }},
    };
    return all;
}

// What a screen reader announces for the control: its accessible name,
// else its buddy label's or its own caption.
QString spokenName(QWidget *w)
{
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w))
        return face->text(QAccessible::Name).trimmed();
    return w->accessibleName().trimmed();
}

bool isInputControl(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w)
        || qobject_cast<QRadioButton *>(w) || qobject_cast<QPlainTextEdit *>(w)
        || qobject_cast<QAbstractSpinBox *>(w);
}

} // namespace

class TestAccessibleNames : public QObject
{
    Q_OBJECT

private slots:
    void everyInputControlIsNamed_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < windows().size(); ++i)
            QTest::newRow(qPrintable(windows().at(i).first)) << i;
    }
    void everyInputControlIsNamed()
    {
        QFETCH(int, row);
        ScriptedPrompts::install();
        TestFolder folder;
        QVERIFY(folder.isValid());
        QString error;
        std::unique_ptr<QWidget> window = windows().at(row).second(&error);
        QVERIFY2(window, qPrintable(error));

        const QString title = window->windowTitle().trimmed().isEmpty() ? window->accessibleName()
                                                                         : window->windowTitle();
        QVERIFY2(!title.trimmed().isEmpty(), "the window has neither a title nor an accessible name");

        QStringList unnamed;
        int inputs = 0;
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // A combo box's own line edit is announced with the combo box.
            if (!isInputControl(w) || qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            ++inputs;
            if (spokenName(w).isEmpty())
                unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("unnamed: ") + unnamed.join(QStringLiteral(", "))));
        if (windows().at(row).first == QLatin1String("Frmpas2")) {
            // The 144 answer boxes say whose answer and which item, in Persian digits.
            auto *sheet = static_cast<Frmpas2 *>(window.get());
            QCOMPARE(sheet->entryBox(Frmpas2::Father, 12)->accessibleName(), QStringLiteral("پدر — سوال ۱۲"));
            QCOMPARE(sheet->entryBox(Frmpas2::Mother, 72)->accessibleName(), QStringLiteral("مادر — سوال ۷۲"));
            QVERIFY(inputs >= 144);
        }
    }

    void labelsAreBuddiesOfTheirBoxes()
    {
        ScriptedPrompts::install();
        TestFolder folder;
        FrmTest window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        QCOMPARE(window.Text8->accessibleName(), QStringLiteral("ميزان تحصيلات"));
        const auto *label = window.Frame1->findChild<QLabel *>(QStringLiteral("Label7"));
        QVERIFY(label);
        QCOMPARE(label->buddy(), window.Text8);
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
