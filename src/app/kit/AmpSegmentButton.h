#pragma once

#include "AmpButtonBase.h"

#include <QColor>

#include <optional>

namespace quillmere {

// The look decisions of a page segment.
namespace AmpSegmentStyle {
QColor labelColor(bool selected, bool hovered);
// Opacity of the black wash behind an unselected segment.
qreal washOpacity(bool hovered, bool pressed);
} // namespace AmpSegmentStyle

// A page segment: brass when selected, a dark wash otherwise.
class AmpSegmentButton : public AmpButtonBase {
    Q_OBJECT
public:
    explicit AmpSegmentButton(const QString& text = QString(), QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void setLabelFont(const QFont& font);

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter& painter) override;

private:
    QFont labelFont() const;

    bool selected_ = false;
    std::optional<QFont> labelFont_;
};

} // namespace quillmere
