#include "reports/CairoPdf.h"

#include <QFile>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTemporaryDir>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

const char ProgramFamily[] = "Velora Vazirmatn";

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

// Pango on the program's own font files and nothing else: a private
// fontconfig configuration that knows only them, so the PDF looks the same
// on every machine whatever fonts it has. Fontconfig reads fonts from
// files, so the two files compiled into the program are written once into
// a private folder that lives as long as the program. Made once; pango's
// font map and its context are kept for the life of the program (cairo
// caches the faces it made from them).
struct PangoFonts {
    QTemporaryDir folder;
    PangoFontMap *map = nullptr;
    PangoContext *context = nullptr;
    bool ready = false;

    static PangoFonts &instance()
    {
        static PangoFonts fonts;
        return fonts;
    }

private:
    PangoFonts()
    {
        if (!folder.isValid())
            return;
        FcConfig *config = FcConfigCreate();
        if (!config)
            return;
        bool added = true;
        for (const char *style : {"Regular", "Bold"}) {
            const QString name = QStringLiteral("VeloraVazirmatn-%1.ttf").arg(QLatin1String(style));
            QFile resource(QStringLiteral(":/fonts/") + name);
            QFile file(folder.filePath(name));
            if (!resource.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly)) {
                added = false;
                break;
            }
            const QByteArray bytes = resource.readAll();
            added = file.write(bytes) == bytes.size() && file.flush();
            file.close();
            added = added && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8 *>(
                                                                   QFile::encodeName(file.fileName()).constData()));
            if (!added)
                break;
        }
        if (!added) {
            FcConfigDestroy(config);
            return;
        }
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!map || !PANGO_IS_FC_FONT_MAP(map)) {
            FcConfigDestroy(config);
            return;
        }
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);   // the map keeps its own reference
        FcConfigDestroy(config);
        context = pango_font_map_create_context(map);
        // Outlines as the font draws them, at fractional places: hinting
        // and rounding would move glyphs away from where Qt laid them out.
        cairo_font_options_t *options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        ready = hasFamily();
    }

    bool hasFamily() const
    {
        PangoFontDescription *description = pango_font_description_from_string(ProgramFamily);
        PangoFont *font = pango_font_map_load_font(map, context, description);
        bool found = false;
        if (font) {
            PangoFontDescription *loaded = pango_font_describe(font);
            found = qstrcmp(pango_font_description_get_family(loaded), ProgramFamily) == 0;
            pango_font_description_free(loaded);
            g_object_unref(font);
        }
        pango_font_description_free(description);
        return found;
    }
};

