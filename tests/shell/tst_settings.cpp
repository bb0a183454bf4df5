/*
 * Drives the settings panel Frame8, reached through Command9, and the panels it opens: themes in
 * Frame6 through Command68, clinic details in Frame9 through Command67, logo choice through
 * Command65, plus the logo check box and the backup passphrase button. Each test checks what the
 * window shows and what lands on disk: skin/skin.txt, the ini file, the settings Theme table and
 * the logo file. The dialogs a click opens take their replies from the ScriptedPrompts queues
 * (passwords, answers, files) in order, so replies must be queued before the click.
 */
#include "core/BackupCrypt.h"
#include "core/FileWrite.h"
#include "shell/Frm1.h"
#include "shell/ClinicDetailsPanel.h"
#include "shell/RegistrationPanel.h"
#include "shell/SettingsPanel.h"
#include "shell/ThemePanel.h"
#include "core/SingleInstance.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFolder.h"
#include "support/TestServer.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

namespace {

// «<missing>» stands in for an unreadable file, so a missing file fails every comparison instead
// of matching an empty expectation.
QByteArray selectionFileContent(const TestFolder &folder)
{
    QFile file(folder.file(QStringLiteral("skin/skin.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Detects the format from the file's bytes, ignoring its .jpg suffix.
QString logoFormat(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return QString::fromLatin1(reader.format());
}

// Matched exactly, including the leading space.
const QString LogoSaved = QStringLiteral(" لوگو ذخيره شد");

} // namespace

// Each slot is one scenario, with a fresh prompts object from init().
class TestSettings : public QObject
{
    Q_OBJECT

    ScriptedPrompts *m_prompts = nullptr;

private slots:
    void initTestCase() { VELORA_START_TEST_ENGINE(); }
    void init() { m_prompts = ScriptedPrompts::install(); }

    // The clinic's backup passphrase reaches the settings file only as a
    // hash that checks it; a mistyped repeat changes nothing.
    void backupPassphraseIsStoredAsAHash()
    {
        // Set before any passphrase is hashed in this test.
        BackupCrypt::setCost({1, 8 * 1024 * 1024});
        TestFolder folder;
        const QString ini = folder.file(QStringLiteral("Velora-72.ini"));
        auto iniText = [&] {
            QFile f(ini);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QVERIFY(w.Frame8->BackupPassphraseButton->isVisibleTo(&w));

        // The first click opens two password prompts, the passphrase and its repeat, which take
        // these two in order.
        m_prompts->passwords << QStringLiteral("golestan 1403") << QStringLiteral("golestan 1403");
        QTest::mouseClick(w.Frame8->BackupPassphraseButton, Qt::LeftButton);
        QVERIFY(m_prompts->shown.last().text.startsWith(QStringLiteral("رمز نسخه پشتيبان کلينيک ذخيره شد")));
        const QByteArray text = iniText();
        // The file holds an argon2id encoded hash and never the passphrase itself;
        // matchesClinicPassphrase checks the original against it.
        QVERIFY2(text.contains("$argon2id$"), text.constData());
        QVERIFY(!text.contains("golestan"));
        QVERIFY(BackupCrypt::matchesClinicPassphrase(ini, "golestan 1403"));

        // Changing it: a repeat that differs keeps the old one.
        m_prompts->answers << true;
        // The repeat differs by one letter, so the file stays the same byte for byte.
        m_prompts->passwords << QStringLiteral("bagh-e eram") << QStringLiteral("bagh-e eran");
        QTest::mouseClick(w.Frame8->BackupPassphraseButton, Qt::LeftButton);
        QCOMPARE(m_prompts->shown.last().text, QStringLiteral("دو رمز عبور يکي نيستند؛ رمز تغيير نکرد"));
        QCOMPARE(iniText(), text);

        // Removing it: an empty passphrase.
        m_prompts->answers << true;
        // Only one password is queued, because an empty first entry removes the passphrase without
        // asking for a repeat.
        m_prompts->passwords << QStringLiteral("");
        QTest::mouseClick(w.Frame8->BackupPassphraseButton, Qt::LeftButton);
        QVERIFY(!BackupCrypt::hasClinicPassphrase(ini));
        QVERIFY(!iniText().contains("PassphraseHash"));
    }

    void themeNumberIsClampedAndApplied()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton); // the settings panel, the way in
        QTest::mouseClick(w.Frame8->Command68, Qt::LeftButton);
        QVERIFY(w.Frame8->isVisibleTo(&w));
        QVERIFY(w.Frame6->isVisibleTo(&w));
        // The panel opens showing theme 1.
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("1"));

        // Selecting all first makes the typed digit replace the text.
        w.Frame6->Txtthema->selectAll();
        // One key applies theme 6 at once and rewrites the selection file.
        QTest::keyClick(w.Frame6->Txtthema, Qt::Key_6);
        QCOMPARE(w.themeNumber(), 6);
        QCOMPARE(selectionFileContent(folder), QByteArray("6\n"));
        // Typing 0 after 6 gives 60, which is clamped to 48. The box, themeNumber, the veloraTheme
        // property and the file all agree on 48.
        QTest::keyClick(w.Frame6->Txtthema, Qt::Key_0); // 60
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("48"));
        QCOMPARE(w.themeNumber(), 48);
        QCOMPARE(w.property("veloraTheme").toInt(), 48);
        QCOMPARE(selectionFileContent(folder), QByteArray("48\n"));

        // Next at 48 stays at 48, and back then steps down to 47.
        QTest::mouseClick(w.Frame6->Comdtnext, Qt::LeftButton);
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("48"));
        QTest::mouseClick(w.Frame6->Comdtback, Qt::LeftButton);
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("47"));
        QCOMPARE(selectionFileContent(folder), QByteArray("47\n"));

