#include "update/FrmUpdate.h"

#include "core/AppLinks.h"
#include "core/UpdateController.h"
#include "core/UpdateSource.h"
#include "core/Version.h"
#include "update/Progress.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

FrmUpdate::FrmUpdate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUpdate"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(captionFont());
    Twips::fixWindowSize(this, 4965, 3090);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Label1 = captionLabel(this, "Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(designFont(QStringLiteral("B Titr"), 14));
    Twips::place(Label1, 120, 120, 4725, 555);
    SkinLabel1 = captionLabel(this, "SkinLabel1",
                              QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد"));
    SkinLabel1->setWordWrap(true);
    SkinLabel1->setAlignment(Qt::AlignCenter);
    Twips::place(SkinLabel1, 240, 780, 4485, 1200);
    Command1 = captionButton(this, "Command1", QStringLiteral("بررسي آپديت جديد"));
    Twips::place(Command1, 2580, 2280, 2100, 540);
    Command2 = captionButton(this, "Command2", QStringLiteral("خروج"));
    Twips::place(Command2, 285, 2280, 2100, 540);
    m_controller = new UpdateController(this);
    // The wait cursor and a disabled button for as long as a check runs,
    // whichever way it ends.
    connect(m_controller, &UpdateController::stateChanged, this, [this](UpdateController::State state) {
        const bool checking = state == UpdateController::State::Checking;
        Command1->setEnabled(!checking);
        if (checking) {
            // Shown while the version file is asked for; the answer puts it back.
            setWindowTitle(QStringLiteral("Please wait..."));
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
    connect(m_controller, &UpdateController::versionChecked, this, [this](const UpdateController::VersionCheck &check) {
        switch (check.answer) {
        case UpdateController::Answer::Newer:
            done(NewerVersion);
            return;
        case UpdateController::Answer::InvalidServer:
            prompts().message(this, check.message, QStringLiteral("خطا"), Prompts::Icon::Critical);
            return;
        case UpdateController::Answer::Offline:
        case UpdateController::Answer::Unreachable:
        case UpdateController::Answer::Latest:
            prompts().message(this, check.message, QStringLiteral("پيام"), Prompts::Icon::Information);
            resetCaption();
            return;
        }
    });
    connect(Command1, &QPushButton::clicked, this, &FrmUpdate::check);
    // The cancel button: Esc presses it (the dialog's own reject).
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    resetCaption();
    Theme::applyCurrent(this);
    Twips::move(this, 4085, 2745);
}

FrmUpdate::~FrmUpdate()
{
    // A check still running takes its wait cursor with it.
    m_controller->cancel();
}

void FrmUpdate::resetCaption()
{
    setWindowTitle(Version::shown());
    Label1->setText(Version::shown());
}

void FrmUpdate::check()
{
    m_controller->checkVersion(UpdateSource::read(AppLinks::settingsFile()));
}

void FrmUpdate::done(int result)
{
    // Closed while a check runs: its answer is not wanted any more.
    m_controller->cancel();
    QDialog::done(result);
}

void FrmUpdate::open(QWidget *owner)
{
    int result = 0;
    {
        FrmUpdate window(owner);
        result = window.exec();
    }
    if (result == NewerVersion) {
        Progress download(owner);
        download.exec();
    }
}

namespace UpdateNotice {

void build(QFrame &notice)
{
    QFrame *frame = &notice;
    if (frame->findChild<QPushButton *>(QStringLiteral("Command14")))
        return;
    QLabel *title = captionLabel(frame, "SkinLabel6", QStringLiteral("آپديت جديد نرم افزار"));
    title->setFont(designFont(QStringLiteral("B Titr"), 14));
    title->setAlignment(Qt::AlignCenter);
    Twips::place(title, 120, 100, 7665, 560);
    QLabel *text = captionLabel(
        frame, "SkinLabel11",
        QStringLiteral("ورژن جديد نرم افزار بر روي سايت قرار گرفته است جهت آپديت روي دكمه بروزرساني كليك كنيد"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    Twips::place(text, 120, 680, 7665, 720);
    QLabel *backup = captionLabel(frame, "SkinLabel12", QStringLiteral("قبل از بروزرساني حتما بكاپ بگيريد"));
    backup->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    backup->setStyleSheet(QStringLiteral("color: #c00000;"));
    Twips::place(backup, 2100, 1470, 5685, 480);
    QPushButton *close = captionButton(frame, "Command14", QStringLiteral("بستن"));
    Twips::place(close, 240, 1470, 1600, 480);
    QObject::connect(close, &QPushButton::clicked, frame, &QWidget::hide);
}

void show(QFrame &notice)
{
    build(notice);
    notice.show();
    notice.raise();
}

void runStartupCheck(QFrame &main)
{
    // In the background: the main window is not held up by a slow server, and
    // the check goes with the window if that is unloaded meanwhile. Nothing is
    // said when the computer is offline or the file cannot be read.
    auto *controller = new UpdateController(&main);
    QObject::connect(controller, &UpdateController::versionChecked, &main,
                     [&main, controller](const UpdateController::VersionCheck &check) {
                         if (check.answer == UpdateController::Answer::Newer)
                             show(main);
                         controller->deleteLater();
                     });
    controller->checkVersion(UpdateSource::read(AppLinks::settingsFile()));
}

} // namespace UpdateNotice
