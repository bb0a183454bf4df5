#include "core/DocxWriter.h"

#include "core/FileWrite.h"
#include "core/PersianText.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <zip.h>

#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default:
            // XML 1.0 allows no control characters but tab and line ends.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\t'))
                out += c;
        }
    }
    return out;
}

const char ContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "<Default Extension=\"odttf\" ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "<Override PartName=\"/word/fontTable.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "</Types>";

const char PackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "</Relationships>";

const char CoreProperties[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<dc:title>Velora-72</dc:title><dc:creator>Velora-72</dc:creator>"
    "</cp:coreProperties>";

// One default paragraph look: right to left, justified, the program's
// Persian font for every script, Persian as the right-to-left language.
QByteArray styles(const QString &family)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
               "<w:docDefaults><w:rPrDefault><w:rPr>"
               "<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:eastAsia=\"%1\" w:cs=\"%1\"/>"
               "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"en-US\" w:bidi=\"fa-IR\"/>"
               "</w:rPr></w:rPrDefault>"
               "<w:pPrDefault><w:pPr><w:bidi/><w:jc w:val=\"both\"/><w:spacing w:after=\"80\"/></w:pPr>"
               "</w:pPrDefault></w:docDefaults>"
               "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
               "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
               "<w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
               "</w:tblCellMar></w:tblPr></w:style>"
               "</w:styles>")
        .arg(escaped(family))
        .toUtf8();
}

// Word embeds fonts only where the settings say so.
QByteArray settings(bool embedded)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">")
           + (embedded ? QByteArray("<w:embedTrueTypeFonts/>") : QByteArray())
           + QByteArray("<w:compat><w:doNotExpandShiftReturn/></w:compat></w:settings>");
}

// Page: A4 with 2 cm margins.
constexpr qint64 EmuPerTwip = 635;
constexpr int TextWidthTwips = 11906 - 2 * 1134;
constexpr int LogoWidthTwips = 1420;   // 2.5 cm

enum class Align { Justified, Centre };

struct Run {
    Run(const QString &text, bool bold = false, int halfPoints = 0, const QString &colour = QString())
        : text(text), bold(bold), halfPoints(halfPoints), colour(colour)
    {
    }
    QString text;
    bool bold;
    int halfPoints;   // 0: the default size
    QString colour;   // "RRGGBB", or empty
};

