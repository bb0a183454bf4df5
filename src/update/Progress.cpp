#include "update/Progress.h"

#include "core/AppLinks.h"
#include "core/ProgramFolder.h"
#include "core/UpdateController.h"
#include "core/UpdateSource.h"
#include "widgets/FileDownloaderIcon.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString DownloadCaption = QStringLiteral("دانلود");
const QString CancelCaption = QStringLiteral("انصراف");
constexpr int BarWidth = 6700;   // twips; 67 per percent
constexpr int BarHeight = 810;
constexpr int BusyBlock = 1340;

} // namespace

Progress::Progress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Downloading File ... "));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(captionFont());
    Twips::fixWindowSize(this, 8400, 3000);

    const UpdateSource source = UpdateSource::read(AppLinks::settingsFile());

    SkinLabel3 = captionLabel(this, "SkinLabel3", QStringLiteral("Velora-72"));
    SkinLabel3->setFont(designFont(QStringLiteral("B Titr"), 16));
    SkinLabel3->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel3, 2200, 120, 4000, 600);

    m_controller = new UpdateController(this);
    FileDownloader = new FileDownloaderIcon(m_controller->downloader(), this);
    FileDownloader->setObjectName(QStringLiteral("FileDownloader"));
    Twips::move(FileDownloader, 7200, 100);

    Pic1 = new QFrame(this);
    Pic1->setObjectName(QStringLiteral("Pic1"));
    Pic1->setFrameShape(QFrame::Box);
    Pic1->setStyleSheet(QStringLiteral("QFrame#Pic1 { background: white; border: 1px solid #808080; }"));
    Twips::place(Pic1, 850, 1000, BarWidth, BarHeight);
    I1 = new QFrame(Pic1);
    I1->setObjectName(QStringLiteral("I1"));
    I1->setStyleSheet(QStringLiteral("QFrame#I1 { background: #008080; border: none; }"));  // &H00808000&
    setBarTwips(0);

    SkinLabel4 = captionLabel(this, "SkinLabel4");
    SkinLabel4->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel4, 60, 1120, 760, 560);

    cmdUpdate = captionButton(this, "cmdUpdate", DownloadCaption);
    Twips::place(cmdUpdate, 4500, 1950, 1900, 520);
    Command1 = captionButton(this, "Command1", QStringLiteral("بستن"));
    Twips::place(Command1, 2300, 1950, 1900, 520);

    SkinLabel1 = captionLabel(this, "SkinLabel1", source.site);
    SkinLabel1->setTextFormat(Qt::PlainText);
    SkinLabel1->setFont(captionFont(10, false));
    SkinLabel1->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel1, 4300, 2550, 3900, 380);
    SkinLabel2 = captionLabel(this, "SkinLabel2", source.email);
    SkinLabel2->setTextFormat(Qt::PlainText);
    SkinLabel2->setFont(captionFont(10, false));
    SkinLabel2->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel2, 200, 2550, 3900, 380);

    Label1 = captionLabel(this, "Label1", QStringLiteral("Address File :"));
    Label1->hide();
    Text = captionBox(this, "Text");
    Text->setText(source.setupAddress());
    Text->hide();
    AccessibleNames::name(Text, QStringLiteral("نشاني فايل نصب"));

    m_busy = new QTimer(this);
    m_busy->setInterval(60);
    connect(m_busy, &QTimer::timeout, this, &Progress::moveBusyBlock);

    connect(m_controller, &UpdateController::stateChanged, this, [this](UpdateController::State state) {
        cmdUpdate->setText(state == UpdateController::State::Downloading ? CancelCaption : DownloadCaption);
        if (state == UpdateController::State::Downloading) {
            setBarTwips(0);
            SkinLabel4->clear();
        } else {
            m_busy->stop();
        }
        // The finished download is being checked.
        if (state == UpdateController::State::Verifying)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
    });
    connect(m_controller, &UpdateController::progress, this, &Progress::onProgress);
    connect(m_controller, &UpdateController::failed, this, [this](const QString &error) {
        prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Critical);
    });
    connect(m_controller, &UpdateController::finished, this, [this](const UpdateController::Result &result) {
        // A download that failed its checks is gone, and so is its share.
        if (result.outcome == UpdateController::Outcome::Refused) {
            setBarTwips(0);
            SkinLabel4->clear();
        }
    });
    connect(m_controller, &UpdateController::accepted, this, [this] {
        prompts().message(this, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "), QStringLiteral("Success"),
                          Prompts::Icon::Information);
    });
    connect(cmdUpdate, &QPushButton::clicked, this, &Progress::cmdUpdateClick);
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);

    Theme::applyCurrent(this);
    Twips::move(this, 2400, 3220);
    // What a killed download left behind goes before anything else happens.
    UpdateController::removeLeftovers(destination());
}

QString Progress::destination() const
{
    const QString name = GetFileName(Text->text());
    return name.isEmpty() ? QString() : ProgramFolder::file(name);
}

void Progress::done(int result)
{
    // Closing the window stops a running download; its file goes with it.
    m_controller->cancel();
    m_busy->stop();
    QDialog::done(result);
}

void Progress::cmdUpdateClick()
{
    if (cmdUpdate->text() != DownloadCaption) {
        m_controller->cancel();
        cmdUpdate->setText(DownloadCaption);
        return;
    }
    if (m_controller->isBusy())
        return; // a finished download is being checked
    m_controller->update(UpdateSource::read(AppLinks::settingsFile()), Text->text(), destination());
}

void Progress::onProgress(const QString &percent)
{
    if (percent.isEmpty()) {
        // No length announced: show that bytes are arriving, not how many.
        if (!m_busy->isActive())
            m_busy->start();
        SkinLabel4->setText(QStringLiteral("..."));
        return;
    }
    m_busy->stop();
    setBarTwips(0);
    setBarTwips(percent.toInt() * 67);
    SkinLabel4->setText(percent + QLatin1Char('%'));
}

void Progress::setBarTwips(int twips)
{
    I1->setGeometry(0, 0, Twips::px(qBound(0, twips, BarWidth)), Twips::px(BarHeight));
}

void Progress::moveBusyBlock()
{
    m_busyOffset = (m_busyOffset + 200) % (BarWidth + BusyBlock);
    const int left = m_busyOffset - BusyBlock;
    const int from = qMax(0, left);
    const int to = qMin(BarWidth, left + BusyBlock);
    I1->setGeometry(Twips::px(from), 0, Twips::px(qMax(0, to - from)), Twips::px(BarHeight));
}
