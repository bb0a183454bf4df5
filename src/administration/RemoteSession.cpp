#include "administration/RemoteSession.h"

#include "administration/QrImage.h"
#include "core/AnswerRecords.h"
#include "core/Digits.h"
#include "core/Questionnaire.h"
#include "remote/RemoteServer.h"
#include "widgets/AccessibleNames.h"
#include "widgets/Controls.h"
#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Theme.h"
#include "widgets/Twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The QR code's side on screen: large enough for a phone held at arm's length.
constexpr int QrSide = 240;

QLabel *makeLabel(QWidget *parent, const char *name, const QFont &font)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText); // names and links come from outside
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QString progressText(const QString &parent, int answered)
{
    return parent + QStringLiteral(": ") + Digits::persian(answered) + QStringLiteral(" از ")
           + Digits::persian(Questionnaire::ItemCount);
}

} // namespace

QString remoteEndedText(int reason)
{
    switch (reason) {
    case RemoteServer::Finished:
        return QStringLiteral("پاسخ ها كامل شد و جلسه پايان يافت. اكنون مي توانيد نمره گذاري كنيد.");
    case RemoteServer::Expired:
        return QStringLiteral("دو ساعت گذشت و جلسه پايان يافت. پاسخ هاي داده شده ذخيره شده اند.");
    case RemoteServer::Locked:
        return QStringLiteral("رمز ورود چند بار اشتباه وارد شد و جلسه بسته شد. پاسخ هاي داده شده ذخيره شده اند.");
    case RemoteServer::Ended:
    default:
        return QStringLiteral("جلسه پايان يافت. پاسخ هاي داده شده ذخيره شده اند.");
    }
}

