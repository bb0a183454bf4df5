#include "core/Csv.h"

namespace Csv {

namespace {

bool isDropped(char16_t c)
{
    return (c < 0x20 && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}

bool startsFormula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\r';
}

} // namespace

QByteArray byteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString withoutControls(const QString &text)
{
    for (const QChar c : text) {
        if (isDropped(c.unicode())) {
            QString kept;
            kept.reserve(text.size());
            for (const QChar k : text)
                if (!isDropped(k.unicode()))
                    kept += k;
            return kept;
        }
    }
    return text;
}

QString safeText(const QString &text)
{
    QString kept = withoutControls(text);
    if (!kept.isEmpty() && startsFormula(kept.at(0).unicode()))
        kept.prepend(QLatin1Char('\''));
    return kept;
}

bool isSafe(const QByteArray &utf8)
{
    if (!utf8.isEmpty() && startsFormula(char16_t(uchar(utf8.at(0)))))
        return false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = uchar(utf8.at(i));
        if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7F)
            return false;
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < utf8.size() && uchar(utf8.at(i + 1)) <= 0x9F)
            return false;
    }
    return true;
}

QByteArray field(const QByteArray &utf8)
{
    bool quote = false;
    for (const char c : utf8) {
        if (c == ',' || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 4);
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray cell(const QString &text)
{
    return field(safeText(text).toUtf8());
}

void appendRow(QByteArray &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += field(fields.at(i).toUtf8());
    }
    out += "\r\n";
}

} // namespace Csv
