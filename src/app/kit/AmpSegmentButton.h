#pragma once

#include <QAbstractButton>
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
class AmpSegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AmpSegmentButton(const QString& text = QString(), QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovered() const { return hovered_; }
    void setLabelFont(const QFont& font);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    bool selected_ = false;
    bool hovered_ = false;
    std::optional<QFont> labelFont_;
};

} // namespace quillmere
