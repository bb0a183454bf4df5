#include "update/Progress.h"

#include "core/AppLinks.h"
#include "core/FileDownloader.h"
#include "core/ProgramFolder.h"
#include "core/UpdateRelease.h"
#include "core/UpdateSource.h"
#include "update/FileDownloaderIcon.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QCoreApplication>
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

QString isolated(const QString &latin)
{
    return QChar(0x2066) + latin + QChar(0x2069);
}

} // namespace

std::function<void()> &Progress::endProgram()
{
    static std::function<void()> end = [] { QCoreApplication::exit(0); };
    return end;
}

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

    FileDownloader = new FileDownloaderIcon(this);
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

    ::FileDownloader *engine = FileDownloader->engine();
    connect(engine, &::FileDownloader::DownloadProgress, this, &Progress::onProgress);
    connect(engine, &::FileDownloader::DownloadErrors, this, &Progress::onError);
    connect(engine, &::FileDownloader::DowloadComplete, this, [this] {
        m_busy->stop();
        cmdUpdate->setText(DownloadCaption);
    });
    connect(cmdUpdate, &QPushButton::clicked, this, &Progress::cmdUpdateClick);
    connect(Command1, &QPushButton::clicked, this, &QDialog::close);

    Theme::applyCurrent(this);
    Twips::move(this, 2400, 3220);
    // What a killed download left behind goes before anything else happens.
    if (!destination().isEmpty())
        UpdateRelease::removeLeftovers(destination());
}

QString Progress::destination() const
{
    const QString name = GetFileName(Text->text());
    return name.isEmpty() ? QString() : ProgramFolder::file(name);
}

void Progress::done(int result)
{
    // Closing the window stops a running download; its file goes with it.
    m_closing = true;
    if (FileDownloader->engine()->isDownloading())
        FileDownloader->engine()->Cancel();
    m_busy->stop();
    QDialog::done(result);
}

void Progress::cmdUpdateClick()
{
    ::FileDownloader *engine = FileDownloader->engine();
    if (cmdUpdate->text() != DownloadCaption) {
        engine->Cancel();
        cmdUpdate->setText(DownloadCaption);
        return;
    }
    if (engine->isDownloading() || m_finishing)
        return; // a transfer is winding down, or its signature is being checked // the previous transfer is still winding down
    const UpdateSource source = UpdateSource::read(AppLinks::settingsFile());
    if (!source.serverIsValid()) {
        prompts().message(this, source.invalidServerMessage(), QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    // Without a usable key nothing could be checked, so nothing is fetched.
    const Signature::Result key = Signature::checkKey(source.publicKey);
    if (key != Signature::Result::Good) {
        prompts().message(this, Signature::message(key), QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    const QString address = Text->text();
    const QString file = destination();
    if (file.isEmpty()) {
        prompts().message(this, QStringLiteral("نام فايل از آدرس ") + isolated(address) + QStringLiteral(" بدست نيامد."),
                          QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    m_closing = false;
    cmdUpdate->setText(CancelCaption);
    setBarTwips(0);
    SkinLabel4->clear();
    // Written under a temporary name: the setup program's own name is given
    // only to a file that passed its checks.
    UpdateRelease::removeLeftovers(file);
    const QString partial = UpdateRelease::partialPath(file);
    if (!engine->DownloadFile(address, partial) || m_closing)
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
    if (m_closing)
        return;
    if (checked.result != UpdateRelease::Result::Good) {
        setBarTwips(0);
        SkinLabel4->clear();
        cmdUpdate->setText(DownloadCaption);
        prompts().message(this, checked.message, QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    prompts().message(this, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "), QStringLiteral("Success"),
                      Prompts::Icon::Information);
    cmdUpdate->setText(DownloadCaption);
    QString error;
    if (!startSetupProgram(file, &error)) {
        prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Critical);
        return;
    }
    endProgram()();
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

void Progress::onError(const QString &error)
{
    m_busy->stop();
    prompts().message(this, error, QStringLiteral("Error"), Prompts::Icon::Critical);
    cmdUpdate->setText(DownloadCaption);
    FileDownloader->engine()->Cancel();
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
