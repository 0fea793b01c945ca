#pragma once

#include <QProxyStyle>

class QMenu;

namespace quillmere {

// Draws a menu in the panel's look, light or dark as the menu's widget is:
// the surface colour with a hairline edge, items in ink, the hovered item on
// a brass wash, checked items with a brass check mark, and destructive items
// (see markDestructive) in the alert colour. One shared instance serves
// every menu.
class PanelMenuStyle : public QProxyStyle {
public:
    static PanelMenuStyle* shared();
    // Styles the menu; its items whose text is destructiveText read as destructive.
    static void apply(QMenu* menu, const QString& destructiveText = QString());

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    PanelMenuStyle();
};

} // namespace quillmere