// Whether pango can show a run in the program's family: Qt drew it with
// that family and the family has every character of it (a character Qt
// took from another font is written as outlines instead).
bool inProgramFamily(const QTextItem &item)
{
    const QRawFont raw = QRawFont::fromFont(item.font());
    if (raw.familyName().compare(QLatin1String(ProgramFamily), Qt::CaseInsensitive) != 0)
        return false;
    const QString text = item.text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        if (QChar::category(c) == QChar::Other_Format || QChar::isSpace(c))
            continue;   // joiners, direction marks and blanks draw nothing of their own
        if (!raw.supportsCharacter(c))
            return false;
    }
    return true;
}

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
    // font, placed where Qt put it. Pango shapes it again on the same font
    // file with the same HarfBuzz (so the page looks the same); its glyphs
    // go to cairo together with the letters each stands for, and the PDF
    // maps every glyph back to its letters: ordinary Persian letters in
    // logical order rather than the presentation forms the glyphs show.
    // Right-to-left runs are anchored at their right edge, where their
    // first letter stands.
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const QString text = item.text();
        if (text.isEmpty())
            return;
        PangoFonts &fonts = PangoFonts::instance();
        if (!fonts.ready || !inProgramFamily(item)) {
            QPaintEngine::drawTextItem(origin, item);   // outlines, still vector
            return;
        }
        const QFont &font = item.font();
        // The device is 72 dots per inch: a point is one unit, as a pixel is.
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
        const bool rtl = item.renderFlags() & QTextItem::RightToLeft;

        prepare();
        setColour(m_cr, m_pen.color());
        // Laid out in the painter's own units, whatever the transform: the
        // chart is stretched unevenly onto its place, and cairo stretches
        // the glyphs with it as Qt does.
        pango_context_set_matrix(fonts.context, nullptr);
        pango_context_set_base_dir(fonts.context, rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
        PangoLayout *layout = pango_layout_new(fonts.context);
        pango_layout_set_auto_dir(layout, FALSE);
        PangoFontDescription *description = pango_font_description_new();
        pango_font_description_set_family_static(description, ProgramFamily);
        pango_font_description_set_weight(description, font.weight() >= QFont::DemiBold ? PANGO_WEIGHT_BOLD
                                                                                          : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(description, font.italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        const QByteArray utf8 = text.toUtf8();
        pango_layout_set_text(layout, utf8.constData(), int(utf8.size()));

        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double left = logical.x / double(PANGO_SCALE);
        const double width = logical.width / double(PANGO_SCALE);
        const QPointF topLeft(rtl ? origin.x() + item.width() - left - width : origin.x() - left,
                              origin.y() - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
        PangoLayoutIter *runs = pango_layout_get_iter(layout);
        do {
            if (PangoLayoutRun *run = pango_layout_iter_get_run_readonly(runs)) {
                PangoRectangle extents;
                pango_layout_iter_get_run_extents(runs, nullptr, &extents);
                showRun(run, utf8, topLeft.x() + extents.x / double(PANGO_SCALE),
                        topLeft.y() + pango_layout_iter_get_baseline(runs) / double(PANGO_SCALE), size);
            }
        } while (pango_layout_iter_next_run(runs));
        pango_layout_iter_free(runs);
        g_object_unref(layout);
        cairo_restore(m_cr);
    }

private:
    // One shaped run as one piece of text: the glyphs from left to right
    // (as text extractors expect them), each cluster with its letters. In a
    // right-to-left run the words follow each other in reading order, so an
    // extractor that keeps the order of the page's content reads them in
    // order too. A glyph that stands for several letters (lam-alef, the
    // ligature of "الله") keeps the first; the others get invisible glyphs
    // just left of it (a hundredth of the font size apart, which survives
    // the rounding of positions in the file), where a reader of the page
    // meets them next, so that extractors which order letters by place put
    // them in reading order. Repeated letters share one such glyph:
    // extractors drop a letter laid over the same letter as a doubled print.
    // A character without a glyph of its own (a joiner) keeps its letters
    // on an invisible glyph too, so that the name copied keeps it.
    void showRun(const PangoLayoutRun *run, const QByteArray &text, double x, double baseline, double size)
    {
        const PangoGlyphString *glyphs = run->glyphs;
        const PangoItem *item = run->item;
        const bool rtl = item->analysis.level & 1;
        hb_font_t *shaper = pango_font_get_hb_font(item->analysis.font);
        hb_codepoint_t invisible = 0;
        const bool hasInvisible = shaper && hb_font_get_nominal_glyph(shaper, 0x200C, &invisible);
        const char *letters = text.constData() + item->offset;

        struct Cluster { int first, count, start, end; bool blank; };
        std::vector<double> placeOf(size_t(glyphs->num_glyphs));
        std::vector<Cluster> visual;
        for (int k = 0; k < glyphs->num_glyphs; ++k) {
            placeOf[size_t(k)] = x;
            x += glyphs->glyphs[k].geometry.width / double(PANGO_SCALE);
        }
        for (int k = 0; k < glyphs->num_glyphs;) {
            int next = k;
            while (next < glyphs->num_glyphs && glyphs->log_clusters[next] == glyphs->log_clusters[k])
                ++next;
            const int start = glyphs->log_clusters[k];
            int end = item->length;
            for (int m = 0; m < glyphs->num_glyphs; ++m)
                if (glyphs->log_clusters[m] > start && glyphs->log_clusters[m] < end)
                    end = glyphs->log_clusters[m];
            bool blank = true;
            for (int b = start; b < end; ++b)
                blank = blank && letters[b] == ' ';
            visual.push_back({k, next - k, start, end, blank});
            k = next;
        }
        std::vector<size_t> order;
        if (!rtl) {
            for (size_t i = 0; i < visual.size(); ++i)
                order.push_back(i);
        } else {
            for (size_t i = visual.size(); i > 0;) {
                size_t first = i - 1;
                while (first > 0 && !visual[first].blank && !visual[first - 1].blank)
                    --first;
                for (size_t m = first; m < i; ++m)
                    order.push_back(m);
                i = first;
            }
        }

        std::vector<cairo_glyph_t> shown;
        std::vector<cairo_text_cluster_t> clusters;
        QByteArray shownText;
        // Adds a cluster's glyphs and says how many: an empty glyph from
        // pango is left out when the font has no invisible glyph for it.
        const auto addGlyphs = [&](const Cluster &c) {
            int added = 0;
            for (int k = c.first; k < c.first + c.count; ++k) {
                const PangoGlyphInfo &g = glyphs->glyphs[k];
                unsigned long index = g.glyph;
                if (g.glyph == PANGO_GLYPH_EMPTY || (g.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
                    if (!hasInvisible)
                        continue;
                    index = invisible;
                }
                shown.push_back({index, placeOf[size_t(k)] + g.geometry.x_offset / double(PANGO_SCALE),
                                 baseline + g.geometry.y_offset / double(PANGO_SCALE)});
                ++added;
            }
            return added;
        };
        for (const size_t i : order) {
            const Cluster &c = visual[i];
            // The cluster's letters, repeated letters taken together.
            std::vector<std::pair<int, int>> groups;   // byte offset and length
            for (int b = c.start; b < c.end;) {
                const uchar lead = uchar(letters[b]);
                const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                if (!groups.empty()
                    && QByteArray(letters + groups.back().first + groups.back().second - n, n)
                           == QByteArray(letters + b, n))
                    groups.back().second += n;
                else
                    groups.emplace_back(b, n);
                b += n;
            }
            if (rtl && hasInvisible && groups.size() > 1) {
                const double at = placeOf[size_t(c.first)];
                for (size_t g = groups.size() - 1; g >= 1; --g) {
                    shown.push_back({invisible, at - 0.01 * size * double(g), baseline});
                    clusters.push_back({groups[g].second, 1});
                    shownText.append(letters + groups[g].first, groups[g].second);
                }
                clusters.push_back({groups[0].second, addGlyphs(c)});
                shownText.append(letters + groups[0].first, groups[0].second);
            } else {
                clusters.push_back({c.end - c.start, addGlyphs(c)});
                shownText.append(letters + c.start, c.end - c.start);
            }
        }
        cairo_scaled_font_t *font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font));
        cairo_matrix_t fontMatrix;
        cairo_scaled_font_get_font_matrix(font, &fontMatrix);
        cairo_font_options_t *options = cairo_font_options_create();
        cairo_scaled_font_get_font_options(font, options);
        cairo_set_font_face(m_cr, cairo_scaled_font_get_font_face(font));
        cairo_set_font_matrix(m_cr, &fontMatrix);
        cairo_set_font_options(m_cr, options);
        cairo_font_options_destroy(options);
        cairo_show_text_glyphs(m_cr, shownText.constData(), int(shownText.size()), shown.data(), int(shown.size()),
                               clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
    }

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
