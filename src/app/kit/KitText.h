#pragma once

#include "Palette.h"

#include <QFont>
#include <QWidget>

class QTextLayout;

namespace quillmere {

// Lays the layout's text out wrapped to a width (at word boundaries, or
// anywhere in a word longer than a line), each line under the one before from
// the top left, at most `maximumLines` lines (0: no limit). Returns the height
// of the lines laid out. Every wrapping text of the kit goes through here.
qreal layoutWrappedText(QTextLayout& layout, qreal width, int maximumLines = 0);

// A run of text in a kit font and palette colour that wraps to its width.
class KitText : public QWidget {
    Q_OBJECT
public:
    KitText(const QString& text, const QFont& font, KitColor color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(KitColor color);
    void setWordWrap(bool wrap);
    // 0 for no limit.
    void setMaximumLines(int lines);
    void setUpperCase(bool upper);
    QString shownText() const { return upper_ ? text_.toUpper() : text_; }
    QColor color() const { return color_.resolve(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int lineHeight() const;

    QString text_;
    QFont font_;
    KitColor color_;
    bool wrap_ = false;
    bool upper_ = false;
    int maximumLines_ = 0;
};

} // namespace quillmere
