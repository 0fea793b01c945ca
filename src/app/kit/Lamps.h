#pragma once

#include <QColor>
#include <QWidget>

#include <array>

class QPainter;
class QPainterPath;

namespace quillmere {

class KitAnimation;

// An incandescent pilot lamp with its word under it ("ON"/"OFF" style).
class AmpPilotLamp : public QWidget {
    Q_OBJECT
public:
    explicit AmpPilotLamp(QWidget* parent = nullptr);
    AmpPilotLamp(const QString& label, const QString& onText, const QString& offText, QWidget* parent = nullptr);

    bool isOn() const { return isOn_; }
    void setOn(bool on);
    QString label() const { return label_; }
    void setLabel(const QString& label);
    void setTexts(const QString& onText, const QString& offText);
    QString word() const { return isOn_ ? onText_ : offText_; }
    // "On"/"Off" for assistive technologies.
    QString accessibleValue() const;
    // 0 when off, 1 when on, between while it fades.
    qreal glow() const;

    // The lens colours of the state, centre to edge.
    static std::array<QColor, 3> lensColors(bool on);

    QSize sizeHint() const override { return {42, 49}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTooltip();

    bool isOn_ = false;
    QString label_;
    QString onText_;
    QString offText_;
    KitAnimation* glow_;
};

// The green status lamp of a device row.
class DeviceLamp : public QWidget {
    Q_OBJECT
public:
    explicit DeviceLamp(QWidget* parent = nullptr);

    void setState(bool current, bool connected);
    bool isCurrent() const { return current_; }
    bool isConnected() const { return connected_; }
    bool isHovered() const { return hovered_; }
    // Brightening of the whole lamp: 0.08 under the pointer when connected.
    qreal brightening() const { return hovered_ && connected_ ? 0.08 : 0; }

    static std::array<QColor, 3> lensColors(bool current, bool connected);
    static qreal specularOpacity(bool current, bool connected);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool current_ = false;
    bool connected_ = false;
    bool hovered_ = false;
};

// The bulb of the lamp button, 34 × 34, with its filament.
namespace AmpIncandescentLamp {
constexpr qreal Size = 34;
// Glow opacity and radius of the glass.
qreal glowOpacity(bool pressed, bool hovered);
qreal glowRadius(bool hovered);
// `pressed` and `hovered` are 0…1 so state changes can be animated.
void paint(QPainter& painter, QPointF centre, qreal pressed, qreal hovered);
} // namespace AmpIncandescentLamp

namespace AmpFilament {
// The zigzag through the glass, scaled to its bounding rectangle.
QPainterPath path(const QRectF& glass);
} // namespace AmpFilament

} // namespace quillmere
