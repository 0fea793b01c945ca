/*
 * Measures and draws one line of text in which digits sit in cells of equal width. Both functions
 * take the cell from digitWidth, and draw gets its starting point from width, so the two have to
 * keep treating digits the same way.
 */
#include "panel/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace quillmere {

namespace {

// A proportional font can give the ten digits different widths, so all are measured and the widest
// sets the cell.
qreal digitWidth(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

} // namespace

qreal TabularDigits::width(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal digit = digitWidth(metrics);
    qreal total = 0;
    for (const QChar c : text)
        total += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    return total;
}

void TabularDigits::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text,
                         const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal digit = digitWidth(metrics);
    const qreal total = width(text, font);
    // Left is the fallback for other alignments. In a rectangle from 0 to 100, a text 40 wide
    // starts at 60 when right-aligned and at 30 when centred.
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - total;
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - total / 2;
    // Centres the line's height, then goes down by the ascent, because drawText places text by its
    // baseline.
    const qreal baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(font);
    // Runs of other characters are drawn whole; each digit centred in its cell.
    QString run;
    // Works on x and run by reference: it draws at the current x and moves x past the run.
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        painter.drawText(QPointF(x, baseline), run);
        x += metrics.horizontalAdvance(run);
        run.clear();
    };
    for (const QChar c : text) {
        if (!c.isDigit()) {
            run += c;
            continue;
        }
        flush();
        // A digit 6 wide in a cell of 8 is shifted by 1, while x still advances by the full 8.
        painter.drawText(QPointF(x + (digit - metrics.horizontalAdvance(c)) / 2, baseline), QString(c));
        x += digit;
    }
    // Text that ends in other characters, such as "40 %", still has its tail waiting here.
    flush();
}

} // namespace quillmere
