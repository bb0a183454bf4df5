#include "scoring/ScoringKey.h"

#include "core/LenientNumber.h"

#include <limits>

namespace {

// First item of each scale; scale k runs up to the item before scale k+1's.
constexpr std::array<int, ScoringKey::ScaleCount + 2> kFirstItem = {
    0, 1, 6, 10, 14, 18, 21, 25, 29, 33, 37, 44, 48, 52, 56, 60, 65, 69, 73};

bool validScale(int scale)
{
    return scale >= 1 && scale <= ScoringKey::ScaleCount;
}

// The names are kept exactly as the program has always written them: Arabic
// yeh throughout, keheh where it appears, and the odd blank around a slash.
// Saved interpretations and printed reports depend on these very characters.
const QString &canonicalName(int scale)
{
    static const std::array<QString, ScoringKey::ScaleCount + 1> names = {
        QString(),
        QStringLiteral("محروميت هيجاني"),
        QStringLiteral("رهاشدگي/بي ثباتي"),
        QStringLiteral("بي اعتمادي/بدرفتاري"),
        QStringLiteral("آسيب پذيري به ضرر و بيماري"),
        QStringLiteral("پذيرش جويي/جلب توجه"),
        QStringLiteral("وابستگي/بي کفايتي"),
        QStringLiteral("نقص/شرم"),
        QStringLiteral("شکست"),
        QStringLiteral("اطاعت"),
        QStringLiteral("ايثارگري"),
        QStringLiteral("معيارهاي سرسختانه"),
        QStringLiteral("استحقاق/بزرگ منشي"),
        QStringLiteral("خويشتن داري / خودانضباطي ناکافي"),
        QStringLiteral("گرفتار"),
        QStringLiteral("منفي گرايي/بدبيني"),
        QStringLiteral("بازداري هيجاني"),
        QStringLiteral("تنبيه"),
    };
    return validScale(scale) ? names[scale] : names[0];
}

} // namespace

int ScoringKey::scaleOfItem(int item)
{
    if (item < 1 || item > ItemCount)
        return 0;
    int scale = ScaleCount;
    while (kFirstItem[scale] > item)
        --scale;
    return scale;
}

int ScoringKey::firstItem(int scale)
{
    return validScale(scale) ? kFirstItem[scale] : 0;
}

int ScoringKey::lastItem(int scale)
{
    return validScale(scale) ? kFirstItem[scale + 1] - 1 : 0;
}

int ScoringKey::itemCount(int scale)
{
    return validScale(scale) ? kFirstItem[scale + 1] - kFirstItem[scale] : 0;
}

int ScoringKey::axisMaximum(int scale)
{
    return 6 * itemCount(scale);
}

QStringList ScoringKey::flagAnswers(int scale)
{
    if (!validScale(scale))
        return {};
    if (isReversed(scale))
        return {QStringLiteral("1"), QStringLiteral("2")};
    return {QStringLiteral("5"), QStringLiteral("6")};
}

bool ScoringKey::isReversed(int scale)
{
    return scale == 1;
}

std::array<int, ScoringKey::ScaleCount> ScoringKey::chartOrder()
{
    return {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 5};
}

long long ScoringKey::answerValue(const QString &answer)
{
    if (answer.size() == 1 && answer.at(0) >= QLatin1Char('1') && answer.at(0) <= QLatin1Char('6'))
        return answer.at(0).unicode() - '0';
    // Only "1".."6" are ever stored, but a text that slipped past the entry
    // windows (a trailing blank, say) is read the lenient way the program
    // reads numbers everywhere, so "5 " still counts 5. Clamped so that 72
    // of them can never overflow the total.
    const long long value = leadingNumber(answer);
    constexpr long long lowest = std::numeric_limits<int>::min();
    constexpr long long highest = std::numeric_limits<int>::max();
    return qBound(lowest, value, highest);
}

ParentResult ScoringKey::score(const QStringList &answers)
{
    ParentResult result;
    std::array<int, ScaleCount + 1> flagged{};
    std::array<long long, ScaleCount + 1> sums{};
    int unanswered = 0;

    for (int item = 1; item <= ItemCount; ++item) {
        const QString answer = item <= answers.size() ? answers.at(item - 1) : QString();
        const int scale = scaleOfItem(item);

        if (answer.isEmpty()) {
            result.unansweredList += QLatin1Char(' ') + QString::number(item) + QLatin1String("  ");
            ++unanswered;
            ++result.unansweredInScale[scale];
        }

        // Flagging compares the stored text itself, never its value.
        if (flagAnswers(scale).contains(answer)) {
            result.flaggedList[scale] += QLatin1Char(' ') + QString::number(item) + QLatin1Char(',');
            ++flagged[scale];
        }

        const long long value = answerValue(answer);
        if (isReversed(scale)) {
            // Counted from the other end; only a real answer adds anything.
            if (value >= 1 && value <= 6)
                sums[scale] += 7 - value;
        } else {
            sums[scale] += value;
        }
    }

    long long total = 0;
    for (int scale = 1; scale <= ScaleCount; ++scale) {
        if (flagged[scale] > 0)
            result.flaggedCount[scale] = QString::number(flagged[scale]);
        result.score[scale] = QString::number(sums[scale]);
        total += sums[scale];
    }
    result.unansweredCount = QString::number(unanswered);
    result.total = QString::number(total);
    return result;
}

QString ScoringKey::scaleName(int scale)
{
    return canonicalName(scale);
}

QString ScoringKey::scoringWindowName(int scale, bool mother)
{
    if (scale == 4 && mother)
        return QStringLiteral("آسيب پذيري به ضرر");
    if (scale == 13)
        return QStringLiteral("خويشتن داري/  خودانضباطي ناکافي");
    return canonicalName(scale);
}

QString ScoringKey::coupleChartName(int scale)
{
    if (scale == 13)
        return QStringLiteral("خويشتن داري خودانضباطي ناکافي");
    return canonicalName(scale);
}

QString ScoringKey::interpretationName(int scale)
{
    switch (scale) {
    case 2: return QStringLiteral("رهاشدگي/ بي ثباتي");
    case 3: return QStringLiteral("بي اعتمادي/ بدرفتاري");
    case 5: return QStringLiteral("پذيرش جويي/ جلب توجه");
    case 6: return QStringLiteral("وابستگي/ بي کفايتي");
    case 7: return QStringLiteral("نقص/ شرم");
    case 12: return QStringLiteral("استحقاق/ بزرگ منشي");
    case 13: return QStringLiteral("خويشتن داري/ خودانضباطي ناکافي");
    case 15: return QStringLiteral("منفي گرايي/ بدبيني");
    default: return canonicalName(scale);
    }
}

QString ScoringKey::singleChartCaption(int scale)
{
    // The single-parent chart writes every name as the key does, scale 13's
    // "داري / خود" included (it breaks that caption over two lines itself).
    return canonicalName(scale);
}
