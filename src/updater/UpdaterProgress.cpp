#include "updater/UpdaterProgress.h"

#include "core/UpdateController.h"
#include "core/UpdateSource.h"
#include "widgets/FileDownloaderIcon.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"

#include <QCloseEvent>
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

    m_controller = new UpdateController(this);
    FileDownloader = new FileDownloaderIcon(m_controller->downloader(), this);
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

    // The bar goes back to 0 whenever a download starts or ends, whichever way.
    connect(m_controller, &UpdateController::stateChanged, this, [this](UpdateController::State state) {
        cmdUpdate->setText(state == UpdateController::State::Downloading ? CancelCaption : DownloadCaption);
        setBar(0);
        if (state == UpdateController::State::Verifying)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    });
    connect(m_controller, &UpdateController::progress, this, &Progress::onProgress);
    connect(m_controller, &UpdateController::failed, this, [this](const QString &error) {
        prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Critical);
    });
    connect(m_controller, &UpdateController::accepted, this, [this] {
        prompts().message(this, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "), QStringLiteral("Success"),
                          Prompts::Icon::Information);
    });
    connect(cmdUpdate, &QPushButton::clicked, this, &Progress::cmdUpdateClick);
    // At once, a running download included: its partial file goes with it.
    connect(Command1, &QPushButton::clicked, m_controller, &UpdateController::endProgram);

    Twips::move(this, 2475, 1620);
    // What a killed download left behind goes before anything else happens.
    UpdateController::removeLeftovers(destination());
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
    if (cmdUpdate->text() != DownloadCaption) {
        m_controller->cancel();
        setBar(0);
        cmdUpdate->setText(DownloadCaption);
        return;
    }
    if (m_controller->isBusy())
        return; // a finished download is being checked
    m_controller->update(sourceIn(m_folder), Text->text(), destination());
}

void Progress::closeEvent(QCloseEvent *event)
{
    if (m_controller->state() != UpdateController::State::Ended)
        m_controller->endProgram();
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

} // namespace Velora72update
