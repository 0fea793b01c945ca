/*
 * Symbol names become glyphs in two steps: a table gives each name a ligature word, and shaping
 * that word in the icon font yields a single glyph. Painting first asks whether both steps
 * succeed, and draws a faint outlined box when either fails, so an unknown name still marks its
 * place. The answers are kept in an unlocked static table for the life of the process, so calls
 * belong on one thread, and a font installed later goes unnoticed for names already asked about.
 */
#include "Symbols.h"

#include "KitFonts.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace quillmere::Symbols {

namespace {

const QHash<QString, QString>& ligatures()
{
    // Built on the first call and shared afterwards. Two names may share a word, as both
    // speaker.wave.2 names do, so the table can't be read backwards.
    static const QHash<QString, QString> table{
        {QStringLiteral("chevron.down"), QStringLiteral("expand_more")},
        {QStringLiteral("chevron.up"), QStringLiteral("expand_less")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("circle"), QStringLiteral("radio_button_unchecked")},
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("minus"), QStringLiteral("remove")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("info.circle"), QStringLiteral("info_outline")},
        {QStringLiteral("speaker.slash"), QStringLiteral("volume_off")},
        {QStringLiteral("speaker.wave.2"), QStringLiteral("volume_up")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("volume_up")},
        {QStringLiteral("hifispeaker.fill"), QStringLiteral("speaker")},
        {QStringLiteral("headphones"), QStringLiteral("headset")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("mic.slash"), QStringLiteral("mic_off")},
        {QStringLiteral("airplayaudio"), QStringLiteral("airplay")},
        {QStringLiteral("display"), QStringLiteral("desktop_windows")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
        {QStringLiteral("cable.connector"), QStringLiteral("usb")},
        {QStringLiteral("waveform.path"), QStringLiteral("graphic_eq")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("tune")},
        {QStringLiteral("pause.circle"), QStringLiteral("pause_circle_outline")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("folder"), QStringLiteral("folder_open")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("error_outline")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("cancel")},
        {QStringLiteral("ellipsis"), QStringLiteral("more_horiz")},
        {QStringLiteral("bolt.fill"), QStringLiteral("flash_on")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("app.connected.to.app.below.fill"), QStringLiteral("account_tree")},
        {QStringLiteral("power"), QStringLiteral("power_settings_new")},
    };
    return table;
}

// The glyph the font shapes a ligature into; 0 when there is none.
quint32 ligatureGlyph(const QFont& font, const QString& text)
{
    // Glyph runs exist only once a line has been laid out, hence the begin, create and end calls
    // before they are read.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return 0;
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    // A word the font doesn't join stays one glyph per letter: "search" would give six, and counts
    // as no ligature. Index 0 is the font's missing glyph, so it can double as the failure result.
    if (glyphs.size() != 1)
        return 0;
    return glyphs.first();
}

QFont symbolFont(qreal size)
{
    QFont font(KitFonts::symbolFamily());
    // Pixel sizes are whole and must be above zero: 28.8 becomes 29, and 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    // Without this, another font could supply letters the icon font lacks.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

} // namespace

QString ligature(const QString& name)
{
    // An unknown name gives an empty string, which isAvailable() relies on.
    return ligatures().value(name);
}

bool isAvailable(const QString& name)
{
    static QHash<QString, bool> known;
    const auto found = known.constFind(name);
    if (found != known.constEnd())
        return *found;
    const QString text = ligature(name);
    // The cheap tests come first, and an empty family must not reach shaping, where Qt would
    // substitute another font. The 24 is only a probe size; the answer is reused for every size.
    const bool available =
        !text.isEmpty() && !KitFonts::symbolFamily().isEmpty() && ligatureGlyph(symbolFont(24), text) != 0;
    known.insert(name, available);
    return available;
}

qreal extent(qreal size)
{
    // Uses the same 1.2 as the glyph size in paint(), so change both together. Size 16 gives 19.2,
    // rounded up to 20.
    return std::ceil(size * 1.2);
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, qreal size, const QColor& color,
           QFont::Weight weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Material glyphs fill their em box; scaled so their ink matches a text symbol of the size.
    const qreal glyphSize = size * 1.2;
    if (isAvailable(name)) {
        QFont font = symbolFont(glyphSize);
        painter.setFont(font);
        QPen pen(color);
        painter.setPen(pen);
        if (weight >= QFont::DemiBold) {
            // The font has one weight; a thin outline of the glyph stands in for bold.
            QPainterPath path;
            const QFontMetricsF metrics(font);
            const QString text = ligature(name);
            const qreal width = metrics.horizontalAdvance(text);
            // Path text starts at its baseline, so centring is done by hand. With ascent 20 and
            // descent 4 the baseline sits 8 below the centre, leaving 12 above and 12 below.
            const QPointF origin(rect.center().x() - width / 2,
                                 rect.center().y() + (metrics.ascent() - metrics.descent()) / 2);
            path.addText(origin, font, text);
            painter.fillPath(path, color);
            // The stroke straddles the outline, so half its width thickens the glyph: at size 20
            // the pen is 1.2 and each edge grows by 0.6.
            painter.strokePath(path, QPen(color, glyphSize * 0.05));
        } else {
            painter.drawText(rect, Qt::AlignCenter, ligature(name));
        }
    } else {
        // Neutral placeholder: a rounded outline the size of the glyph.
        const qreal side = size * 0.8;
        const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        QColor faint = color;
        // Scales the caller's own opacity, so an already translucent colour gets fainter still.
        faint.setAlphaF(faint.alphaF() * 0.5f);
        // The line never gets thinner than 1, which applies to sizes under 12.
        painter.setPen(QPen(faint, qMax<qreal>(1, size / 12)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, side / 5, side / 5);
    }
    painter.restore();
}

} // namespace quillmere::Symbols