QString runXml(const Run &run)
{
    QString props;
    if (run.bold)
        props += QLatin1String("<w:b/><w:bCs/>");
    if (!run.colour.isEmpty())
        props += QStringLiteral("<w:color w:val=\"%1\"/>").arg(run.colour);
    if (run.halfPoints > 0)
        props += QStringLiteral("<w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(run.halfPoints);
    props += QLatin1String("<w:rtl/>");
    return QStringLiteral("<w:r><w:rPr>%1</w:rPr><w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(props, escaped(PersianText::forDocuments(run.text)));
}

// Every paragraph carries its direction and alignment explicitly, so that a
// reader that ignores the defaults still sees right to left.
QString paragraph(const QList<Run> &runs, Align align = Align::Justified, const QString &extra = QString())
{
    QString xml = QStringLiteral("<w:p><w:pPr><w:bidi/>%1<w:jc w:val=\"%2\"/></w:pPr>")
                      .arg(extra, align == Align::Centre ? QStringLiteral("center") : QStringLiteral("both"));
    for (const Run &run : runs)
        if (!run.text.isEmpty())
            xml += runXml(run);
    return xml + QLatin1String("</w:p>");
}

QString pictureRun(const DocxWriter::Picture &picture, const QString &relation, int id, int widthTwips)
{
    const qint64 cx = qint64(widthTwips) * EmuPerTwip;
    const qint64 cy = picture.width > 0 ? cx * picture.height / picture.width : cx * 3 / 4;
    return QStringLiteral(
               "<w:r><w:drawing>"
               "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
               "<wp:extent cx=\"%1\" cy=\"%2\"/>"
               "<wp:docPr id=\"%3\" name=\"Picture %3\"/>"
               "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"picture%3.%4\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"%5\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
               "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%1\" cy=\"%2\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(cx)
        .arg(cy)
        .arg(id)
        .arg(picture.type, relation);
}

QString pictureParagraph(const DocxWriter::Picture &picture, const QString &relation, int id, int widthTwips)
{
    return QStringLiteral("<w:p><w:pPr><w:bidi/><w:jc w:val=\"center\"/></w:pPr>%1</w:p>")
        .arg(pictureRun(picture, relation, id, widthTwips));
}

// The identity as a table of caption and value pairs, two pairs a row, the
// first at the right (bidiVisual).
QString identityTable(const QList<QPair<QString, QString>> &identity)
{
    constexpr int Columns = 4;
    constexpr int CaptionWidth = 2400;   // the longest caption on one line
    constexpr int ValueWidth = TextWidthTwips / 2 - CaptionWidth;
    const QString border = QStringLiteral("w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"808080\"");
    QString xml = QStringLiteral("<w:tbl><w:tblPr><w:bidiVisual/><w:tblW w:w=\"%1\" w:type=\"dxa\"/>"
                                 "<w:jc w:val=\"center\"/><w:tblBorders><w:top %2/><w:left %2/><w:bottom %2/>"
                                 "<w:right %2/><w:insideH %2/><w:insideV %2/></w:tblBorders>"
                                 "<w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>")
                      .arg(TextWidthTwips)
                      .arg(border);
    for (int c = 0; c < Columns; ++c)
        xml += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(c % 2 == 0 ? CaptionWidth : ValueWidth);
    xml += QLatin1String("</w:tblGrid>");
    for (int i = 0; i < identity.size(); i += 2) {
        xml += QLatin1String("<w:tr>");
        for (int j = i; j < i + 2; ++j) {
            const QPair<QString, QString> pair = j < identity.size() ? identity.at(j) : QPair<QString, QString>();
            const QString captionCell = paragraph({Run{pair.first, true}});
            const QString valueCell = paragraph({Run{pair.second}});
            xml += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/><w:shd w:val=\"clear\" "
                                  "w:color=\"auto\" w:fill=\"EFEFEF\"/></w:tcPr>%2</w:tc>")
                       .arg(CaptionWidth)
                       .arg(captionCell);
            xml += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr>%2</w:tc>")
                       .arg(ValueWidth)
                       .arg(valueCell);
        }
        xml += QLatin1String("</w:tr>");
    }
    return xml + QLatin1String("</w:tbl>");
}

QStringList lines(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

QByteArray documentXml(const DocxWriter::Document &d)
{
    const QString rule = QStringLiteral("<w:pBdr><w:bottom w:val=\"double\" w:sz=\"6\" w:space=\"1\" w:color=\"000000\"/></w:pBdr>");
    QString body;
    if (!d.logo.bytes.isEmpty())
        body += pictureParagraph(d.logo, QStringLiteral("rId4"), 2, LogoWidthTwips);
    body += paragraph({Run{d.clinicName, true, 36}}, Align::Centre);
    body += paragraph({Run{d.subtitle, true, 30}}, Align::Centre, rule);
    body += identityTable(d.identity);
    body += pictureParagraph(d.picture, QStringLiteral("rId2"), 1, TextWidthTwips);
    for (const QString &line : d.incompleteScales)
        body += paragraph({Run{line, true, 22, QStringLiteral("900000")}});
    // The interpretation: one paragraph for each of its lines (a heading,
    // then one per scale), so that each can be edited on its own.
    for (const QString &line : lines(d.text))
        body += paragraph({Run{line, false, 26, QStringLiteral("000080")}});
    if (!d.noteCaption.isEmpty()) {
        body += paragraph({Run{d.noteCaption, true}}, Align::Justified, QStringLiteral("<w:spacing w:before=\"240\"/>"));
        body += paragraph({}) + paragraph({}) + paragraph({});
    }
    if (!d.signatureCaptions.isEmpty()) {
        QList<Run> runs;
        for (const QString &caption : d.signatureCaptions) {
            runs << Run{caption + QLatin1Char(' '), true};
            runs << Run{QStringLiteral("........................   ")};
        }
        body += paragraph(runs, Align::Justified, QStringLiteral("<w:spacing w:before=\"360\" w:after=\"240\"/>"));
    }
    const QString topRule =
        QStringLiteral("<w:pBdr><w:top w:val=\"double\" w:sz=\"6\" w:space=\"1\" w:color=\"000000\"/></w:pBdr>");
    body += paragraph({Run{d.clinicAddress, true, 20}}, Align::Justified, topRule);
    for (const QString &line : lines(d.clinicDetails))
        body += paragraph({Run{line, false, 20}});
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                           "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" "
                           "w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/><w:bidi/></w:sectPr>");
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<w:body>%1</w:body></w:document>")
        .arg(body)
        .toUtf8();
}

// An embedded font is stored obfuscated: its first 32 bytes XORed with the
// 16 bytes of its key, a GUID read from its last byte to its first.
QByteArray obfuscated(QByteArray font, const QString &guid)
{
    static const int positions[16] = {35, 33, 31, 29, 27, 25, 22, 20, 17, 15, 12, 10, 7, 5, 3, 1};
    unsigned char key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<unsigned char>(guid.mid(positions[i], 2).toUInt(nullptr, 16));
    for (int i = 0; i < 32 && i < font.size(); ++i)
        font[i] = char(static_cast<unsigned char>(font[i]) ^ key[i % 16]);
    return font;
}

QByteArray fontTable(const DocxWriter::EmbeddedFont &font, const QString &regularKey, const QString &boldKey)
{
    QString embeds;
    if (!font.regular.isEmpty())
        embeds += QStringLiteral("<w:embedRegular r:id=\"rId1\" w:fontKey=\"%1\"/>").arg(regularKey);
    if (!font.bold.isEmpty())
        embeds += QStringLiteral("<w:embedBold r:id=\"rId2\" w:fontKey=\"%1\"/>").arg(boldKey);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<w:fonts xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<w:font w:name=\"%1\"><w:charset w:val=\"00\"/><w:family w:val=\"auto\"/>"
                          "<w:pitch w:val=\"variable\"/>%2</w:font></w:fonts>")
        .arg(escaped(font.family), embeds)
        .toUtf8();
}

QByteArray relationships(const QList<QPair<QString, QString>> &typeAndTarget)
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (int i = 0; i < typeAndTarget.size(); ++i) {
        if (typeAndTarget.at(i).second.isEmpty())
            continue;
        xml += QStringLiteral("<Relationship Id=\"rId%1\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/%2\" "
                              "Target=\"%3\"/>")
                   .arg(i + 1)
                   .arg(typeAndTarget.at(i).first, typeAndTarget.at(i).second)
                   .toUtf8();
    }
    return xml + "</Relationships>";
}

