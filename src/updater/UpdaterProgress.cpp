#include "updater/UpdaterProgress.h"

#include "core/FileDownloader.h"
#include "core/UpdateRelease.h"
#include "core/UpdateSource.h"
#include "update/FileDownloaderIcon.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace Velora72update {

namespace {

const QString DownloadCaption = QStringLiteral("دانلود");
const QString CancelCaption = QStringLiteral("انصراف");

UpdateSource sourceIn(const QString &folder)
{
    return UpdateSource::read(QDir(folder).filePath(QStringLiteral("Velora-72.ini")));
}

} // namespace

std::function<void()> &Progress::endProgram()
{
    static std::function<void()> end = [] { QCoreApplication::exit(0); };
    return end;
}

Progress::Progress(const QString &folder, QWidget *parent) : QWidget(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Downloading File ... "));
    // A tool window: no minimise or maximise button, not in the taskbar.
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(captionFont());
    Twips::fixWindowSize(this, 8400, 2900);

    const UpdateSource source = sourceIn(folder);

    Label3 = captionLabel(this, "Label3", QStringLiteral("Velora-72"));
    Label3->setFont(designFont(QStringLiteral("B Titr"), 14));
    Label3->setAlignment(Qt::AlignCenter);
    Twips::place(Label3, 1500, 120, 5400, 600);

    FileDownloader = new FileDownloaderIcon(this);
    FileDownloader->setObjectName(QStringLiteral("FileDownloader"));
    Twips::move(FileDownloader, 7200, 80);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    Twips::place(ProgressBar, 900, 1050, 6700, 500);

    Label4 = captionLabel(this, "Label4", QStringLiteral("0"));
    Label4->setAlignment(Qt::AlignCenter);
    Twips::place(Label4, 100, 1020, 760, 560);

    cmdUpdate = captionButton(this, "cmdUpdate", DownloadCaption);
    Twips::place(cmdUpdate, 4500, 1750, 1900, 520);
    Command1 = captionButton(this, "Command1", QStringLiteral("خروج"));
    Twips::place(Command1, 2300, 1750, 1900, 520);

    Label2_0 = captionLabel(this, "Label2_0", source.email);
    Label2_0->setTextFormat(Qt::PlainText);
    Label2_0->setFont(captionFont(10, false));
    Label2_0->setAlignment(Qt::AlignCenter);
    Twips::place(Label2_0, 200, 2400, 3900, 380);
    Label2_1 = captionLabel(this, "Label2_1", source.site);
    Label2_1->setTextFormat(Qt::PlainText);
    Label2_1->setFont(captionFont(10, false));
    Label2_1->setAlignment(Qt::AlignCenter);
    Twips::place(Label2_1, 4300, 2400, 3900, 380);

    Label1 = captionLabel(this, "Label1", QStringLiteral("Address File :"));
    Label1->hide();
    Text = captionBox(this, "Text");
    Text->setText(source.setupAddress());
    Text->hide();
    AccessibleNames::name(Text, QStringLiteral("نشاني فايل نصب"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        // A busy bar (no length announced) has no value to show.
        Label4->setText(ProgressBar->maximum() > 0 ? QString::number(ProgressBar->value()) : QString());
    });
    Timer1->start();

    ::FileDownloader *engine = FileDownloader->engine();
    connect(engine, &::FileDownloader::DownloadProgress, this, &Progress::onProgress);
    connect(engine, &::FileDownloader::DownloadErrors, this, &Progress::onError);
    connect(engine, &::FileDownloader::DowloadComplete, this, [this] {
        cmdUpdate->setText(DownloadCaption);
        setBar(0);
    });
    connect(cmdUpdate, &QPushButton::clicked, this, &Progress::cmdUpdateClick);
    connect(Command1, &QPushButton::clicked, this, &Progress::exitNow);

    Twips::move(this, 2475, 1620);
    // What a killed download left behind goes before anything else happens.
    if (!destination().isEmpty())
        UpdateRelease::removeLeftovers(destination());
}

QString Progress::destination() const
{
    const QString name = GetFileName(Text->text());
    return name.isEmpty() ? QString() : QDir(m_folder).filePath(name);
}

void Progress::setBar(int value)
{
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(value);
}

void Progress::cmdUpdateClick()
{
    ::FileDownloader *engine = FileDownloader->engine();
    if (cmdUpdate->text() != DownloadCaption) {
        engine->Cancel();
        setBar(0);
        cmdUpdate->setText(DownloadCaption);
        return;
    }
    if (engine->isDownloading() || m_finishing)
        return; // a transfer is winding down, or its signature is being checked
    const UpdateSource source = sourceIn(m_folder);
    if (!source.serverIsValid()) {
        prompts().message(this, source.invalidServerMessage(), QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    const Signature::Result key = Signature::checkKey(source.publicKey);
    if (key != Signature::Result::Good) {
        prompts().message(this, Signature::message(key), QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    const QString address = Text->text();
    const QString file = destination();
    if (file.isEmpty()) {
        prompts().message(this, QStringLiteral("نام فايل از آدرس ") + QChar(0x2066) + address + QChar(0x2069)
                                    + QStringLiteral(" بدست نيامد."),
                          QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    cmdUpdate->setText(CancelCaption);
    setBar(0);
    // Written under a temporary name: the setup program's own name is given
    // only to a file that passed its checks.
    UpdateRelease::removeLeftovers(file);
    const QString partial = UpdateRelease::partialPath(file);
    if (!engine->DownloadFile(address, partial) || m_ending)
        return;
    finishDownload(partial, file, address, source.publicKey);
}

void Progress::finishDownload(const QString &partial, const QString &file, const QString &address,
                              const QString &publicKey)
{
    setCursor(Qt::BusyCursor);
    m_finishing = true;
    const UpdateRelease::Check checked = UpdateRelease::acceptDownload(partial, file, address, publicKey);
    m_finishing = false;
    unsetCursor();
    if (m_ending)
        return;
    if (checked.result != UpdateRelease::Result::Good) {
        cmdUpdate->setText(DownloadCaption);
        setBar(0);
        prompts().message(this, checked.message, QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    prompts().message(this, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "), QStringLiteral("Success"),
                      Prompts::Icon::Information);
    QString error;
    if (!startSetupProgram(file, &error)) {
        prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    m_ending = true;
    endProgram()();
}

void Progress::exitNow()
{
    // At once, a running download included: its partial file is removed as
    // the transfer unwinds.
    m_ending = true;
    FileDownloader->engine()->Cancel();
    endProgram()();
}

void Progress::closeEvent(QCloseEvent *event)
{
    if (!m_ending)
        exitNow();
    event->accept();
}

void Progress::onProgress(const QString &percent)
{
    if (percent.isEmpty()) {
        ProgressBar->setRange(0, 0); // busy: no length to share out
        return;
    }
    setBar(percent.toInt());
}

void Progress::onError(const QString &error)
{
    prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Critical);
    cmdUpdate->setText(DownloadCaption);
    setBar(0);
    FileDownloader->engine()->Cancel();
}

} // namespace Velora72update
