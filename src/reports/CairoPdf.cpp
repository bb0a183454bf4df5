#include "reports/CairoPdf.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include <hb.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

cairo_status_t appendTo(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<QByteArray *>(closure)->append(reinterpret_cast<const char *>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t *cr, const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    cairo_set_source_rgba(cr, rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

void addPath(cairo_t *cr, const QPainterPath &path)
{
    cairo_new_path(cr);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            cairo_move_to(cr, e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            cairo_line_to(cr, e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            cairo_curve_to(cr, e.x, e.y, c2.x, c2.y, to.x, to.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

// The fonts cairo draws with: the very files Qt shaped with, loaded once
// into FreeType for the life of the program, so that Qt's glyph numbers
// name the same glyphs. (cairo keeps faces in its own caches; they and the
// bytes they read must outlive every document.)
struct FontFaces {
    FT_Library library = nullptr;
    std::vector<QByteArray> files;   // FreeType reads the bytes in place
    QHash<QString, cairo_font_face_t *> faces;
    QHash<QString, hb_font_t *> shapers;   // HarfBuzz on the same bytes

    static FontFaces &instance()
    {
        static FontFaces *fonts = new FontFaces;
        return *fonts;
    }

    cairo_font_face_t *face(const QRawFont &raw)
    {
        // One key per font file: the same family and style is the same file.
        const QString key = raw.familyName() + QLatin1Char('/') + raw.styleName();
        if (const auto found = faces.constFind(key); found != faces.constEnd())
            return found.value();
        cairo_font_face_t *face = nullptr;
        const QByteArray data = raw.fontTable("head").isEmpty() ? QByteArray() : fontFile(raw);
        if (!data.isEmpty() && (library || FT_Init_FreeType(&library) == 0)) {
            files.reserve(8);
            files.push_back(data);
            FT_Face ft = nullptr;
            if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(files.back().constData()),
                                   FT_Long(files.back().size()), 0, &ft)
                == 0) {
                face = cairo_ft_font_face_create_for_ft_face(ft, 0);
                static const cairo_user_data_key_t ownsFace{};
                cairo_font_face_set_user_data(face, &ownsFace, ft, [](void *f) { FT_Done_Face(FT_Face(f)); });
            }
        }
        faces.insert(key, face);
        hb_font_t *shaper = nullptr;
        if (face) {
            const QByteArray &bytes = files.back();
            hb_blob_t *blob = hb_blob_create(bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY,
                                             nullptr, nullptr);
            hb_face_t *hbFace = hb_face_create(blob, 0);
            shaper = hb_font_create(hbFace);
            const int upem = int(hb_face_get_upem(hbFace));
            hb_font_set_scale(shaper, upem, upem);   // positions in font units
            hb_face_destroy(hbFace);
            hb_blob_destroy(blob);
        }
        shapers.insert(key, shaper);
        return face;
    }

    hb_font_t *shaper(const QRawFont &raw)
    {
        face(raw);
        return shapers.value(raw.familyName() + QLatin1Char('/') + raw.styleName());
    }

    // The program's own family is a resource; another family is read from
    // nowhere, and its text is drawn as outlines instead.
    static QByteArray fontFile(const QRawFont &raw)
    {
        if (!raw.familyName().startsWith(QLatin1String("Velora Vazirmatn"), Qt::CaseInsensitive))
            return QByteArray();
        const bool bold = raw.weight() >= QFont::DemiBold;
        QFile file(bold ? QStringLiteral(":/fonts/VeloraVazirmatn-Bold.ttf")
                        : QStringLiteral(":/fonts/VeloraVazirmatn-Regular.ttf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class CairoPdfEngine : public QPaintEngine
{
public:
    explicit CairoPdfEngine(CairoPdf *device) : QPaintEngine(AllFeatures), m_device(device) {}
    ~CairoPdfEngine() override { finish(); }

    bool begin(QPaintDevice *) override
    {
        m_device->m_data.clear();
        m_surface = cairo_pdf_surface_create_for_stream(appendTo, &m_device->m_data, m_device->m_pageSize.width(),
                                                        m_device->m_pageSize.height());
        m_cr = cairo_create(m_surface);
        if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) {
            finish();
            return false;
        }
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR, "Velora-72");
        if (!m_device->m_title.isEmpty())
            cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, m_device->m_title.toUtf8().constData());
        setActive(true);
        return true;
    }

    bool end() override
    {
        const bool ok = finish();
        if (!ok)
            m_device->m_data.clear();
        return ok;
    }

    bool newPage()
    {
        if (!m_cr)
            return false;
        cairo_show_page(m_cr);
        return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
    }

    Type type() const override { return User; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyBrush)
            m_brush = state.brush();
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            const bool enabled = flags & DirtyClipEnabled ? state.isClipEnabled() : true;
            if (!enabled || state.clipOperation() == Qt::NoClip) {
                m_clip = QPainterPath();
                m_clipped = false;
            } else if (flags & DirtyClipPath) {
                clipTo(state.clipPath(), state.clipOperation());
            } else if (flags & DirtyClipRegion) {
                QPainterPath path;
                path.addRegion(state.clipRegion());
                clipTo(path, state.clipOperation());
            }
        }
    }

    void drawPath(const QPainterPath &path) override
    {
        prepare();
        addPath(m_cr, path);
        cairo_set_fill_rule(m_cr, path.fillRule() == Qt::WindingFill ? CAIRO_FILL_RULE_WINDING
                                                                     : CAIRO_FILL_RULE_EVEN_ODD);
        fillAndStroke();
        cairo_restore(m_cr);
    }

    void drawRects(const QRectF *rects, int count) override
    {
        prepare();
        cairo_new_path(m_cr);
        for (int i = 0; i < count; ++i)
            cairo_rectangle(m_cr, rects[i].x(), rects[i].y(), rects[i].width(), rects[i].height());
        fillAndStroke();
        cairo_restore(m_cr);
    }

    void drawLines(const QLineF *lines, int count) override
    {
        prepare();
        cairo_new_path(m_cr);
        for (int i = 0; i < count; ++i) {
            cairo_move_to(m_cr, lines[i].x1(), lines[i].y1());
            cairo_line_to(m_cr, lines[i].x2(), lines[i].y2());
        }
        stroke();
        cairo_restore(m_cr);
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        if (count < 1)
            return;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode == PolylineMode) {
            prepare();
            addPath(m_cr, path);
            stroke();
            cairo_restore(m_cr);
            return;
        }
        path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override
    {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF &r, const QImage &image, const QRectF &sr, Qt::ImageConversionFlags) override
    {
        if (image.isNull() || sr.width() <= 0 || sr.height() <= 0)
            return;
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        cairo_surface_t *picture = cairo_image_surface_create_for_data(
            const_cast<uchar *>(argb.constBits()), CAIRO_FORMAT_ARGB32, argb.width(), argb.height(),
            int(argb.bytesPerLine()));
        prepare();
        cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
        cairo_clip(m_cr);
        cairo_translate(m_cr, r.x(), r.y());
        cairo_scale(m_cr, r.width() / sr.width(), r.height() / sr.height());
        cairo_set_source_surface(m_cr, picture, -sr.x(), -sr.y());
        cairo_paint(m_cr);
        cairo_restore(m_cr);
        cairo_surface_finish(picture);
        cairo_surface_destroy(picture);
    }

    // A run of text as Qt's layout gives it: one script, one direction, one
    // font. It is shaped again here with HarfBuzz on the same font file (the
    // shaping Qt drew with, so the page looks the same) and handed to cairo
    // with its clusters, which say which letters each glyph stands for: the
    // PDF maps every glyph back to its letters, ordinary Persian letters in
    // logical order rather than the presentation forms the glyphs show.
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        const bool rtl = item.renderFlags() & QTextItem::RightToLeft;
        const QRawFont raw = QRawFont::fromFont(item.font());
        cairo_font_face_t *face = FontFaces::instance().face(raw);
        hb_font_t *shaper = FontFaces::instance().shaper(raw);
        if (!face || !shaper) {
            QPaintEngine::drawTextItem(origin, item);   // outlines, still vector
            return;
        }

        hb_buffer_t *buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), 0,
                            int(text.size()));
        hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(shaper, buffer, nullptr, 0);
        unsigned int count = 0;
        const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, nullptr);
        const double size = item.font().pixelSize() > 0 ? item.font().pixelSize() : raw.pixelSize();
        const double unit = size / hb_face_get_upem(hb_font_get_face(shaper));

        // Where each glyph stands, left to right as HarfBuzz gives them.
        std::vector<cairo_glyph_t> placed(count);
        double x = origin.x();
        for (unsigned int i = 0; i < count; ++i) {
            placed[i] = {info[i].codepoint, x + position[i].x_offset * unit, origin.y() - position[i].y_offset * unit};
            x += position[i].x_advance * unit;
        }
        QList<int> utf8At(text.size() + 1, 0);   // UTF-16 index -> UTF-8 offset
        for (qsizetype i = 0, bytes = 0; i < text.size(); ++i) {
            utf8At[i] = int(bytes);
            const char16_t c = text.at(i).unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size()) {
                utf8At[++i] = int(bytes);
                bytes += 4;
            } else {
                bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            }
        }
        const QByteArray utf8 = text.toUtf8();
        utf8At[text.size()] = int(utf8.size());

        // The glyphs again in text order, each cluster with the letters it
        // stands for. A ligature of a right-to-left run (lam-alef) gets its
        // first letter, and each further letter an empty glyph at its left
        // edge, where a reader of the page meets it next: extractors that
        // order letters by place then read them in the right order.
        hb_codepoint_t empty = 0;
        const bool hasEmpty = hb_font_get_nominal_glyph(shaper, 0x200C, &empty);
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        const auto visual = [&](unsigned int n) { return rtl ? count - 1 - n : n; };
        for (unsigned int n = 0; n < count;) {
            const unsigned int start = n == 0 ? 0 : info[visual(n)].cluster;
            const unsigned int from = n;
            while (n < count && info[visual(n)].cluster == info[visual(from)].cluster)
                ++n;
            const unsigned int next = n < count ? info[visual(n)].cluster : unsigned(text.size());
            const int letters = int(next) - int(start);
            if (rtl && hasEmpty && n - from == 1 && letters > 1) {
                const cairo_glyph_t ligature = placed[visual(from)];
                glyphs.push_back(ligature);
                int at = int(start) + (QChar::isHighSurrogate(text.at(start).unicode()) ? 2 : 1);
                clusters.push_back({utf8At[at] - utf8At[int(start)], 1});
                for (int k = 1; at < int(next); ++k) {
                    const int following = at + (QChar::isHighSurrogate(text.at(at).unicode()) ? 2 : 1);
                    glyphs.push_back({empty, ligature.x - 0.001 * k, ligature.y});
                    clusters.push_back({utf8At[std::min(following, int(next))] - utf8At[at], 1});
                    at = following;
                }
                continue;
            }
            // A letter drawn as several glyphs (a dotless form and its dots):
            // the widest glyph carries the letters, the others none, so each
            // glyph maps to text of its own rather than the run being
            // replaced as a whole, which extractors split into pieces.
            unsigned int base = from;
            for (unsigned int g = from; g < n; ++g)
                if (position[visual(g)].x_advance > position[visual(base)].x_advance)
                    base = g;
            for (unsigned int g = from; g < n; ++g) {
                glyphs.push_back(placed[visual(g)]);
                clusters.push_back({g == base ? utf8At[int(next)] - utf8At[int(start)] : 0, 1});
            }
        }

        // Written left to right as they stand, as text extractors expect:
        // for right-to-left text the clusters then run from the end.
        if (rtl)
            std::reverse(glyphs.begin(), glyphs.end());

        prepare();
        setColour(m_cr, m_pen.color());
        cairo_set_font_face(m_cr, face);
        cairo_set_font_size(m_cr, size);
        cairo_font_options_t *options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(m_cr, options);
        cairo_font_options_destroy(options);
        cairo_show_text_glyphs(m_cr, utf8.constData(), int(utf8.size()), glyphs.data(), int(glyphs.size()),
                               clusters.data(), int(clusters.size()),
                               rtl ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0));
        cairo_restore(m_cr);
        hb_buffer_destroy(buffer);
    }

