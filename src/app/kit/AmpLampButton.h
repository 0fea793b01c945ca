#pragma once

#include "AmpButtonBase.h"

#include <optional>

namespace quillmere {

class KitAnimation;

// A button drawn as an incandescent lamp beside its label (the quit button).
class AmpLampButton : public AmpButtonBase {
    Q_OBJECT
public:
    explicit AmpLampButton(const QString& text = QString(), QWidget* parent = nullptr);

    qreal drawnOpacity() const { return isEnabled() ? 1.0 : 0.40; }
    // The lamp's state now, 0…1 (animated).
    qreal pressAmount() const;
    qreal hoverAmount() const;
    void setLabelFont(const QFont& font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintButton(QPainter& painter) override;
    void interactionChanged() override;

private:
    QFont labelFont() const;

    KitAnimation* press_;
    KitAnimation* hover_;
    std::optional<QFont> labelFont_;
};

} // namespace quillmere