struct ZipDeleter {
    void operator()(zip_t *z) const { zip_discard(z); }
};

} // namespace

namespace DocxWriter {

QByteArray build(const Document &document, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    if (document.picture.bytes.isEmpty())
        return fail(QStringLiteral("تصوير نمودار خالي است"));
    const auto typeOf = [](const DocxWriter::Picture &p) {
        return p.type == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");
    };

    // libzip reads the entries only when the archive is closed: every buffer
    // handed to it must live until then.
    std::vector<QByteArray> parts;
    parts.reserve(16);
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &zerror);
    if (!target)
        return fail(QString::fromUtf8(zip_error_strerror(&zerror)));
    std::unique_ptr<zip_t, ZipDeleter> archive(zip_open_from_source(target, ZIP_TRUNCATE, &zerror));
    if (!archive) {
        zip_source_free(target);
        return fail(QString::fromUtf8(zip_error_strerror(&zerror)));
    }
    zip_source_keep(target);   // read back after zip_close

    Document d = document;
    d.picture.type = typeOf(d.picture);
    d.logo.type = typeOf(d.logo);
    const bool embedFont = !d.font.family.isEmpty() && !d.font.regular.isEmpty();
    if (!embedFont)
        d.font.family = QStringLiteral("B Nazanin");
    const auto add = [&](const QString &name, QByteArray bytes, bool store) {
        parts.push_back(std::move(bytes));
        const QByteArray &kept = parts.back();
        zip_source_t *source = zip_source_buffer(archive.get(), kept.constData(), zip_uint64_t(kept.size()), 0);
        if (!source)
            return false;
        const zip_int64_t index =
            zip_file_add(archive.get(), name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Pictures are compressed already.
        if (store)
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0);
        return true;
    };
    const QString chartName = QStringLiteral("media/image1.%1").arg(d.picture.type);
    const QString logoName = d.logo.bytes.isEmpty() ? QString() : QStringLiteral("media/image2.%1").arg(d.logo.type);
    const QByteArray documentRels = relationships({{QStringLiteral("styles"), QStringLiteral("styles.xml")},
                                                   {QStringLiteral("image"), chartName},
                                                   {QStringLiteral("settings"), QStringLiteral("settings.xml")},
                                                   {QStringLiteral("image"), logoName},
                                                   {QStringLiteral("fontTable"), QStringLiteral("fontTable.xml")}});
    const QString regularKey = QUuid::createUuid().toString().toUpper();
    const QString boldKey = QUuid::createUuid().toString().toUpper();
    bool added = add(QStringLiteral("[Content_Types].xml"), QByteArray(ContentTypes), false)
                 && add(QStringLiteral("_rels/.rels"), QByteArray(PackageRels), false)
                 && add(QStringLiteral("docProps/core.xml"), QByteArray(CoreProperties), false)
                 && add(QStringLiteral("word/styles.xml"), styles(d.font.family), false)
                 && add(QStringLiteral("word/settings.xml"), settings(embedFont), false)
                 && add(QStringLiteral("word/_rels/document.xml.rels"), documentRels, false)
                 && add(QStringLiteral("word/document.xml"), documentXml(d), false)
                 && add(QStringLiteral("word/") + chartName, d.picture.bytes, true)
                 && (logoName.isEmpty() || add(QStringLiteral("word/") + logoName, d.logo.bytes, true));
    if (embedFont) {
        added = added
                && add(QStringLiteral("word/fontTable.xml"), fontTable(d.font, regularKey, boldKey), false)
                && add(QStringLiteral("word/_rels/fontTable.xml.rels"),
                       relationships({{QStringLiteral("font"), QStringLiteral("fonts/font1.odttf")},
                                      {QStringLiteral("font"), d.font.bold.isEmpty() ? QString()
                                                                                      : QStringLiteral("fonts/font2.odttf")}}),
                       false)
                && add(QStringLiteral("word/fonts/font1.odttf"), obfuscated(d.font.regular, regularKey), false)
                && (d.font.bold.isEmpty()
                    || add(QStringLiteral("word/fonts/font2.odttf"), obfuscated(d.font.bold, boldKey), false));
    } else {
        added = added && add(QStringLiteral("word/fontTable.xml"), fontTable(d.font, QString(), QString()), false);
    }
    if (!added) {
        const QString why = QString::fromUtf8(zip_strerror(archive.get()));
        zip_source_free(target);
        return fail(why);
    }
    if (zip_close(archive.get()) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive.get()));
        zip_source_free(target);
        return fail(why);
    }
    archive.release();   // closed: zip_close freed it

    QByteArray out;
    zip_stat_t stat;
    bool ok = zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0;
    if (ok) {
        out.resize(qsizetype(stat.size));
        ok = zip_source_read(target, out.data(), stat.size) == zip_int64_t(stat.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    if (!ok)
        return fail(QStringLiteral("فايل فشرده ساخته نشد"));
    return out;
}

QString freeName(const QString &folder, const QString &base, const QString &extension)
{
    const QDir dir(folder);
    QString name = base + QLatin1Char('.') + extension;
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension);
    return dir.filePath(name);
}

QString writeNew(const QString &folder, const QString &base, const Document &document, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    const QByteArray bytes = build(document, error);
    if (bytes.isEmpty())
        return QString();
    if (!FileWrite::makeFolder(folder, error))
        return QString();

    // Written into the folder held open, through its descriptor, and on
    // the disk before it takes the document's name.
    FileWrite::PendingFile file;
    QString why;
    if (!file.create(QDir(folder).filePath(base + QStringLiteral(".docx")), &why))
        return fail(why);
    if (!file.write(bytes.constData(), bytes.size(), &why))
        return fail(why);
    // The name never replaces an existing file: when another export took
    // the free name meanwhile, the next one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = freeName(folder, base, QStringLiteral("docx"));
        bool taken = false;
        if (file.commitAsNew(QFileInfo(path).fileName(), &why, &taken)) {
            FileWrite::makeOwnerOnly(path);
            return path;
        }
        if (!taken)
            return fail(why);
    }
    return fail(why);
}

} // namespace DocxWriter