RemoteSession::RemoteSession(QWidget *parent) : QDialog(parent)
{
    setModal(false);
    setObjectName(QStringLiteral("RemoteSession"));
    setWindowTitle(QStringLiteral("پاسخ روي تبلت يا گوشي"));
    setLayoutDirection(Qt::RightToLeft);
    setFont(captionFont());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Twips::fixWindowSize(this, 7800, 9300);

    RemoteName = makeLabel(this, "RemoteName", captionFont(14));
    RemoteName->setProperty("veloraHeader", true);

    RemoteQr = new QLabel(this);
    RemoteQr->setObjectName(QStringLiteral("RemoteQr"));
    RemoteQr->setAlignment(Qt::AlignCenter);
    RemoteQr->setFixedSize(QrSide + 8, QrSide + 8);
    AccessibleNames::name(RemoteQr, QStringLiteral("كد QR پيوند"));

    RemoteLink = makeLabel(this, "RemoteLink", captionFont(10, false));
    // The link is Latin: laid out left to right, and the clinician may copy it.
    RemoteLink->setLayoutDirection(Qt::LeftToRight);
    RemoteLink->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RemoteLink->setFocusPolicy(Qt::StrongFocus);
    AccessibleNames::name(RemoteLink, QStringLiteral("پيوند"));

    auto *pinCaption = makeLabel(this, "RemotePinCaption", captionFont(12));
    pinCaption->setText(QStringLiteral("رمز ورود:"));
    RemotePin = makeLabel(this, "RemotePin", captionFont(22));
    RemotePin->setWordWrap(false);
    AccessibleNames::label(pinCaption, RemotePin);
    auto *pinRow = new QHBoxLayout;
    pinRow->addStretch();
    pinRow->addWidget(pinCaption);
    pinRow->addWidget(RemotePin);
    pinRow->addStretch();

    RemoteExpiry = makeLabel(this, "RemoteExpiry", captionFont(11, false));
    RemoteProgress = makeLabel(this, "RemoteProgress", captionFont(14));
    AccessibleNames::name(RemoteProgress, QStringLiteral("پاسخ داده شده"));
    RemoteWarning = makeLabel(this, "RemoteWarning", captionFont(11));
    RemoteWarning->setText(QStringLiteral(
        "اين جلسه بدون رمزگذاري اجرا مي شود: پاسخ ها در شبكه خوانا هستند. "
        "فقط در شبكه اي مورد اعتماد، مثل شبكه داخلي مطب، از آن استفاده كنيد."));
    RemoteWarning->setFrameShape(QFrame::Box);
    RemoteWarning->hide();
    RemoteState = makeLabel(this, "RemoteState", captionFont(11));

    CmdRemoteEnd = captionButton(this, "CmdRemoteEnd", QStringLiteral("پايان جلسه"));
    CmdRemoteEnd->setMinimumHeight(Twips::px(555));
    connect(CmdRemoteEnd, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit endRequested();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(RemoteName);
    layout->addWidget(RemoteQr, 0, Qt::AlignHCenter);
    layout->addWidget(RemoteLink);
    layout->addLayout(pinRow);
    layout->addWidget(RemoteExpiry);
    layout->addWidget(RemoteProgress);
    layout->addWidget(RemoteWarning);
    layout->addWidget(RemoteState);
    layout->addStretch();
    layout->addWidget(CmdRemoteEnd, 0, Qt::AlignHCenter);
    setProgress(0, 0);
}

RemoteSession::~RemoteSession() = default;

bool RemoteSession::load(QString *error)
{
    return Theme::applyCurrent(this, error);
}

void RemoteSession::setInfo(const RemoteSessionInfo &info)
{
    m_code = info.code;
    m_running = true;
    RemoteName->setText(QStringLiteral("آزمودني: ") + info.firstName + QStringLiteral(" (كد ")
                        + QChar(0x2066) + info.code + QChar(0x2069) + QStringLiteral(")"));
    const QImage qr = QrImage::make(info.link, 1);
    if (!qr.isNull()) {
        // Whole pixels a module: a blurred edge is harder for a camera to read.
        const int scale = std::max(1, QrSide / qr.width());
        RemoteQr->setPixmap(QPixmap::fromImage(QrImage::make(info.link, scale)));
    } else {
        RemoteQr->clear();
    }
    RemoteLink->setText(info.link);
    RemotePin->setText(Digits::toPersian(info.pin));
    RemoteExpiry->setText(QStringLiteral("اين پيوند تا ساعت ")
                          + Digits::toPersian(info.expires.toLocalTime().toString(QStringLiteral("HH:mm")))
                          + QStringLiteral(" كار مي كند، يا تا پايان جلسه يا بسته شدن برنامه."));
    RemoteWarning->setVisible(info.plainHttp);
    RemoteState->setText(QStringLiteral("پدر يا مادر پيوند را باز كند يا كد را با دوربين گوشي بخواند، سپس رمز را وارد كند."));
    CmdRemoteEnd->setEnabled(true);
    if (info.connected)
        setConnected();
}

void RemoteSession::setProgress(int fatherAnswered, int motherAnswered)
{
    RemoteProgress->setText(progressText(QStringLiteral("پدر"), fatherAnswered) + QStringLiteral("   ")
                            + progressText(QStringLiteral("مادر"), motherAnswered));
}

void RemoteSession::setEnded(const QString &why)
{
    m_running = false;
    RemoteQr->clear();
    RemotePin->setText(QStringLiteral("—"));
    RemoteState->setText(why);
    CmdRemoteEnd->setEnabled(false);
    // The keyboard must still be able to close the window.
    setFocus(Qt::OtherFocusReason);
}

void RemoteSession::setConnected()
{
    if (!m_running)
        return;
    RemoteQr->clear();
    RemotePin->setText(QStringLiteral("—"));
    RemoteState->setText(QStringLiteral("يك دستگاه با رمز وارد شده و پاسخ مي دهد. رمز ديگر به كار نمي آيد."));
}

void RemoteSession::setFailure(const QString &why)
{
    RemoteState->setText(QStringLiteral("پاسخي كه روي دستگاه داده شد ذخيره نشد؛ دستگاه از پاسخ دهنده مي خواهد دوباره بزند.\n")
                         + why);
}
