#pragma once

#include <QAbstractButton>

#include <optional>

namespace quillmere {

class KitAnimation;

// A button drawn as an incandescent lamp beside its label (the quit button).
class AmpLampButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AmpLampButton(const QString& text = QString(), QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }
    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.40; }
    // The lamp's state now, 0…1 (animated).
    qreal pressAmount() const;
    qreal hoverAmount() const;
    void setLabelFont(const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHover();
    QFont labelFont() const;

    bool hovered_ = false;
    KitAnimation* press_;
    KitAnimation* hover_;
    std::optional<QFont> labelFont_;
};

} // namespace quillmere
