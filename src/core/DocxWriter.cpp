#include "core/DocxWriter.h"

#include "core/FileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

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
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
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

// One default paragraph look: right to left, justified, a Persian-friendly
// complex-script font, Persian as the right-to-left language.
const char Styles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Tahoma\" w:hAnsi=\"Tahoma\" w:cs=\"B Nazanin\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"28\"/><w:lang w:val=\"en-US\" w:bidi=\"fa-IR\"/>"
    "</w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:bidi/><w:jc w:val=\"both\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "</w:styles>";

// The text keeps its line breaks inside one justified paragraph: a line
// ending in a break is not stretched to the full width.
const char Settings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:compat><w:doNotExpandShiftReturn/></w:compat></w:settings>";

const char DocumentRelsHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" Target=\"settings.xml\"/>";

// The paragraph properties every paragraph carries explicitly, so that a
// reader that ignores the defaults still sees right to left and justified.
const QString ParagraphProperties = QStringLiteral("<w:pPr><w:bidi/><w:jc w:val=\"both\"/></w:pPr>");

// Page: A4 with 2 cm margins; the picture spans the text width.
constexpr qint64 EmuPerTwip = 635;
constexpr int TextWidthTwips = 11906 - 2 * 1134;

QString pictureParagraph(const DocxWriter::Document &d)
{
    const qint64 cx = qint64(TextWidthTwips) * EmuPerTwip;
    const qint64 cy = d.pictureWidth > 0 ? cx * d.pictureHeight / d.pictureWidth : cx * 3 / 4;
    return QStringLiteral(
        "<w:p>%1<w:r><w:drawing>"
        "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
        "<wp:extent cx=\"%2\" cy=\"%3\"/>"
        "<wp:docPr id=\"1\" name=\"Profile\"/>"
        "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"profile.%4\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
        "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>")
        .arg(ParagraphProperties).arg(cx).arg(cy).arg(d.pictureType);
}

QString textParagraph(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString runs;
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            runs += QLatin1String("<w:br/>");
        if (!lines.at(i).isEmpty())
            runs += QStringLiteral("<w:t xml:space=\"preserve\">%1</w:t>").arg(escaped(lines.at(i)));
    }
    return QStringLiteral("<w:p>%1<w:r><w:rPr><w:rtl/></w:rPr>%2</w:r></w:p>").arg(ParagraphProperties, runs);
}

QByteArray documentXml(const DocxWriter::Document &d)
{
    const QString body =
        QStringLiteral("<w:p>%1</w:p>").arg(ParagraphProperties) + pictureParagraph(d) + textParagraph(d.text)
        + QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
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
    if (document.picture.isEmpty())
        return fail(QStringLiteral("تصوير نمودار خالي است"));
    const QString type = document.pictureType == QLatin1String("png") ? QStringLiteral("png") : QStringLiteral("jpeg");

    // libzip reads the entries only when the archive is closed: every buffer
    // handed to it must live until then.
    std::vector<QByteArray> parts;
    parts.reserve(8);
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
    d.pictureType = type;
    const auto add = [&](const char *name, QByteArray bytes, bool store) {
        parts.push_back(std::move(bytes));
        const QByteArray &kept = parts.back();
        zip_source_t *source = zip_source_buffer(archive.get(), kept.constData(), zip_uint64_t(kept.size()), 0);
        if (!source)
            return false;
        const zip_int64_t index = zip_file_add(archive.get(), name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Pictures are compressed already.
        if (store)
            zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0);
        return true;
    };
    const QByteArray documentRels =
        QByteArray(DocumentRelsHead)
        + QStringLiteral("<Relationship Id=\"rId2\" "
                         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                         "Target=\"media/image1.%1\"/></Relationships>")
              .arg(type)
              .toUtf8();
    const QByteArray mediaName = QStringLiteral("word/media/image1.%1").arg(type).toUtf8();
    const bool added = add("[Content_Types].xml", QByteArray(ContentTypes), false)
                       && add("_rels/.rels", QByteArray(PackageRels), false)
                       && add("docProps/core.xml", QByteArray(CoreProperties), false)
                       && add("word/styles.xml", QByteArray(Styles), false)
                       && add("word/settings.xml", QByteArray(Settings), false)
                       && add("word/_rels/document.xml.rels", documentRels, false)
                       && add("word/document.xml", documentXml(d), false)
                       && add(mediaName.constData(), d.picture, true);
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

    QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".%1-XXXXXX.part").arg(base)));
    if (!file.open())
        return fail(file.errorString());
    // Written past Qt's buffer so that a full disk is told in the system's
    // own words, and on the disk before it takes the document's name.
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.handle(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(qt_error_string(n < 0 ? errno : ENOSPC));
        done += n;
    }
    if (::fsync(file.handle()) != 0)
        return fail(qt_error_string(errno));
    // The rename never replaces an existing file: when another export took
    // the free name meanwhile, the next one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = freeName(folder, base, QStringLiteral("docx"));
        if (file.rename(path)) {
            file.setAutoRemove(false);
            FileWrite::makeOwnerOnly(path);
            return path;
        }
        if (!QFileInfo::exists(path))
            return fail(file.errorString());
    }
    return fail(file.errorString());
}

} // namespace DocxWriter
