#pragma once

#include "AppearanceSettings.h"

#include <QColor>

class QWidget;

namespace quillmere {

// A colour with one value for the light and one for the dark appearance,
// resolved whenever it is drawn.
struct DynamicColor {
    QRgb light;
    QRgb dark;

    QColor resolve(Appearance appearance) const { return QColor(appearance == Appearance::Dark ? dark : light); }
    // In the appearance the widget is drawn in.
    QColor operator()(const QWidget* widget) const { return resolve(AppearanceSettings::appearanceOf(widget)); }
};

inline constexpr DynamicColor dynamicColor(QRgb light, QRgb dark)
{
    return {light, dark};
}

// The colour with an opacity between 0 and 1.
inline QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
inline QColor withOpacity(QRgb rgb, qreal opacity)
{
    return withOpacity(QColor(rgb), opacity);
}

// A palette colour, appearance-dependent or fixed, at an opacity.
class KitColor {
public:
    KitColor(DynamicColor color, qreal opacity = 1)
        : dynamic_(color)
        , opacity_(opacity)
        , isDynamic_(true)
    {
    }
    KitColor(const QColor& color)
        : fixed_(color)
    {
    }
    KitColor(QRgb rgb, qreal opacity = 1)
        : fixed_(withOpacity(rgb, opacity))
    {
    }

    QColor resolve(const QWidget* widget) const
    {
        return isDynamic_ ? withOpacity(dynamic_(widget), opacity_) : fixed_;
    }

private:
    DynamicColor dynamic_{0, 0};
    QColor fixed_;
    qreal opacity_ = 1;
    bool isDynamic_ = false;
};

namespace Palette {

inline constexpr DynamicColor canvas = dynamicColor(0xF5F0E6, 0x181916);
inline constexpr DynamicColor surface = dynamicColor(0xFFFCF6, 0x22241F);
inline constexpr DynamicColor well = dynamicColor(0xEFE8DA, 0x2C2E29);
inline constexpr DynamicColor hairline = dynamicColor(0xE2D8C5, 0x34362F);
inline constexpr DynamicColor ink = dynamicColor(0x1F201C, 0xF1ECE1);
inline constexpr DynamicColor secondaryInk = dynamicColor(0x6A6458, 0xA6A093);
inline constexpr DynamicColor tertiaryInk = dynamicColor(0xA39B89, 0x6C6960);
inline constexpr DynamicColor brass = dynamicColor(0x8A6527, 0xD4AB5E);
inline constexpr DynamicColor brassFill = dynamicColor(0xB48841, 0xC99D4F);
inline constexpr DynamicColor alert = dynamicColor(0xB24A26, 0xE5845C);

// The same in both appearances.
inline constexpr QRgb plateTop = 0x2D2F2A;
inline constexpr QRgb plateBottom = 0x1C1E1A;
inline constexpr QRgb plateInk = 0xF3EEE3;
inline constexpr QRgb brassLight = 0xE4C47D;
inline constexpr QRgb faceInk = 0x242017;
inline constexpr QRgb faceSecondary = 0x302819;

} // namespace Palette

} // namespace quillmere