private:
    bool finish()
    {
        bool ok = true;
        if (m_cr) {
            cairo_destroy(m_cr);
            m_cr = nullptr;
        }
        if (m_surface) {
            cairo_surface_finish(m_surface);
            ok = cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(m_surface);
            m_surface = nullptr;
        }
        setActive(false);
        return ok;
    }

    void clipTo(const QPainterPath &path, Qt::ClipOperation operation)
    {
        // Kept in device coordinates, so a later transform does not move it.
        const QPainterPath device = m_transform.map(path);
        m_clip = operation == Qt::IntersectClip && m_clipped ? m_clip.intersected(device) : device;
        m_clipped = true;
    }

    // Saves cairo's state and sets up the clip and the transform of the
    // painter's state; every drawing call restores afterwards.
    void prepare()
    {
        cairo_save(m_cr);
        if (m_clipped) {
            addPath(m_cr, m_clip);
            cairo_clip(m_cr);
        }
        const QTransform &t = m_transform;
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy());
        cairo_set_matrix(m_cr, &matrix);
    }

    void stroke()
    {
        if (m_pen.style() == Qt::NoPen)
            return;
        setColour(m_cr, m_pen.color());
        // A cosmetic or zero-width pen is one device unit wide.
        double width = m_pen.widthF();
        if (width <= 0 || m_pen.isCosmetic()) {
            double dx = 1, dy = 0;
            cairo_device_to_user_distance(m_cr, &dx, &dy);
            width = std::hypot(dx, dy) * std::max(1.0, m_pen.widthF());
        }
        cairo_set_line_width(m_cr, width);
        switch (m_pen.capStyle()) {
        case Qt::FlatCap: cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT); break;
        case Qt::RoundCap: cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND); break;
        default: cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_SQUARE); break;
        }
        switch (m_pen.joinStyle()) {
        case Qt::RoundJoin: cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND); break;
        case Qt::BevelJoin: cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_BEVEL); break;
        default: cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER); break;
        }
        if (m_pen.style() != Qt::SolidLine) {
            std::vector<double> dashes;
            for (const qreal d : m_pen.dashPattern())
                dashes.push_back(std::max(0.0, d * width));
            if (m_pen.capStyle() != Qt::FlatCap)
                cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_dash(m_cr, dashes.data(), int(dashes.size()), 0);
        }
        cairo_stroke(m_cr);
    }

    void fillAndStroke()
    {
        if (m_brush.style() == Qt::SolidPattern) {
            setColour(m_cr, m_brush.color());
            if (m_pen.style() == Qt::NoPen)
                cairo_fill(m_cr);
            else
                cairo_fill_preserve(m_cr);
        }
        stroke();
        cairo_new_path(m_cr);
    }

    CairoPdf *m_device;
    cairo_surface_t *m_surface = nullptr;
    cairo_t *m_cr = nullptr;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    QPainterPath m_clip;
    bool m_clipped = false;
};

CairoPdf::CairoPdf(const QSizeF &pageSize, const QString &title)
    : m_pageSize(pageSize), m_title(title), m_engine(std::make_unique<CairoPdfEngine>(this))
{
}

CairoPdf::~CairoPdf() = default;

QPaintEngine *CairoPdf::paintEngine() const
{
    return m_engine.get();
}

bool CairoPdf::newPage()
{
    return m_engine->newPage();
}

int CairoPdf::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return qRound(m_pageSize.width());
    case PdmHeight: return qRound(m_pageSize.height());
    case PdmWidthMM: return qRound(m_pageSize.width() * 25.4 / 72);
    case PdmHeightMM: return qRound(m_pageSize.height() * 25.4 / 72);
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 72;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
}