        // Deleting the last digit leaves an empty box: it becomes theme 1.
        w.Frame6->Txtthema->setText(QStringLiteral("3"));
        QTest::keyClick(w.Frame6->Txtthema, Qt::Key_Backspace);
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("1"));
        QCOMPARE(w.themeNumber(), 1);
        // Back at 1 stays at 1.
        QTest::mouseClick(w.Frame6->Comdtback, Qt::LeftButton);
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("1"));
        QCOMPARE(selectionFileContent(folder), QByteArray("1\n"));

        // A letter is refused with one notice, and the theme stays 1.
        QTest::keyClick(w.Frame6->Txtthema, Qt::Key_A);
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("1"));
        QCOMPARE(m_prompts->notices(), QStringList{QStringLiteral("شما بايد عدد وارد كنيد")});

        // Command46 closes the theme panel and returns to the settings panel.
        QTest::mouseClick(w.Frame6->Command46, Qt::LeftButton);
        QVERIFY(w.Frame6->isHidden());
        QVERIFY(w.Frame8->isVisibleTo(&w));
    }

    void wordRelabelsAtOnceAndDetailsAreSaved()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        // Opened first so that Frame10's label can be checked below.
        QTest::mouseClick(w.Command1, Qt::LeftButton); // the registration panel exists once opened
        QTest::mouseClick(w.Command9, Qt::LeftButton); // the settings panel, the way in
        QTest::mouseClick(w.Frame8->Command67, Qt::LeftButton);
        QVERIFY(w.Frame9->isVisibleTo(&w));

        // Relabels WordLabel, SkinLbl and the Command4 caption at once, while T11 keeps its old
        // value until the details are saved.
        w.Frame9->Text23->setText(QStringLiteral("شماره پرونده"));
        QCOMPARE(w.Frame9->WordLabel->text(), QStringLiteral("شماره پرونده"));
        QCOMPARE(w.Frame10->SkinLbl->text(), QStringLiteral("شماره پرونده"));
        QCOMPARE(w.Command4->text(), QStringLiteral("نمايش شماره پرونده"));
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT T11 FROM Theme")).toString(), QStringLiteral("کد آزمودني"));

        w.Frame9->Text31->setText(QStringLiteral("کلينيک آرامش"));
        w.Frame9->Text24->setText(QStringLiteral("info@clinic.example"));
        // Command64 saves T11, Name and T1 together, then closes the panel without a prompt.
        QTest::mouseClick(w.Frame9->Command64, Qt::LeftButton);
        QVERIFY(w.Frame9->isHidden());
        QVERIFY(w.Frame8->isVisibleTo(&w));
        QVERIFY(m_prompts->shown.isEmpty());
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT T11 || '|' || Name || '|' || T1 FROM Theme")).toString(),
                 QStringLiteral("شماره پرونده|کلينيک آرامش|info@clinic.example"));

        // Cancel keeps nothing: the next opening reloads the stored record.
        QTest::mouseClick(w.Frame8->Command67, Qt::LeftButton);
        w.Frame9->Text30->setText(QStringLiteral("نشاني موقت"));
        // Command7 cancels; Text30 is reloaded from the Adress column the next time the panel
        // opens.
        QTest::mouseClick(w.Frame9->Command7, Qt::LeftButton);
        QVERIFY(w.Frame9->isHidden());
        QTest::mouseClick(w.Frame8->Command67, Qt::LeftButton);
        QCOMPARE(w.Frame9->Text30->text(), folder.settingsScalar(QStringLiteral("SELECT Adress FROM Theme")).toString());
        QVERIFY(w.Frame9->Text30->text() != QStringLiteral("نشاني موقت"));
    }

    void failedDetailsSaveIsReportedAndKeepsTheTyping()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton); // the settings panel, the way in
        // Refused before the details panel opens, so only the save's UPDATE fails, with the text
        // given here.
        QVERIFY(folder.refuse(QStringLiteral("Theme"), QStringLiteral("UPDATE"), QStringLiteral("read-only medium")));
        QTest::mouseClick(w.Frame8->Command67, Qt::LeftButton);
        w.Frame9->Text31->setText(QStringLiteral("کلينيک آرامش"));
        // One message reports the failure; the panel stays open and keeps what was typed.
        QTest::mouseClick(w.Frame9->Command64, Qt::LeftButton);
        const QStringList messages = m_prompts->texts(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("مشخصات کلينيک ذخيره نشد")), qPrintable(messages.first()));
        QVERIFY(w.Frame9->isVisibleTo(&w));
        QCOMPARE(w.Frame9->Text31->text(), QStringLiteral("کلينيک آرامش"));
    }

    void logoCheckBoxCaptionsAndCommits()
    {
        TestFolder folder;
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QVERIFY(w.Frame8->isVisibleTo(&w));
        QCOMPARE(w.Frame8->Check1->text(), QStringLiteral("آرم را نمايش ندهد"));

        // Each click writes Check1 to Theme at once, «1» for checked and «0» for unchecked,
        // updates the caption, and shows no prompt.
        w.Frame8->Check1->click();
        QCOMPARE(w.Frame8->Check1->text(), QStringLiteral("آرم را نمايش مي دهد"));
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT Check1 FROM Theme")).toString(), QStringLiteral("1"));
        QVERIFY(w.logoOnReports());
        w.Frame8->Check1->click();
        QCOMPARE(w.Frame8->Check1->text(), QStringLiteral("آرم را نمايش نمي دهد"));
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT Check1 FROM Theme")).toString(), QStringLiteral("0"));
        QVERIFY(m_prompts->shown.isEmpty());

        // Command69 closes the settings panel.
        QTest::mouseClick(w.Frame8->Command69, Qt::LeftButton);
        QVERIFY(w.Frame8->isHidden());
    }

    void chosenLogoIsStoredAndReadBack()
    {
        TestFolder folder;
        // A 64×40 red JPEG serves as the picture to choose.
        const QString jpeg = folder.file(QStringLiteral("clinic.jpeg"));
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        QVERIFY(picture.save(jpeg, "JPG"));
        const QString logo = folder.file(QStringLiteral("LogoVelora72.jpg"));
        // The logo file lives inside the test folder.
        QCOMPARE(Frm1::logoFile(), logo);

        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton); // the settings panel, the way in
        // Cancelling before anything was chosen does nothing.
        QTest::mouseClick(w.Frame8->Command65, Qt::LeftButton);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList());
        QVERIFY(!QFile::exists(logo));
        // The dialog starts in the user's pictures folder (home without one)
        // and offers pictures only.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QCOMPARE(m_prompts->shown.last().kind, QStringLiteral("open"));
        QCOMPARE(m_prompts->shown.last().folder, QDir(pictures).exists() ? pictures : QDir::homePath());
        QVERIFY(m_prompts->shown.last().text.endsWith(QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.gif)")));

        // The file is the open dialog's reply, and the answer replies to the question asked
        // because Check1 is off.
        m_prompts->files.enqueue(jpeg);
        m_prompts->answers.enqueue(true); // print it on the reports
        QVERIFY(!w.Frame8->Check1->isChecked());
        QTest::mouseClick(w.Frame8->Command65, Qt::LeftButton);
        QVERIFY(w.Frame8->isVisibleTo(&w));
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList{LogoSaved});
        // The saved message comes second to last, because the question follows it.
        const ScriptedPrompts::Shown saved = m_prompts->shown.at(m_prompts->shown.size() - 2);
        QCOMPARE(saved.title, QStringLiteral("توجه"));
        QCOMPARE(saved.icon, Prompts::Icon::Information);
        // The logo flag was off: the user is asked whether reports print it.
        QCOMPARE(m_prompts->shown.last().kind, QStringLiteral("question"));
        QVERIFY(w.Frame8->Check1->isChecked());
        QCOMPARE(folder.settingsScalar(QStringLiteral("SELECT Check1 FROM Theme")).toString(), QStringLiteral("1"));
        QVERIFY(QFile::exists(logo));
        QVERIFY(logoFormat(logo) != QStringLiteral("jpeg")); // kept exactly, not re-compressed
        QCOMPARE(w.logo().size(), QSize(64, 40));
        // The preview is stretched to fill Picture2's contents rectangle.
        QCOMPARE(w.Frame8->Picture2->pixmap().size(), w.Frame8->Picture2->contentsRect().size()); // stretched

        // Cancelling after that choice saves the same picture again.
        QVERIFY(QFile::remove(logo));
        QTest::mouseClick(w.Frame8->Command65, Qt::LeftButton);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")), QStringList(2, LogoSaved));
        QVERIFY(QFile::exists(logo));

        // A file that is no picture is reported and changes nothing.
        const QString junk = folder.file(QStringLiteral("notes.jpg"));
        QFile junkFile(junk);
        QVERIFY(junkFile.open(QIODevice::WriteOnly));
        junkFile.write("not a picture");
        junkFile.close();
        m_prompts->files.enqueue(junk);
        QTest::mouseClick(w.Frame8->Command65, Qt::LeftButton);
        // A Warning is shown, the saved count stays at 2, and the logo stays at 64×40.
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Warning);
        QCOMPARE(m_prompts->texts(QStringLiteral("message")).count(LogoSaved), 2);
        QCOMPARE(w.logo().size(), QSize(64, 40));

        // The next loading of the main window reads it back.
        Frm1 fresh;
        QVERIFY(fresh.load(nullptr));
        QCOMPARE(fresh.logo().size(), QSize(64, 40));
        // The tolerances allow the colour shifts a compressed picture brings.
        const QColor centre = fresh.logo().toImage().pixelColor(32, 20);
        QVERIFY2(qAbs(centre.red() - 200) < 20 && centre.green() < 60, qPrintable(centre.name()));
    }

    // A full disk: the old logo stays whole and the clinician is told.
    void logoOnAFullDiskKeepsTheOldLogo()
    {
        // Skips unless a small disk of its own could be mounted.
        SmallDisk disk(2048);
        if (!disk.isMounted())
            QSKIP("a small disk of its own needs root to mount");
        // All files, the logo included, live on the small disk.
        TestFolder folder(disk.path());
        QVERIFY(folder.isValid());
        QImage old(32, 32, QImage::Format_RGB32);
        old.fill(Qt::blue);
        QVERIFY(old.save(Frm1::logoFile(), "PNG"));
        // The old logo's exact bytes, for comparison after the failed write.
        const QByteArray before = [] {
            QFile f(Frm1::logoFile());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // A large picture that a full disk cannot take, chosen from elsewhere.
        QTemporaryDir elsewhere;
        const QString big = elsewhere.filePath(QStringLiteral("big.png"));
        // Pixel values vary with both x and y, so the PNG stays large.
        QImage noise(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x + y * 31) % 255));
        QVERIFY(noise.save(big, "PNG"));

        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton); // the settings panel, the way in
        // The disk is filled after loading, so only writing the new logo meets the full disk.
        QVERIFY(disk.fill());
        m_prompts->files.enqueue(big);
        QTest::mouseClick(w.Frame8->Command65, Qt::LeftButton);
        // No saved message is shown and the last prompt is Critical; the old bytes and the 32×32
        // logo in the window both remain.
        QVERIFY(!m_prompts->texts(QStringLiteral("message")).contains(LogoSaved));
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Critical);
        QFile after(Frm1::logoFile());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QCOMPARE(w.logo().size(), QSize(32, 32));
    }

    // Opening the theme panel only shows the number: the selection file is
    // written when the theme really changes.
    // The settings menu stands on the theme's highlight colour, and so do
    // its texts' colours from the moment the window opens in that theme (in
    // the high-contrast theme: black on cyan, never the yellow of the panels).
    void settingsMenuTextsTakeTheHighlightColoursFromTheStart()
    {
        TestFolder folder;
        QFile selection(folder.file(QStringLiteral("skin/skin.txt")));
        QVERIFY(selection.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written before loading, so the window opens in theme 47.
        selection.write("47\n");
        selection.close();
        Frm1 w;
        QVERIFY(w.load(nullptr));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QVERIFY(w.Frame8->isVisibleTo(&w));
        // Counts bright-yellow and near-black pixels in the check box caption, using fixed channel
        // thresholds.
        const QImage caption = w.Frame8->Check1->grab().toImage();
        int yellow = 0, black = 0;
        for (int y = 0; y < caption.height(); ++y)
            for (int x = 0; x < caption.width(); ++x) {
                const QColor c = caption.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() < 80)
                    ++yellow;
                else if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                    ++black;
            }
        // More than 20 black pixels and no yellow pixels at all.
        QVERIFY2(black > 20, "the caption is not drawn in the highlighted text's black");
        QCOMPARE(yellow, 0);
    }

    void openingTheThemePanelWritesNothing()
    {
        TestFolder folder;
        QFile selection(folder.file(QStringLiteral("skin/skin.txt")));
        QVERIFY(selection.open(QIODevice::WriteOnly));
        // A line carrying more than a number shows that the panel only reads the file.
        selection.write("7,kept as written\n");
        selection.close();
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command9, Qt::LeftButton);
        QTest::mouseClick(w.Frame8->Command68, Qt::LeftButton);
        // Only the leading number is used, and the file stays as written.
        QCOMPARE(w.Frame6->Txtthema->text(), QStringLiteral("7"));
        QCOMPARE(selectionFileContent(folder), QByteArray("7,kept as written\n"));
        QTest::mouseClick(w.Frame6->Comdtnext, Qt::LeftButton);
        // A real change rewrites the file with just the number.
        QCOMPARE(selectionFileContent(folder), QByteArray("8\n"));
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // What the clinic typed is shown as typed: markup is not obeyed.
    void storedTextIsNeverRenderedAsMarkup()
    {
        TestFolder folder;
        // Both Name and T11 receive markup that would style text and load an image if it were
        // obeyed.
        const QString name = QStringLiteral("<b style='color:red'>کلينيک</b><img src='/etc/x.png'>");
        QVERIFY(folder.execSettings(QStringLiteral("UPDATE Theme SET Name = ?, T11 = ?"), {name, name}));
        Frm1 w;
        QVERIFY(w.load(nullptr));
        QTest::mouseClick(w.Command1, Qt::LeftButton); // the registration panel exists once opened
        // The label shows the raw text, and each of the three labels is set to plain text.
        QCOMPARE(w.SkinLabel1->text(), name);
        for (QLabel *label : {w.SkinLabel1, w.Frame10->SkinLbl, w.Frame9->WordLabel})
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // Whatever the umask, what the program writes is its owner's alone.
    void filesAreOwnerOnlyWhateverTheUmask()
    {
        // umask 0 would leave files readable and writable by all unless the program sets their
        // modes itself. The inner block destroys the window, lock and folder before the old umask
        // is restored.
        const mode_t previous = umask(0);
        {
            TestFolder folder;
            const QString picture = folder.file(QStringLiteral("p.png"));
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(picture, "PNG"));
            // Acquiring the lock creates the lock file that is checked below.
            SingleInstance lock(folder.path());
            QVERIFY(lock.tryAcquire());
            Frm1 w;
            QVERIFY(w.load(nullptr));
            QTest::mouseClick(w.Command9, Qt::LeftButton); // the settings panel, the way in
            m_prompts->files.enqueue(picture);
            // The queued picture becomes the logo file.
            QTest::mouseClick(w.Frame8->Command65, Qt::LeftButton);
            // Changing the theme writes the selection file.
            QVERIFY(w.changeTheme(9));
            // Checks the logo, the selection file and the lock file.
            for (const QString &path : {Frm1::logoFile(), folder.file(QStringLiteral("skin/skin.txt")),
                                        lock.lockFilePath()})
                QVERIFY2(FileWrite::isOwnerOnly(path), qPrintable(path));
        }
        umask(previous);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
