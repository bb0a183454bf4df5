#include "shell/Frmravansanji.h"

#include "widgets/DesignFont.h"
#include "widgets/Prompts.h"
#include "widgets/Twips.h"
#include "shell/Frm1.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel *pageLabel(QWidget *page, const char *name, const QString &text, int top, int height)
{
    auto *label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setFont(captionFont());
    label->setWordWrap(true);
    label->setLayoutDirection(Qt::RightToLeft);
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    Twips::place(label, 300, top, 10060, height);
    return label;
}

} // namespace

Frmravansanji::Frmravansanji(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frmravansanji"));
    m_themed = Theme::applyCurrent(this, &m_loadError);
    setWindowTitle(QStringLiteral("معرفي پرسشنامه"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    Twips::fixWindowSize(this, 10905, 8100);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // The page keeps its own light colour whatever the theme; its text stays dark on it.
    Frame1->setStyleSheet(QStringLiteral("QFrame#Frame1 { background-color: #C0C0FF; border: 1px solid #8080B0;"
                                         " border-radius: 4px; } QFrame#Frame1 QLabel { color: #14183C; }"));
    Twips::place(Frame1, 120, 120, 10665, 7860);

    SkinLabel2 = pageLabel(Frame1, "SkinLabel2", QStringLiteral("پرسشنامه سبکهاي فرزند پروري تارسن "), 150, 650);
    SkinLabel2->setFont(captionFont(18));
    SkinLabel2->setAlignment(Qt::AlignCenter);
    SkinLabel4 = pageLabel(Frame1, "SkinLabel4",
                           QStringLiteral("هدف آن ارزيابي سبک هاي فرزند پروري والدين")
                               + QStringLiteral(" از نگاه فرزند است. طرحواره هايي که پرسشنامه مي سنجد: محروميت هيجاني، رهاشدگي و بي ثباتي، بي اعتمادي و بدرفتاري، آسيب پذيري، پذيرش جويي، وابستگي، نقص و شرم، شکست، اطاعت، ايثارگري، معيارهاي سرسختانه، استحقاق، خويشتن داري ناکافي، گرفتار، منفي گرايي، بازداري هيجاني و تنبيه."),
                           950, 1450);
    SkinLabel5 = pageLabel(Frame1, "SkinLabel5",
                           QStringLiteral("همساني دروني مقياس هاي اين پرسشنامه در پژوهش ها مطلوب گزارش شده و ضريب آلفاي کرونباخ آن ها از 0.7 تا 0.91 بوده است. پايايي پرسشنامه به روش بازآزمايي خوب و روايي سازه آن قابل قبول است. ترجمه فارسي پرسشنامه بر روي 60 نفر از دانشجويان ايراني اجرا شده و پايايي آن به روش دو نيمه کردن براي فرم مادر 0.69 و براي فرم پدر 0.80 به دست آمده است؛ بنابراين مي توان آن را براي سنجش سبک هاي فرزند پروري در نمونه هاي ايراني به کار برد."),
                           2550, 1900);
    SkinLabel1 = pageLabel(Frame1, "SkinLabel1",
                           QStringLiteral("امتيازات را از 72 عبارت فوق با يکديگر جمع کنيد. حداقل امتياز ممکن 72 و حداکثر 432 خواهد بود"),
                           4600, 800);
    SkinLabel3 = pageLabel(Frame1, "SkinLabel3", QStringLiteral("نمره بين  72 تا 144: سبک فرزند پروري والدين نامناسب است"),
                           5500, 480);
    SkinLabel6 = pageLabel(Frame1, "SkinLabel6", QStringLiteral("نمره بالاتر از 252: سبک فرزند پروري والدين مناسب است"),
                           6030, 480);
    SkinLabel7 = pageLabel(Frame1, "SkinLabel7", SkinLabel6->text(), 6030, 480);
    SkinLabel7->hide();

    Command1 = new QPushButton(QStringLiteral("خروج"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setFont(captionFont());
    Command1->setAutoDefault(false);
    Twips::place(Command1, 300, 7050, 1500, 555);
    connect(Command1, &QPushButton::clicked, this, &QDialog::reject);

    Twips::move(this, 2340, 765);
}

void Frm1::showIntroduction()
{
    Frmravansanji window(this);
    if (!window.isLoaded()) {
        prompts().message(this, window.loadError(), QStringLiteral("خطا"), Prompts::Icon::Critical);
        return;
    }
    window.exec();
}
