// Every theme measured from the pixels of a window drawn in it: the test
// window on an examinee, with a checked and an unchecked answer, a disabled
// button, a focused button, a focused box with selected text and plain
// boxes. Each pair is the colour of a part against what it stands on, read
// from the picture, not from the theme file.

#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "administration/FrmTest.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include "widgets/Contrast.h"

#include <QtTest>

#include <cmath>

namespace {

double contrast(QRgb a, QRgb b)
{
    return Contrast::ratio(QColor::fromRgb(a), QColor::fromRgb(b));
}

// The window's picture and where its controls are in it.
struct Picture
{
    QImage image;
    QWidget *window = nullptr;

    QRect rectOf(QWidget *w, int inset = 0) const
    {
        return QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(inset, inset, -inset, -inset);
    }
    QRgb at(QWidget *w, QPoint local) const
    {
        return image.pixel(w->mapTo(window, local));
    }
    // The colour most of the area has: the ground.
    QRgb ground(const QRect &area) const
    {
        QHash<QRgb, int> count;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++count[image.pixel(x, y) & 0xffffff];
        QRgb best = 0;
        int most = -1;
        for (auto it = count.cbegin(); it != count.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                best = it.key();
            }
        }
        return best | 0xff000000;
    }
    // The contrast of the ink on the area: the pixel farthest from the
    // ground (a glyph's solid core, a ring's line).
    double ink(const QRect &area) const
    {
        const QRgb base = ground(area);
        double best = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                best = std::max(best, contrast(image.pixel(x, y), base));
        return best;
    }
};

QRect indicatorRect(QRadioButton *radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
}

// Where the indicator is drawn: the style may give it in logical terms.
QRect visualIndicator(QRadioButton *radio)
{
    QRect ring = indicatorRect(radio);
    if (radio->layoutDirection() == Qt::RightToLeft && ring.center().x() < radio->width() / 2)
        ring = QStyle::visualRect(Qt::RightToLeft, radio->rect(), ring);
    return ring;
}

} // namespace

class TestThemeContrast : public QObject
{
    Q_OBJECT

private slots:
    void everyThemeIsReadableOnScreen()
    {
        ScriptedPrompts::install();
        TestFolder folder;
        QVERIFY(folder.isValid());
        const QString code = QStringLiteral("101");
        QVERIFY(folder.addIdentity(code));
        QVERIFY(folder.addAnswerRecord(QStringLiteral("Answer"), code));
        FrmTest window;
        QString error;
        QVERIFY2(window.load(&error), qPrintable(error));
        QVERIFY(window.prepare(code));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.Command1->click();
        window.Option[3]->click();                 // a chosen answer
        window.CmdBack->setEnabled(false);         // a disabled button
        window.Text3->setText(QStringLiteral("رضايي رضايي رضايي رضايي رضايي"));

        QStringList failures;
        auto check = [&failures](int theme, const char *what, double ratio, double floor) {
            if (ratio + 1e-6 < floor)
                failures << QStringLiteral("theme %1: %2 %3:1 (needs %4:1)")
                                .arg(theme)
                                .arg(QLatin1String(what))
                                .arg(ratio, 0, 'f', 2)
                                .arg(floor);
        };
        for (int theme = Theme::First; theme <= Theme::Last; ++theme) {
            QVERIFY(Theme::apply(&window, theme));

            // First picture: a button has the focus.
            window.Command5->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(window.Command5->hasFocus());
            Picture a{window.grab().toImage(), &window};
            if (theme == 1 && qEnvironmentVariableIsSet("VELORA_SAVE_GRAB"))
                a.image.save(qEnvironmentVariable("VELORA_SAVE_GRAB"));
            check(theme, "text on the window", a.ink(a.rectOf(window.SkinLabel2_7)), 4.5);
            // The caption of an answer, beside its indicator.
            QRadioButton *option = window.Option[1];
            // Right to left: the caption is in the right half, left of the indicator.
            QRect caption = a.rectOf(option, 3);
            caption.setLeft(caption.center().x());
            caption.setRight(caption.right() - visualIndicator(option).width() - 8);
            check(theme, "text on a panel", a.ink(caption), 4.5);
            check(theme, "button caption", a.ink(a.rectOf(window.CmdNext, 4)), 4.5);
            check(theme, "focused button caption", a.ink(a.rectOf(window.Command5, 4)), 4.5);
            check(theme, "disabled button caption", a.ink(a.rectOf(window.CmdBack, 4)), 4.5);
            check(theme, "text in a box", a.ink(a.rectOf(window.Text2, 3)), 4.5);
            const QPoint middle(1, window.Command5->height() / 2);
            check(theme, "focus ring of a button",
                  contrast(a.at(window.Command5, middle), a.at(window.Command5, middle - QPoint(3, 0))), 3.0);
            const QPoint boxEdge(0, window.Text2->height() / 2);
            check(theme, "border of a box",
                  contrast(a.at(window.Text2, boxEdge), a.at(window.Text2, boxEdge - QPoint(2, 0))), 3.0);
            // Indicators: the ring against the panel, the dot against the ring's inside.
            for (QRadioButton *radio : {window.Opt[1], window.Option[3]}) {
                const QRect ring = visualIndicator(radio);
                const QRgb outside = a.at(radio, QPoint(ring.left() - 2, ring.center().y()));
                double ringRatio = 1.0;
                for (int x = ring.left(); x <= ring.left() + 3; ++x)
                    ringRatio = std::max(ringRatio, contrast(a.at(radio, QPoint(x, ring.center().y())), outside));
                check(theme, radio->isChecked() ? "checked indicator ring" : "indicator ring", ringRatio, 3.0);
                if (radio->isChecked()) {
                    // From the centre towards the ring: the dot, then the
                    // ground it must stand out from.
                    const QRgb dot = a.at(radio, ring.center());
                    double dotRatio = 1.0;
                    for (int x = ring.center().x(); x >= ring.left() + 3; --x)
                        dotRatio = std::max(dotRatio, contrast(a.at(radio, QPoint(x, ring.center().y())), dot));
                    check(theme, "dot of the chosen answer", dotRatio, 3.0);
                } else {
                    QVERIFY2(contrast(a.at(radio, ring.center()), a.at(radio, ring.center() + QPoint(int(ring.width() * 0.3), 0))) < 1.2,
                             "an unchecked indicator shows a dot");
                }
            }

            // A message box the window owns: its text on its ground.
            {
                QMessageBox box(QMessageBox::NoIcon, QStringLiteral("پيام"),
                                QStringLiteral("تغييرات با موفقيت ذخيره گرديد"), QMessageBox::Ok, &window);
                box.show();
                QVERIFY(QTest::qWaitForWindowExposed(&box));
                auto *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                QVERIFY(text);
                Picture m{box.grab().toImage(), &box};
                check(theme, "text in a message box", m.ink(m.rectOf(text)), 4.5);
                box.hide();
            }
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));

            // Second picture: a box has the focus and its text is selected.
            window.Text3->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(window.Text3->hasFocus());
            window.Text3->selectAll();
            Picture b{window.grab().toImage(), &window};
            check(theme, "selected text", b.ink(b.rectOf(window.Text3, 4)), 4.5);
            const QPoint edge(1, window.Text3->height() / 2);
            check(theme, "focus ring of a box",
                  contrast(b.at(window.Text3, edge), b.at(window.Text3, edge - QPoint(3, 0))), 3.0);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(QLatin1Char('\n') + failures.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestThemeContrast)
#include "tst_themecontrast.moc"
