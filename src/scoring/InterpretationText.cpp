#include "scoring/InterpretationText.h"

#include "scoring/ScoringKey.h"

QString InterpretationText::head(int scale)
{
    if (scale < 1 || scale > ScoringKey::ScaleCount)
        return QString();
    // Scale 2's head has always carried a doubled blank after the word; the
    // saved texts of earlier examinees have it, so new ones keep it too.
    const QString word = scale == 2 ? QStringLiteral("- طرحواره  ") : QStringLiteral("- طرحواره ");
    return word + ScoringKey::interpretationName(scale) + QStringLiteral(" : در ");
}

QString InterpretationText::parentHeading(bool father)
{
    return father ? QStringLiteral("تفسير قسمت مربوط به پدر: ") : QStringLiteral("تفسير قسمت مربوط به مادر: ");
}

QString InterpretationText::cautionLine()
{
    return QStringLiteral("اين يك تفسير سيستمي مي باشد و حتما بايد توسط يك روانشناس مجرب تائيد گردد.");
}

QString InterpretationText::noProblemText()
{
    return QStringLiteral("اين طرحواره مشكل خاصي وجود ندارد ");
}

QString InterpretationText::countWord(int scale, bool father)
{
    // Three lines have always been written with a single blank after the
    // word: scale 11 of the father, scales 12 and 13 of the mother.
    const bool oneBlank = father ? scale == 11 : (scale == 12 || scale == 13);
    return oneBlank ? QStringLiteral(" سوال ") : QStringLiteral(" سوال  ");
}

QString InterpretationText::verdict(int scale)
{
    return ScoringKey::isReversed(scale) ? QStringLiteral(" نمره 1 يا 2 گرفته است، اين طرحواره بايد مورد بررسي قرار گرفته و اطلاعات بيشتري كسب نمائيد.  ")
                                         : QStringLiteral(" نمره 5 يا 6 گرفته است، اين طرحواره بايد مورد بررسي قرار گرفته و اطلاعات بيشتري كسب نمائيد.  ");
}

namespace {

// The scoring window lists the items as it finds them ("7, 8, "); the text
// reads them as Persian does: "(سوال 7، 8)", no comma left hanging.
QString itemList(const QString &listed)
{
    QStringList items;
    for (const QString &part : QString(listed).replace(QChar(0x060C), QLatin1Char(',')).split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty())
            items << part.trimmed();
    return QStringLiteral("(سوال ") + items.join(QStringLiteral("، ")) + QStringLiteral(")");
}

} // namespace

QString InterpretationText::build(const QString &identityLine, bool father,
                                  const Questionnaire::PerScale &counts,
                                  const Questionnaire::PerScale &lists)
{
    const QString crlf = lineBreak();
    QString text = identityLine + crlf + crlf
                 + cautionLine() + crlf
                 + parentHeading(father) + crlf;

    // Every scale gets its line, in the key's order (scale 5 fifth, although
    // the chart draws it last).
    for (int scale = 1; scale <= ScoringKey::ScaleCount; ++scale) {
        text += head(scale);
        if (counts[scale].isEmpty()) {
            text += noProblemText();
        } else {
            text += counts[scale] + countWord(scale, father)
                  + itemList(lists[scale])
                  + verdict(scale);
        }
        text += crlf;
    }
    return text;
}
