#pragma once

#include "AmpActionLabel.h"
#include "AmpButtonBase.h"

#include <QColor>

#include <optional>

class QPainter;

namespace quillmere {

class KitAnimation;

// The black push-button cap, layered in a rounded rectangle of radius 2.
namespace AmpPushButtonFace {
void paint(QPainter& painter, const QRectF& rect, bool isPressed, bool isHighlighted);
}

// The look decisions of a push button.
namespace AmpPushButtonStyle {
QColor labelColor(bool isSelected);
bool isHighlighted(bool isSelected, bool isHovered, bool isEnabled);
qreal opacity(bool isEnabled);
} // namespace AmpPushButtonStyle

// An ordinary button drawn as a black push button. Its label is its text, an
// action label, or a symbol; subclasses may draw their own.
class AmpPushButton : public AmpButtonBase {
    Q_OBJECT
public:
    explicit AmpPushButton(QWidget* parent = nullptr);
    explicit AmpPushButton(const QString& text, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    void setActionLabel(const AmpActionLabel& label);
    void setSymbol(const QString& symbol, qreal size, QFont::Weight weight = QFont::Normal);
    void setLabelFont(const QFont& font);

    // The look now.
    bool showsHighlight() const { return AmpPushButtonStyle::isHighlighted(selected_, isHovered(), isEnabled()); }
    QColor labelColor() const { return AmpPushButtonStyle::labelColor(selected_); }
    qreal drawnOpacity() const { return AmpPushButtonStyle::opacity(isEnabled()); }
    // 0 up, 1 down; between while the press animates.
    qreal pressAmount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Draws the label in the rectangle (already moved down while pressed), in
    // the colour given; `isShadow` marks the pass that draws its hard shadow.
    virtual void paintLabel(QPainter& painter, const QRectF& rect, const QColor& color, bool isShadow);
    virtual QSize labelSizeHint() const;

    void paintButton(QPainter& painter) override;
    void interactionChanged() override;

private:
    bool selected_ = false;
    std::optional<AmpActionLabel> actionLabel_;
    QString symbol_;
    qreal symbolSize_ = 12;
    QFont::Weight symbolWeight_ = QFont::Normal;
    std::optional<QFont> labelFont_;
    KitAnimation* press_;
};

} // namespace quillmere
