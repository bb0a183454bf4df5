#include "update/FrmUpdate.h"

#include "core/AppLinks.h"
#include "core/UpdateSource.h"
#include "core/Version.h"
#include "shell/Frm1.h"
#include "update/Progress.h"
#include "update/UpdateCheck.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr qint64 VersionFileLimit = 4096;
constexpr int VersionFetchTimeoutMs = 15000;

// The wait cursor for as long as a check runs, whichever way it ends.
struct BusyCursor
{
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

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
    connect(Command1, &QPushButton::clicked, this, &FrmUpdate::check);
    // The cancel button: Esc presses it (the dialog's own reject).
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);

    resetCaption();
    Theme::applyCurrent(this);
    Twips::move(this, 4085, 2745);
}

void FrmUpdate::resetCaption()
{
    setWindowTitle(Version::shown());
    Label1->setText(Version::shown());
}

void FrmUpdate::check()
{
    if (!UpdateCheck::connectivityTest()()) {
        prompts().message(this, QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد "), QStringLiteral("پيام"),
                          Prompts::Icon::Information);
        resetCaption();
        return;
    }
    const UpdateSource source = UpdateSource::read(AppLinks::settingsFile());
    if (!source.serverIsValid()) {
        prompts().message(this, source.invalidServerMessage(), QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    setWindowTitle(QStringLiteral("Please wait..."));
    Command1->setEnabled(false);
    FetchResult answer;
    {
        BusyCursor busy;
        answer = fetchSmall(source.versionFileUrl(), VersionFileLimit, VersionFetchTimeoutMs);
    }
    Command1->setEnabled(true);
    if (!isVisible())
        return; // closed while waiting
    if (!answer.ok) {
        prompts().message(this,
                          QStringLiteral("ارتباط با سرور بروزرساني برقرار نشد؛ لطفا بعدا دوباره امتحان کنيد."),
                          QStringLiteral("پيام"), Prompts::Icon::Information);
        resetCaption();
        return;
    }
    if (UpdateCheck::isNewer(answer.body)) {
        done(NewerVersion);
        return;
    }
    prompts().message(this, QStringLiteral("شما آخرين ورژن نرم افزار را داريد  "), QStringLiteral("پيام"),
                      Prompts::Icon::Information);
    resetCaption();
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

void build(Frm1 &main)
{
    QFrame *frame = main.Frame2;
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

void show(Frm1 &main)
{
    build(main);
    main.Frame2->show();
    main.Frame2->raise();
}

void runStartupCheck(Frm1 &main)
{
    if (!UpdateCheck::connectivityTest()())
        return;
    const UpdateSource source = UpdateSource::read(AppLinks::settingsFile());
    if (!source.serverIsValid())
        return;
    QPointer<Frm1> window(&main);
    // In the background: the main window is not held up by a slow server, and
    // the answer is dropped if the window has been unloaded meanwhile.
    fetchSmallAsync(&main, source.versionFileUrl(), VersionFileLimit, VersionFetchTimeoutMs,
                    [window](const FetchResult &answer) {
                        if (window && answer.ok && UpdateCheck::isNewer(answer.body))
                            show(*window);
                    });
}

} // namespace UpdateNotice
